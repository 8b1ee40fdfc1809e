"""What the six classes share: registration, signatures, lifetime, empty objects."""

from __future__ import annotations

import copy
import gc
import pickle
import weakref
from pathlib import Path

import pytest

import vellora
from vellora import DevicePoint, DocumentMetadata, PageImage, PdfDocument, PdfPage, Point2D

CLASSES = [Point2D, DevicePoint, DocumentMetadata, PageImage, PdfPage, PdfDocument]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_registration(cls):
    assert cls.__doc__ is None
    assert cls.__module__ == "vellora"
    assert cls.__qualname__ == cls.__name__
    assert getattr(vellora, cls.__name__) is cls
    assert [base.__name__ for base in cls.__bases__] == ["pybind11_object"]
    assert cls.__bases__[0].__module__ == "pybind11_builtins"
    assert type(cls).__name__ == "pybind11_type"
    assert callable(cls._pybind11_conduit_v1_)


@pytest.mark.parametrize("cls", [DocumentMetadata, PageImage, PdfPage, PdfDocument],
                         ids=lambda c: c.__name__)
def test_no_constructor_defined(cls):
    with pytest.raises(TypeError) as caught:
        cls()
    assert str(caught.value) == f"vellora.{cls.__name__}: No constructor defined!"

    class Derived(cls):
        pass

    with pytest.raises(TypeError) as caught:
        Derived()
    assert str(caught.value).endswith("Derived: No constructor defined!")


@pytest.fixture
def instances(pdf):
    document = PdfDocument.load_from_file(pdf("plain"))
    page = document.get_page(0)
    return [Point2D(1, 2), DevicePoint(3, 4), document.metadata, page.render(10), page, document]


def test_instances_have_no_dict_and_take_no_new_attributes(instances):
    for obj in instances:
        assert not hasattr(obj, "__dict__")
        with pytest.raises(AttributeError):
            obj.z = 1


def test_weak_references(instances):
    refs = [weakref.ref(obj) for obj in instances]
    assert [ref() for ref in refs] == instances
    instances.clear()
    gc.collect()
    assert [ref() for ref in refs] == [None] * 6


def test_loaded_objects_are_exactly_of_the_interface_classes(pdf):
    by_file = PdfDocument.load_from_file(pdf("plain"))
    by_memory = PdfDocument.load_from_memory(Path(pdf("plain")).read_bytes())
    assert type(by_file) is PdfDocument and type(by_memory) is PdfDocument
    assert type(by_file.get_page(0)) is PdfPage


def test_python_subclasses():
    class Point(Point2D):
        def norm2(self):
            return self.x ** 2 + self.y ** 2

    point = Point(3, 4)
    assert point.norm2() == 25.0
    assert repr(point) == "Point2D(x=3.000000, y=4.000000)"

    class Device(DevicePoint):
        pass

    assert (Device(y=5).x, Device(y=5).y) == (0, 5)


@pytest.mark.parametrize("cls", [Point2D, DevicePoint])
def test_subclass_init_must_call_the_base(cls):
    class Forgetful(cls):
        def __init__(self):
            pass

    with pytest.raises(TypeError) as caught:
        Forgetful()
    assert str(caught.value) == (
        f"vellora.{cls.__name__}.__init__() must be called when overriding __init__")


def test_subclass_points_are_accepted_as_arguments(pdf):
    class Point(Point2D):
        pass

    page = PdfDocument.load_from_file(pdf("plain")).get_page(0)
    device = page.page_to_device(Point(72, 720), 612, 792)
    assert (device.x, device.y) == (72, 72)


def test_release_during_exception_keeps_the_exception(pdf):
    refs = []

    def tracked(obj):
        refs.append(weakref.ref(obj))
        return obj

    with pytest.raises(ZeroDivisionError) as caught:
        # The list is never built: its items, the only references to these
        # objects, are released while the ZeroDivisionError propagates.
        [tracked(PdfDocument.load_from_file(pdf("plain"))),
         tracked(PdfDocument.load_from_file(pdf("plain")).get_page(0)),
         tracked(Point2D()), tracked(PdfDocument.load_from_file(pdf("plain")).metadata),
         1 / 0]
    assert caught.value.args == ("division by zero",)
    assert caught.value.__context__ is None
    assert len(refs) == 4 and [ref() for ref in refs] == [None] * 4


SIGNATURES = [
    (Point2D.__init__, "__init__(self: vellora.Point2D, x: typing.SupportsFloat = 0.0, "
                       "y: typing.SupportsFloat = 0.0) -> None"),
    (Point2D.x.fget, "(self: vellora.Point2D) -> float"),
    (Point2D.y.fset, "(self: vellora.Point2D, arg0: typing.SupportsFloat) -> None"),
    (Point2D.__repr__, "__repr__(self: vellora.Point2D) -> str"),
    (DevicePoint.__init__, "__init__(self: vellora.DevicePoint, x: typing.SupportsInt = 0, "
                           "y: typing.SupportsInt = 0) -> None"),
    (DevicePoint.y.fget, "(self: vellora.DevicePoint) -> int"),
    (DevicePoint.x.fset, "(self: vellora.DevicePoint, arg0: typing.SupportsInt) -> None"),
    (DevicePoint.__repr__, "__repr__(self: vellora.DevicePoint) -> str"),
    *[(getattr(DocumentMetadata, name).fget, "(self: vellora.DocumentMetadata) -> str")
      for name in ("title", "author", "creator", "producer", "creation_date",
                   "modification_date")],
    (DocumentMetadata.__repr__, "__repr__(self: vellora.DocumentMetadata) -> str"),
    (PageImage.width.fget, "(self: vellora.PageImage) -> int"),
    (PageImage.height.fget, "(self: vellora.PageImage) -> int"),
    (PageImage.data.fget, "(self: vellora.PageImage) -> bytes"),
    (PdfPage.width.fget, "(arg0: vellora.PdfPage) -> float"),
    (PdfPage.height.fget, "(arg0: vellora.PdfPage) -> float"),
    (PdfPage.render, "render(self: vellora.PdfPage, dpi: typing.SupportsInt = 96) "
                     "-> vellora.PageImage"),
    (PdfPage.extract_text, "extract_text(self: vellora.PdfPage) -> str"),
    (PdfPage.page_to_device,
     "page_to_device(self: vellora.PdfPage, page_point: vellora.Point2D, "
     "device_width: typing.SupportsInt, device_height: typing.SupportsInt, "
     "rotate: typing.SupportsInt = 0) -> vellora.DevicePoint"),
    (PdfPage.device_to_page,
     "device_to_page(self: vellora.PdfPage, device_point: vellora.DevicePoint, "
     "device_width: typing.SupportsInt, device_height: typing.SupportsInt, "
     "rotate: typing.SupportsInt = 0) -> vellora.Point2D"),
    (PdfDocument.load_from_file,
     "load_from_file(path: str, password: str = '') -> vellora.PdfDocument"),
    (PdfDocument.load_from_memory,
     "load_from_memory(data: bytes, password: str = '') -> vellora.PdfDocument"),
    (PdfDocument.page_count.fget, "(self: vellora.PdfDocument) -> int"),
    (PdfDocument.metadata.fget, "(self: vellora.PdfDocument) -> vellora.DocumentMetadata"),
    (PdfDocument.get_page,
     "get_page(self: vellora.PdfDocument, page_index: typing.SupportsInt) -> vellora.PdfPage"),
    (PdfDocument.apply_edits, "apply_edits(self: vellora.PdfDocument, edits_json: str) -> None"),
    (PdfDocument.save_incremental, "save_incremental(self: vellora.PdfDocument) -> bytes"),
]


@pytest.mark.parametrize("function, signature", SIGNATURES, ids=[s[1] for s in SIGNATURES])
def test_generated_signatures(function, signature):
    assert function.__doc__ == signature + "\n"


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_properties_carry_no_docstring(cls):
    properties = [v for v in vars(cls).values() if isinstance(v, property)]
    assert properties
    assert [p.__doc__ for p in properties] == [""] * len(properties)


def test_member_order():
    # The type's own __init__ slot is entered when the class object is made, so
    # its place in the class dict says nothing about registration order.
    def own(cls):
        return [name for name in vars(cls) if name not in ("__module__", "__doc__", "__init__")]

    conduit = "_pybind11_conduit_v1_"
    assert own(Point2D) == [conduit, "x", "y", "__repr__"]
    assert own(DevicePoint) == [conduit, "x", "y", "__repr__"]
    assert own(DocumentMetadata) == [conduit, "title", "author", "creator", "producer",
                                     "creation_date", "modification_date", "__repr__"]
    assert own(PageImage) == [conduit, "width", "height", "data"]
    assert own(PdfPage) == [conduit, "width", "height", "render", "extract_text",
                            "page_to_device", "device_to_page"]
    assert own(PdfDocument) == [conduit, "load_from_file", "load_from_memory", "page_count",
                                "metadata", "get_page", "apply_edits", "save_incremental"]


# Objects made by __new__ alone hold no value: every member must refuse them
# before reading anything. Each case runs in its own interpreter so that a
# crash fails only that case.
EMPTY_OBJECT_CASES = [
    ("Point2D", "obj.x"), ("Point2D", "obj.y"), ("Point2D", "obj.x = 1.0"),
    ("Point2D", "obj.y = 1.0"), ("Point2D", "repr(obj)"), ("Point2D", "str(obj)"),
    ("DevicePoint", "obj.x"), ("DevicePoint", "obj.y"), ("DevicePoint", "obj.x = 1"),
    ("DevicePoint", "obj.y = 1"), ("DevicePoint", "repr(obj)"),
    ("DocumentMetadata", "obj.title"), ("DocumentMetadata", "obj.author"),
    ("DocumentMetadata", "obj.creator"), ("DocumentMetadata", "obj.producer"),
    ("DocumentMetadata", "obj.creation_date"), ("DocumentMetadata", "obj.modification_date"),
    ("DocumentMetadata", "repr(obj)"),
    ("PageImage", "obj.width"), ("PageImage", "obj.height"), ("PageImage", "obj.data"),
    ("PdfPage", "obj.width"), ("PdfPage", "obj.height"), ("PdfPage", "obj.render()"),
    ("PdfPage", "obj.render(dpi=72)"), ("PdfPage", "obj.extract_text()"),
    ("PdfPage", "obj.page_to_device(Point2D(1, 2), 100, 100)"),
    ("PdfPage", "obj.device_to_page(DevicePoint(1, 2), 100, 100, 1)"),
    ("PdfDocument", "obj.page_count"), ("PdfDocument", "obj.metadata"),
    ("PdfDocument", "obj.get_page(0)"), ("PdfDocument", "obj.apply_edits('{}')"),
    ("PdfDocument", "obj.save_incremental()"),
    # empty objects given as arguments
    ("Point2D", "page.page_to_device(obj, 100, 100)"),
    ("DevicePoint", "page.device_to_page(obj, 100, 100)"),
    # the same through the class, and for an empty object of a Python subclass
    ("PdfPage", "PdfPage.render(obj, 10)"), ("PdfDocument", "PdfDocument.page_count.fget(obj)"),
    ("Point2D", "type('Sub', (Point2D,), {}).__new__(type('Sub', (Point2D,), {})).x"),
]


@pytest.mark.parametrize("cls, statement", EMPTY_OBJECT_CASES,
                         ids=[f"{c}: {s}" for c, s in EMPTY_OBJECT_CASES])
def test_members_refuse_objects_without_value(run_python, pdf, cls, statement):
    result = run_python(f"""
        import sys
        from vellora import *
        page = PdfDocument.load_from_file(sys.argv[1]).get_page(0)
        obj = {cls}.__new__({cls})
        try:
            {statement}
        except TypeError as error:
            print("TypeError:", error)
        else:
            print("accepted")
    """, pdf("plain"))
    assert result.returncode == 0, result.stderr
    shown = "Sub" if "Sub" in statement else f"vellora.{cls}"
    assert result.stdout == (f"TypeError: {shown} object holds no value: it was not made "
                             "by a constructor or returned by the engine\n")


def test_init_gives_an_empty_point_its_value():
    point = Point2D.__new__(Point2D)
    point.__init__(1.5, 2)
    assert (point.x, point.y) == (1.5, 2.0)
    device = DevicePoint.__new__(DevicePoint)
    device.__init__(y=3)
    assert (device.x, device.y) == (0, 3)


def test_copying_and_pickling_are_refused(instances):
    # The classes have no copy or pickle support of their own. Python's default
    # road would build the copy with __new__ alone; it must refuse instead of
    # handing out an object without a value.
    for obj in instances:
        for attempt in (copy.copy, copy.deepcopy, pickle.dumps):
            with pytest.raises(TypeError):
                attempt(obj)
