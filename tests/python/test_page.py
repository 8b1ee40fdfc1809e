"""PdfPage: size, render (decoded with Pillow), extract_text and the point conversions."""

from __future__ import annotations

import decimal
import io

import pytest
from PIL import Image

from argument_types import INCOMPATIBLE, FloatSub, Index
from vellora import DevicePoint, PageImage, PdfDocument, PdfPage, Point2D

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def first_page(pdf, name: str) -> PdfPage:
    return PdfDocument.load_from_file(pdf(name)).get_page(0)


def decode(image: PageImage) -> Image.Image:
    decoded = Image.open(io.BytesIO(image.data))
    decoded.load()
    return decoded


@pytest.fixture
def plain(pdf) -> PdfPage:
    return first_page(pdf, "plain")


@pytest.mark.parametrize("name, index, size", [
    ("plain", 0, (612.0, 792.0)), ("multi", 1, (595.0, 842.0)), ("multi", 2, (842.0, 595.0)),
    ("sizes", 1, (595.276, 841.89)), ("wide", 0, (14400.0, 10.0)),
    # 612 x 792 turned by /Rotate 90, 180 and 270: the turned page's size.
    ("rotated", 0, (792.0, 612.0)), ("rotated", 1, (612.0, 792.0)), ("rotated", 2, (792.0, 612.0)),
])
def test_page_size(pdf, name, index, size):
    page = PdfDocument.load_from_file(pdf(name)).get_page(index)
    assert type(page.width) is float and type(page.height) is float
    assert (page.width, page.height) == pytest.approx(size, rel=1e-6)


def test_size_is_read_only(plain):
    for name in ("width", "height"):
        with pytest.raises(AttributeError):
            setattr(plain, name, 1.0)
        with pytest.raises(AttributeError):
            delattr(plain, name)
    with pytest.raises(AttributeError):
        plain.z = 1
    assert plain.width == 612.0


@pytest.mark.parametrize("call", [lambda p: p.render(), lambda p: p.render(96),
                                  lambda p: p.render(dpi=96), lambda p: PdfPage.render(p)],
                         ids=["default", "96", "dpi=96", "through the class"])
def test_render_at_96_dpi(plain, call):
    image = call(plain)
    assert type(image) is PageImage
    assert (image.width, image.height) == (816, 1056)


@pytest.mark.parametrize("name, index, dpi, size", [
    ("plain", 0, True, (8, 11)), ("plain", 0, 1, (8, 11)), ("plain", 0, 72, (612, 792)),
    ("plain", 0, Index(150), (1275, 1650)), ("plain", 0, decimal.Decimal("150.9"), (1275, 1650)),
    ("plain", 0, 50, (425, 550)),
    # Turned pages follow the turned size: 792 x 612 points at 150 dpi.
    ("rotated", 0, 150, (1650, 1275)), ("rotated", 1, 150, (1275, 1650)),
    ("rotated", 2, 150, (1650, 1275)),
], ids=repr)
def test_render_sizes(pdf, name, index, dpi, size):
    image = PdfDocument.load_from_file(pdf(name)).get_page(index).render(dpi)
    assert (image.width, image.height) == size
    assert decode(image).size == size


def test_render_size_truncates_toward_zero(pdf):
    # 595.276 x 841.89 points at 150 dpi: 1240.158... x 1753.93... pixels.
    page = PdfDocument.load_from_file(pdf("sizes")).get_page(1)
    image = page.render(150)
    assert (image.width, image.height) == (1240, 1753)


@pytest.mark.parametrize("dpi", [96.0, FloatSub(96), "96", b"96", None, 2**31, -(2**31) - 1,
                                 Index(2**31), [96]], ids=repr)
def test_render_refuses_non_int_dpi(plain, dpi):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        plain.render(dpi)
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        plain.render(dpi=dpi)


def test_render_refuses_bad_calls(plain):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        plain.render(96, 96)
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        plain.render(resolution=96)


def test_rendered_png_decodes_to_a_white_page(pdf):
    image = first_page(pdf, "blank").render(72)
    assert image.data.startswith(PNG_SIGNATURE)
    decoded = decode(image)
    assert decoded.format == "PNG" and decoded.mode == "RGBA"
    assert decoded.size == (612, 792)
    assert decoded.getextrema() == ((255, 255),) * 4


def test_rendered_png_shows_the_red_square_and_no_annotation(pdf):
    decoded = decode(first_page(pdf, "red").render(72))
    assert decoded.size == (612, 792)
    # The square spans (100, 100)-(300, 300) in points; image rows run top down.
    square = decoded.crop((105, 792 - 295, 295, 792 - 105))
    assert square.getextrema() == ((255, 255), (0, 0), (0, 0), (255, 255))
    for outside in [(50, 50), (50, 792 - 50), (200, 792 - 320), (320, 792 - 200)]:
        assert decoded.getpixel(outside) == (255, 255, 255, 255)
    # The annotation over (350, 500)-(550, 700) is not drawn.
    annotation = decoded.crop((355, 792 - 695, 545, 792 - 505))
    assert annotation.getextrema() == ((255, 255),) * 4


def test_rendered_text_page_is_not_blank(plain):
    decoded = decode(plain.render(72))
    red, green, blue, alpha = decoded.getextrema()
    assert red[0] < 128 and alpha == (255, 255)


def test_render_at_twice_the_dpi_scales_the_square(pdf):
    decoded = decode(first_page(pdf, "red").render(144))
    assert decoded.size == (1224, 1584)
    assert decoded.getpixel((400, 1584 - 400)) == (255, 0, 0, 255)
    assert decoded.getpixel((190, 1584 - 400)) == (255, 255, 255, 255)


# Each page of rotated.pdf holds a black 100-point square; the box is where a
# viewer shows it, in points from the top left corner of the turned page.
@pytest.mark.parametrize("index, dpi, box", [
    (0, 72, (36, 36, 136, 136)), (0, 150, (36, 36, 136, 136)),
    (1, 150, (476, 36, 576, 136)),
    (2, 72, (656, 476, 756, 576)), (2, 150, (656, 476, 756, 576)),
], ids=["quarter at 72", "quarter at 150", "half at 150", "three quarters at 72",
        "three quarters at 150"])
def test_turned_page_is_drawn_upright_and_unstretched(pdf, index, dpi, box):
    decoded = decode(PdfDocument.load_from_file(pdf("rotated")).get_page(index).render(dpi))
    # The dark pixels only: anti-aliased edges are lighter.
    dark = decoded.convert("L").point(lambda value: 255 if value < 128 else 0)
    left, top, right, bottom = dark.getbbox()
    scale = dpi / 72
    assert (left, top, right, bottom) == pytest.approx([side * scale for side in box], abs=1)
    assert right - left == pytest.approx(bottom - top, abs=1), "the square is stretched"


@pytest.mark.parametrize("name, index, text", [
    ("plain", 0, "Hello Vellora\r\nGrüße café"),
    ("multi", 0, "Page one"), ("multi", 2, "Page three"),
    ("blank", 0, ""), ("no_contents", 0, ""), ("no_info", 0, "No info"),
])
def test_extract_text(pdf, name, index, text):
    page = PdfDocument.load_from_file(pdf(name)).get_page(index)
    assert page.extract_text() == text
    assert type(page.extract_text()) is str
    assert page.extract_text() == text  # the text page is reused, the result the same


def test_extract_text_takes_no_arguments(plain):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        plain.extract_text(0)


def test_page_to_device_forms_agree(plain):
    point = Point2D(72, 720)
    results = [
        plain.page_to_device(point, 612, 792),
        plain.page_to_device(point, 612, 792, 0),
        plain.page_to_device(page_point=point, device_width=612, device_height=792, rotate=0),
        plain.page_to_device(point, device_height=792, device_width=612),
        PdfPage.page_to_device(plain, point, 612, 792),
    ]
    assert all(type(r) is DevicePoint for r in results)
    assert [(r.x, r.y) for r in results] == [(72, 72)] * len(results)
    assert len({id(r) for r in results}) == len(results)
    results[0].x = 5
    assert (results[1].x, point.x, point.y) == (72, 72.0, 720.0)


def test_device_to_page_forms_agree(plain):
    device = DevicePoint(72, 72)
    results = [
        plain.device_to_page(device, 612, 792),
        plain.device_to_page(device, 612, 792, 0),
        plain.device_to_page(device_point=device, device_width=612, device_height=792, rotate=0),
    ]
    assert all(type(r) is Point2D for r in results)
    assert [(r.x, r.y) for r in results] == [(72.0, 720.0)] * len(results)
    assert results[0] is not results[1]
    assert (device.x, device.y) == (72, 72)


def test_conversions_scale_and_rotate(plain):
    # 612 x 792 points shown on a device twice that size.
    doubled = plain.page_to_device(Point2D(306, 396), 1224, 1584)
    assert (doubled.x, doubled.y) == (612, 792)
    rotated = plain.page_to_device(Point2D(0, 792), 792, 612, 1)
    assert (rotated.x, rotated.y) == (792, 0)
    back = plain.device_to_page(DevicePoint(792, 0), 792, 612, rotate=1)
    assert (back.x, back.y) == pytest.approx((0.0, 792.0), abs=1.5)


def test_conversion_on_an_empty_device_raises_nothing(plain):
    point = plain.device_to_page(DevicePoint(10, 10), 0, 0)
    assert type(point) is Point2D
    assert type(plain.page_to_device(Point2D(10, 10), 0, 0, 3)) is DevicePoint


@pytest.mark.parametrize("call", [
    lambda p: p.page_to_device((1.0, 2.0), 800, 600),
    lambda p: p.page_to_device(DevicePoint(1, 2), 800, 600),
    lambda p: p.page_to_device(None, 800, 600),
    lambda p: p.page_to_device(Point2D(), 800.0, 600),
    lambda p: p.page_to_device(Point2D(), 800, 2**31),
    lambda p: p.page_to_device(Point2D(), 800, 600, None),
    lambda p: p.page_to_device(Point2D(), 800),
    lambda p: p.page_to_device(Point2D(), 800, 600, 0, 0),
    lambda p: p.page_to_device(Point2D(), 800, 600, rotation=1),
    lambda p: p.device_to_page(Point2D(1, 2), 800, 600),
    lambda p: p.device_to_page((1, 2), 800, 600),
    lambda p: p.device_to_page(DevicePoint(), "800", 600),
    lambda p: p.device_to_page(DevicePoint(), 800, 600, 1.0),
], ids=["tuple", "DevicePoint", "None", "float width", "huge height", "None rotate",
        "missing height", "too many", "bad keyword", "Point2D to device_to_page",
        "tuple to device_to_page", "str width", "float rotate"])
def test_conversions_refuse_bad_arguments(plain, call):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        call(plain)


@pytest.mark.parametrize("call", [
    lambda d: PdfPage.width.fget(None),
    lambda d: PdfPage.height.fget(d),
    lambda d: PdfPage.extract_text(None),
    lambda d: PdfPage.render(None),
    lambda d: PdfPage.render(d, 72),
    lambda d: PdfPage.page_to_device(Point2D(), Point2D(), 10, 10),
    lambda d: PdfPage.device_to_page(None, DevicePoint(), 10, 10),
], ids=["width(None)", "height(document)", "extract_text(None)", "render(None)",
        "render(document)", "page_to_device(point)", "device_to_page(None)"])
def test_members_called_through_the_class_refuse_other_objects(pdf, call):
    with pytest.raises(TypeError, match=INCOMPATIBLE):
        call(PdfDocument.load_from_file(pdf("plain")))
