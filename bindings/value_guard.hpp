#pragma once

// Every binding file includes this header before it binds anything, so that all
// six classes are loaded through the casters below in every translation unit.

#include <string>

#include <pybind11/pybind11.h>

#include "core/pdf_document.hpp"
#include "core/pdf_page.hpp"
#include "core/value_types.hpp"

namespace vellora::bindings {

// pybind11 hands a member any instance of the class, also one made by
// Cls.__new__(Cls) alone. Such an object has neither value nor holder, and
// pybind11 would give the member lazily allocated, uninitialised storage (for
// PdfPage and PdfDocument a garbage object whose virtual calls crash). This
// caster refuses such objects, and None, before any member reads them; the
// signature text is unchanged since the caster's name is the base caster's.
template <class T>
class guarded_caster : public pybind11::detail::type_caster_base<T> {
    using base = pybind11::detail::type_caster_base<T>;

public:
    bool load(pybind11::handle src, bool convert) {
        if (src.is_none()) {
            return false;  // never a null self, page point or device point
        }
        refuse_if_unconstructed(src);
        return base::load(src, convert);
    }

private:
    void refuse_if_unconstructed(pybind11::handle src) const {
        const auto* tinfo = this->typeinfo;
        if (tinfo == nullptr || !PyObject_TypeCheck(src.ptr(), tinfo->type)) {
            return;  // not an instance of the class: the base load refuses it
        }
        auto* inst = reinterpret_cast<pybind11::detail::instance*>(src.ptr());
        const auto v_h = inst->get_value_and_holder(tinfo, /*throw_if_missing=*/false);
        if (!v_h || !v_h.holder_constructed()) {
            // Thrown rather than refused: the mismatch message would call repr()
            // on this same object.
            throw pybind11::type_error(pybind11::detail::get_fully_qualified_tp_name(Py_TYPE(src.ptr()))
                                       + " object holds no value: it was not made by a constructor "
                                         "or returned by the engine");
        }
    }
};

}  // namespace vellora::bindings

namespace pybind11::detail {

template <>
class type_caster<vellora::Point2D> : public vellora::bindings::guarded_caster<vellora::Point2D> {};
template <>
class type_caster<vellora::DevicePoint>
    : public vellora::bindings::guarded_caster<vellora::DevicePoint> {};
template <>
class type_caster<vellora::DocumentMetadata>
    : public vellora::bindings::guarded_caster<vellora::DocumentMetadata> {};
template <>
class type_caster<vellora::PageImage>
    : public vellora::bindings::guarded_caster<vellora::PageImage> {};
template <>
class type_caster<vellora::PdfPage> : public vellora::bindings::guarded_caster<vellora::PdfPage> {};
template <>
class type_caster<vellora::PdfDocument>
    : public vellora::bindings::guarded_caster<vellora::PdfDocument> {};

}  // namespace pybind11::detail
