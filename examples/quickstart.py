"""Open a PDF with vellora, print what it holds and render its first page to PNG.

Usage:
    python examples/quickstart.py [PDF] [--password PASSWORD] [--output PNG]

Without PDF it opens the sample.pdf beside this script; the image goes to
page-1.png in the current directory unless --output names another file.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

import vellora

SAMPLE = Path(__file__).resolve().parent / "sample.pdf"
DPI = 150

INFO_FIELDS = [
    ("Title", "title"),
    ("Author", "author"),
    ("Creator", "creator"),
    ("Producer", "producer"),
    ("Created", "creation_date"),
    ("Modified", "modification_date"),
]


def parse_args(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        description="Print a PDF's pages, information and first page's text, "
                    f"and render its first page at {DPI} dpi to a PNG file.")
    parser.add_argument("pdf", nargs="?", type=Path, default=SAMPLE,
                        help="the PDF to open (default: %(default)s)")
    parser.add_argument("--password", default="",
                        help="the document's password, if it has one")
    parser.add_argument("-o", "--output", type=Path, default=Path("page-1.png"),
                        help="where to write the PNG of page 1 (default: %(default)s)")
    return parser.parse_args(argv)


def main(argv: list[str] | None = None) -> int:
    args = parse_args(argv)
    try:
        # The module takes paths as str (or bytes), not as path objects.
        document = vellora.PdfDocument.load_from_file(str(args.pdf), args.password)
    except (OSError, ValueError, RuntimeError) as error:
        print(f"Cannot open {args.pdf}: {error}", file=sys.stderr)
        return 1

    print(f"Document: {args.pdf}")
    print(f"Pages: {document.page_count}")
    info = document.metadata
    for label, field in INFO_FIELDS:
        print(f"  {label + ':':<10}{getattr(info, field)}")

    for index in range(document.page_count):
        page = document.get_page(index)
        print(f"Page {index + 1}: {page.width:g} x {page.height:g} points")

    if document.page_count == 0:
        print("The document has no pages: nothing to render.")
        return 0

    first = document.get_page(0)
    print("Text of page 1:")
    for line in first.extract_text().splitlines():
        print(f"  {line}")

    image = first.render(DPI)
    try:
        args.output.write_bytes(image.data)
    except OSError as error:
        print(f"Cannot write {args.output}: {error}", file=sys.stderr)
        return 1
    print(f"Page 1 rendered at {DPI} dpi ({image.width} x {image.height} pixels) "
          f"to {args.output.resolve()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
