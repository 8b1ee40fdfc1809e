"""Point2D, DevicePoint, DocumentMetadata and PageImage."""

from __future__ import annotations

import decimal
import fractions
import math
import os
import shutil

import pytest

import vellora
from argument_types import FloatSub, Index
from tools import run_tool
from vellora import DevicePoint, DocumentMetadata, PageImage, Point2D


# Each with a repr of its own: the test ids are made from it, and two runs
# must name them alike.
class Floaty:
    def __float__(self) -> float:
        return 2.5

    def __repr__(self) -> str:
        return "Floaty()"


class IntOnly:
    def __int__(self) -> int:
        return 7

    def __repr__(self) -> str:
        return "IntOnly()"


class IntSub(int):
    pass


# value given -> value stored, for the float fields of Point2D
FLOAT_ACCEPTED = [
    (1.5, 1.5), (-2, -2.0), (True, 1.0), (False, 0.0), (FloatSub(0.25), 0.25),
    (Index(3), 3.0), (Floaty(), 2.5), (fractions.Fraction(1, 4), 0.25),
    (decimal.Decimal("1.25"), 1.25), (2**53 + 1, float(2**53 + 1)), (1e308, 1e308),
    (float("inf"), math.inf), (-0.0, -0.0),
]
FLOAT_REFUSED = ["1", b"1", None, 1j, 10**400, [1.0], IntOnly()]

# value given -> value stored, for the int fields of DevicePoint
INT_ACCEPTED = [
    (10, 10), (-3, -3), (True, 1), (False, 0), (IntSub(5), 5), (Index(150), 150),
    (decimal.Decimal("2.7"), 2), (decimal.Decimal("-2.7"), -2), (IntOnly(), 7),
    (2**31 - 1, 2**31 - 1), (-(2**31), -(2**31)), (fractions.Fraction(7, 2), 3),
]
INT_REFUSED = [2.0, 1.5, FloatSub(2.0), "1", b"1", None, 2**31, -(2**31) - 1, Index(2**31), 1j,
               Floaty()]


def test_point_defaults():
    assert (Point2D().x, Point2D().y) == (0.0, 0.0)
    assert (DevicePoint().x, DevicePoint().y) == (0, 0)
    assert (Point2D(y=2).x, Point2D(y=2).y) == (0.0, 2.0)
    assert (DevicePoint(y=-4).x, DevicePoint(y=-4).y) == (0, -4)
    assert (Point2D(x=1, y=2).x, Point2D(1, y=2).y) == (1.0, 2.0)


@pytest.mark.parametrize("given, stored", FLOAT_ACCEPTED)
def test_float_fields_accept(given, stored):
    by_constructor = Point2D(given, given)
    assert type(by_constructor.x) is float
    assert by_constructor.x == stored and by_constructor.y == stored
    assert math.copysign(1, by_constructor.x) == math.copysign(1, stored)
    written = Point2D(9, 9)
    written.x = given
    written.y = given
    assert (written.x, written.y) == (stored, stored)


@pytest.mark.parametrize("given", FLOAT_REFUSED, ids=repr)
def test_float_fields_refuse(given):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        Point2D(given)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        Point2D(0.0, given)
    point = Point2D(1.5, 2.5)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        point.x = given
    with pytest.raises(TypeError, match="incompatible function arguments"):
        point.y = given
    assert (point.x, point.y) == (1.5, 2.5)


@pytest.mark.parametrize("given, stored", INT_ACCEPTED, ids=repr)
def test_int_fields_accept(given, stored):
    by_constructor = DevicePoint(given, given)
    assert type(by_constructor.x) is int
    assert (by_constructor.x, by_constructor.y) == (stored, stored)
    written = DevicePoint(9, 9)
    written.x = given
    written.y = given
    assert (written.x, written.y) == (stored, stored)


@pytest.mark.parametrize("given", INT_REFUSED, ids=repr)
def test_int_fields_refuse(given):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        DevicePoint(given, 0)
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        DevicePoint(0, given)
    point = DevicePoint(1, 2)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        point.x = given
    with pytest.raises(TypeError, match="incompatible function arguments"):
        point.y = given
    assert (point.x, point.y) == (1, 2)


@pytest.mark.parametrize("cls", [Point2D, DevicePoint])
@pytest.mark.parametrize("args, kwargs", [((1, 2, 3), {}), ((), {"z": 1}), ((1,), {"x": 1}),
                                          ((), {"x": 1, "y": 2, "z": 3})])
def test_point_constructor_refuses_bad_calls(cls, args, kwargs):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        cls(*args, **kwargs)


@pytest.mark.parametrize("cls, first, again", [(Point2D, (1.5, 2.5), (5, 6)),
                                               (DevicePoint, (1, 2), (5, 6))])
def test_second_init_changes_nothing(cls, first, again):
    point = cls(*first)
    assert point.__init__(*again) is None
    assert (point.x, point.y) == first


REPRS = [
    (Point2D(), "Point2D(x=0.000000, y=0.000000)"),
    (Point2D(1.5, -2), "Point2D(x=1.500000, y=-2.000000)"),
    (Point2D(1e6, 1e-7), "Point2D(x=1000000.000000, y=0.000000)"),
    (Point2D(-0.0, float("inf")), "Point2D(x=-0.000000, y=inf)"),
    (Point2D(0.0078125, 2.0000005), "Point2D(x=0.007812, y=2.000001)"),
    (Point2D(float("-inf"), -1e-7), "Point2D(x=-inf, y=-0.000000)"),
    (Point2D(0.0000005, 0.0000015), "Point2D(x=0.000000, y=0.000002)"),
    (Point2D(1e308, -1.7976931348623157e308),
     "Point2D(x=%f, y=%f)" % (1e308, -1.7976931348623157e308)),
    (DevicePoint(10, -3), "DevicePoint(x=10, y=-3)"),
    (DevicePoint(-(2**31), 0), "DevicePoint(x=-2147483648, y=0)"),
    (DevicePoint(2**31 - 1, 0), "DevicePoint(x=2147483647, y=0)"),
]


@pytest.mark.parametrize("obj, text", REPRS, ids=[r[1][:40] for r in REPRS])
def test_text_forms(obj, text):
    assert repr(obj) == text
    assert str(obj) == text


def test_huge_coordinate_prints_every_digit():
    text = repr(Point2D(1e308, 0))
    digits = text[len("Point2D(x="):text.index(".")]
    assert len(digits) == 309 and digits == "%.0f" % 1e308


def test_text_form_ignores_the_c_locale(run_python, tmp_path):
    # A locale whose decimal separator is a comma must not reach the text form.
    # Where none is installed, one is compiled for this test (glibc's localedef).
    env = dict(os.environ)
    if shutil.which("localedef"):
        made = run_tool(["localedef", "-i", "de_DE", "-f", "UTF-8",
                         str(tmp_path / "de_DE.UTF-8")], capture_output=True, text=True)
        # Exit 1 is a warning (localedef still writes the locale).
        assert made.returncode in (0, 1), made.stderr
        env["LOCPATH"] = str(tmp_path)
    result = run_python("""
        import ctypes, locale
        try:
            locale.setlocale(locale.LC_NUMERIC, "de_DE.UTF-8")
        except locale.Error:
            print("no-locale")
            raise SystemExit
        # The C library's own %f now writes a comma.
        buffer = ctypes.create_string_buffer(32)
        ctypes.CDLL(None).snprintf(buffer, 32, b"%f", ctypes.c_double(1.5))
        print(buffer.value.decode())
        import vellora
        print(repr(vellora.Point2D(1.5, -2)))
    """, env=env)
    assert result.returncode == 0, result.stderr
    if result.stdout == "no-locale\n":
        pytest.skip("no locale with a comma separator is available")
    assert result.stdout == "1,500000\nPoint2D(x=1.500000, y=-2.000000)\n"


def test_nan_text_form():
    text = repr(Point2D(float("nan"), 0))
    assert text.startswith("Point2D(x=") and "nan" in text and text.endswith(", y=0.000000)")


def test_points_compare_by_identity():
    a, b = Point2D(1, 2), Point2D(1, 2)
    assert a != b and a == a
    assert DevicePoint(1, 2) != DevicePoint(1, 2)


@pytest.mark.parametrize("cls", [DocumentMetadata, PageImage])
def test_no_constructor(cls):
    with pytest.raises(TypeError) as caught:
        cls()
    assert str(caught.value) == f"vellora.{cls.__name__}: No constructor defined!"


@pytest.mark.parametrize("cls", [Point2D, DevicePoint])
def test_point_fields_cannot_be_deleted(cls):
    point = cls(1, 2)
    with pytest.raises(AttributeError):
        del point.x
    with pytest.raises(AttributeError):
        point.z = 1


@pytest.fixture
def plain_metadata(pdf) -> DocumentMetadata:
    return vellora.PdfDocument.load_from_file(pdf("plain")).metadata


METADATA_FIELDS = ["title", "author", "creator", "producer", "creation_date",
                   "modification_date"]


def test_metadata_fields_are_read_only(plain_metadata):
    for name in METADATA_FIELDS:
        with pytest.raises(AttributeError):
            setattr(plain_metadata, name, "x")
        with pytest.raises(AttributeError):
            delattr(plain_metadata, name)
    assert plain_metadata.title == "Plain fixture"


def test_metadata_text_form_inserts_fields_unquoted(plain_metadata):
    assert repr(plain_metadata) == "DocumentMetadata(title='Plain fixture', author='Vellora tests')"
    assert str(plain_metadata) == repr(plain_metadata)


def test_metadata_text_form_of_an_empty_document(pdf):
    info = vellora.PdfDocument.load_from_file(pdf("no_info")).metadata
    assert repr(info) == "DocumentMetadata(title='', author='')"
    assert [getattr(info, name) for name in METADATA_FIELDS] == [""] * 6


@pytest.fixture(scope="module")
def page_image(pdf) -> PageImage:
    return vellora.PdfDocument.load_from_file(pdf("plain")).get_page(0).render(72)


def test_page_image_fields(page_image):
    assert (page_image.width, page_image.height) == (612, 792)
    assert type(page_image.width) is int
    for name in ("width", "height", "data"):
        with pytest.raises(AttributeError):
            setattr(page_image, name, 1)
    assert repr(page_image).startswith("<vellora.PageImage object at 0x")


def test_page_image_data_is_a_fresh_copy_on_every_read(page_image):
    first, second = page_image.data, page_image.data
    assert type(first) is bytes
    assert first == second and first is not second
    assert first.startswith(b"\x89PNG\r\n\x1a\n")
