#include "bindings/bind.hpp"
#include "bindings/value_guard.hpp"

namespace py = pybind11;

namespace vellora::bindings {

void bind_page_image(py::module_& m) {
    py::class_<PageImage> cls(m, "PageImage");
    cls.def_readonly("width", &PageImage::width).def_readonly("height", &PageImage::height);
    // A fresh copy on every read: the image keeps no bytes object. py::bytes
    // raises "Could not allocate bytes object!" if Python cannot make one.
    // The getter is made as a method so that its signature names `self`.
    cls.def_property_readonly(
        "data",
        py::cpp_function(
            [](const PageImage& image) {
                return py::bytes(reinterpret_cast<const char*>(image.data.data()),
                                 image.data.size());
            },
            py::is_method(cls)),
        py::return_value_policy::reference_internal);
}

}  // namespace vellora::bindings
