/*
 * Gives Python a mutable DevicePoint whose constructor takes two 32-bit integers, each 0 if
 * omitted, so DevicePoint(3) prints as DevicePoint(x=3, y=0); pybind11 raises TypeError for an
 * argument outside that range.
 */
#include <string>

#include "bindings/bind.hpp"
#include "bindings/value_guard.hpp"

namespace py = pybind11;

namespace vellora::bindings {

void bind_device_point(py::module_& m) {
    py::class_<DevicePoint>(m, "DevicePoint")
        .def(py::init<std::int32_t, std::int32_t>(), py::arg("x") = 0, py::arg("y") = 0)
        .def_readwrite("x", &DevicePoint::x)
        .def_readwrite("y", &DevicePoint::y)
        .def("__repr__", [](const DevicePoint& point) {
            return "DevicePoint(x=" + std::to_string(point.x) + ", y=" + std::to_string(point.y) +
                   ")";
        });
}

}  // namespace vellora::bindings
