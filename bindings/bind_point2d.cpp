#include <charconv>
#include <string>
#include <system_error>

#include "bindings/bind.hpp"
#include "bindings/value_guard.hpp"

namespace py = pybind11;

namespace vellora::bindings {
namespace {

// The "%f" form (six decimals, no exponent) without the C locale's decimal
// separator, and without a fixed buffer: 1e308 alone needs over 300 digits.
std::string fixed6(double value) {
    std::string text(32, '\0');
    for (;;) {
        const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                          std::chars_format::fixed, 6);
        if (result.ec == std::errc{}) {
            text.resize(static_cast<std::size_t>(result.ptr - text.data()));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

}  // namespace

void bind_point2d(py::module_& m) {
    py::class_<Point2D>(m, "Point2D")
        .def(py::init<double, double>(), py::arg("x") = 0.0, py::arg("y") = 0.0)
        .def_readwrite("x", &Point2D::x)
        .def_readwrite("y", &Point2D::y)
        .def("__repr__", [](const Point2D& point) {
            return "Point2D(x=" + fixed6(point.x) + ", y=" + fixed6(point.y) + ")";
        });
}

}  // namespace vellora::bindings
