#!/usr/bin/env python3
"""Long-run memory check of the installed vellora module, in one process.

Each cycle loads a PDF from memory, gets every page, renders it at 36 dpi,
extracts its text, saves the document as an incremental update and drops it
all. The resident set size is read after 10% of the cycles and after all of
them; the run fails if it grew by more than the allowance.

The allowance is 5 MB for the 9,000 cycles between the two readings of the
default 10,000-cycle run, scaled linearly to the cycles actually between the
readings: allowance = 5 MB * (cycles - cycles // 10) / 9000. That is the same
bound on the growth per cycle (about 580 bytes) whatever the count, so a
smaller count in CI holds the module to the same rule.

Usage: longrun.py [--cycles N] [--pdf FILE]
"""

from __future__ import annotations

import argparse
import gc
import sys
from pathlib import Path

import vellora

REPO = Path(__file__).resolve().parents[1]
DEFAULT_PDF = REPO / "examples" / "sample.pdf"
DPI = 36
ALLOWANCE_BYTES = 5 * 1024 * 1024
ALLOWANCE_CYCLES = 9000


def rss_bytes() -> int:
    """The process's resident set size now (not its peak)."""
    with open("/proc/self/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("VmRSS not found in /proc/self/status")


def cycle(data: bytes) -> None:
    document = vellora.PdfDocument.load_from_memory(data)
    for index in range(document.page_count):
        page = document.get_page(index)
        image = page.render(DPI)
        if not image.data.startswith(b"\x89PNG\r\n\x1a\n"):
            raise AssertionError(f"page {index}: render gave no PNG file")
        page.extract_text()
    saved = document.save_incremental()
    if not saved.startswith(data):
        raise AssertionError("the incremental save does not begin with the loaded bytes")


def measure() -> int:
    gc.collect()
    return rss_bytes()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cycles", type=int, default=10_000,
                        help="number of cycles (default 10000); at least 10")
    parser.add_argument("--pdf", type=Path, default=DEFAULT_PDF,
                        help=f"the PDF to cycle over (default {DEFAULT_PDF.relative_to(REPO)})")
    args = parser.parse_args()
    if args.cycles < 10:
        parser.error("--cycles must be at least 10")

    data = args.pdf.read_bytes()
    first_at = args.cycles // 10
    allowance = ALLOWANCE_BYTES * (args.cycles - first_at) / ALLOWANCE_CYCLES

    first = 0
    for done in range(1, args.cycles + 1):
        cycle(data)
        if done == first_at:
            first = measure()
            print(f"RSS after {done} cycles: {first / 2**20:.2f} MB", flush=True)
    last = measure()
    growth = last - first
    print(f"RSS after {args.cycles} cycles: {last / 2**20:.2f} MB")
    print(f"growth {growth / 2**20:+.2f} MB, allowance {allowance / 2**20:.2f} MB "
          f"(5 MB per {ALLOWANCE_CYCLES} cycles, over {args.cycles - first_at} cycles)")
    if growth > allowance:
        print("longrun: FAILED, resident memory grew beyond the allowance", file=sys.stderr)
        return 1
    print("longrun: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
