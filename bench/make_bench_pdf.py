#!/usr/bin/env python3
"""Writes the benchmark PDF: pages of mixed content, like a report.

Every page has a heading and a sidebar in Helvetica, several hundred words of
body text in Times-Roman in two columns, a filled sidebar box, a chart of
filled bars and stroked curves, and one photo-like RGB image (FlateDecode).
The file is deterministic: the same arguments give the same bytes.

Usage: make_bench_pdf.py OUTPUT.pdf [--pages N]
"""

from __future__ import annotations

import argparse
import math
import random
import zlib
from pathlib import Path

PAGE_W, PAGE_H = 612, 792  # US Letter, points
IMAGE_W, IMAGE_H = 320, 240  # pixels

WORDS = (
    "the of and to in is that for it as with was on be by this are at from "
    "or have an which not but all were when we there can one more if has "
    "been their its into only other some such than then these time two "
    "about after also any because before between both each first many most "
    "new now over same through under very well where while document page "
    "render image vector stream object font glyph raster bitmap colour "
    "surface layer matrix scale resolution pixel filter encoder buffer "
    "memory cache measure result report table figure section chapter "
    "average median limit engine library budget latency throughput sample "
    "reader printer archive catalogue record invoice contract schedule "
    "quarter revenue customer supplier region market growth forecast "
    "analysis summary appendix reference paragraph outline margin column"
).split()


def escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def wrap(words: list[str], width_pt: float, size: float, em: float) -> list[str]:
    """Greedy line breaking with an average glyph width of `em` x size."""
    lines, line, used = [], [], 0.0
    for word in words:
        w = (len(word) + 1) * em * size
        if line and used + w > width_pt:
            lines.append(" ".join(line))
            line, used = [], 0.0
        line.append(word)
        used += w
    if line:
        lines.append(" ".join(line))
    return lines


def text_block(font: str, size: float, leading: float, x: float, y: float,
               lines: list[str]) -> str:
    out = [f"BT /{font} {size} Tf {leading} TL {x} {y} Td"]
    out += [f"({escape(line)}) '" for line in lines]
    out.append("ET")
    return "\n".join(out)


def make_image(rnd: random.Random) -> bytes:
    """A photo-like RGB picture: smooth colour fields, texture and grain."""
    fx, fy = rnd.uniform(0.01, 0.05), rnd.uniform(0.01, 0.05)
    phase = rnd.uniform(0, math.tau)
    cx, cy = rnd.uniform(0, IMAGE_W), rnd.uniform(0, IMAGE_H)
    grain = rnd.getrandbits
    data = bytearray(IMAGE_W * IMAGE_H * 3)
    i = 0
    for y in range(IMAGE_H):
        sy = math.sin(y * fy + phase)
        for x in range(IMAGE_W):
            d = math.hypot(x - cx, y - cy) * 0.04
            v = math.sin(x * fx) * sy + math.cos(d)
            n = grain(4)
            data[i] = int(120 + 60 * v + (x * 60) // IMAGE_W) + n & 0xFF
            data[i + 1] = int(110 + 50 * math.sin(d + v)) + n & 0xFF
            data[i + 2] = int(140 - 55 * v + (y * 50) // IMAGE_H) + n & 0xFF
            i += 3
    return bytes(data)


def chart(rnd: random.Random, x0: float, y0: float, w: float, h: float) -> str:
    # Clipped to the chart's frame, which is filled first.
    ops = ["q 0.96 0.97 1 rg", f"{x0} {y0} {w} {h} re W f"]
    # Grid: thin dashed lines.
    ops.append("0.75 G 0.4 w [2 2] 0 d")
    for k in range(1, 5):
        gy = y0 + h * k / 5
        ops.append(f"{x0} {gy:.2f} m {x0 + w} {gy:.2f} l S")
    ops.append("[] 0 d")
    # Filled bars in three colours, each outlined.
    bars = 12
    bw = w / (bars * 1.5)
    palette = ((0.20, 0.45, 0.75), (0.85, 0.45, 0.15), (0.30, 0.65, 0.35))
    for b in range(bars):
        r, g, bl = palette[b % 3]
        bh = h * rnd.uniform(0.15, 0.85)
        bx = x0 + bw * 0.5 + b * bw * 1.5
        ops.append(f"{r} {g} {bl} rg 0.1 G 0.5 w {bx:.2f} {y0} {bw:.2f} {bh:.2f} re B")
    # Two smooth curves of Bezier segments, stroked.
    for colour, width in (("0.8 0.1 0.1", 1.5), ("0.1 0.1 0.5", 1.0)):
        ops.append(f"{colour} RG {width} w 1 J 1 j")
        py = y0 + h * rnd.uniform(0.3, 0.7)
        path = [f"{x0:.2f} {py:.2f} m"]
        steps = 8
        for s in range(1, steps + 1):
            nx = x0 + w * s / steps
            ny = y0 + h * rnd.uniform(0.1, 0.9)
            c1x, c2x = nx - w / steps * 0.66, nx - w / steps * 0.33
            path.append(f"{c1x:.2f} {py:.2f} {c2x:.2f} {ny:.2f} {nx:.2f} {ny:.2f} c")
            py = ny
        ops.append(" ".join(path) + " S")
    # A filled and stroked circle (four Bezier quarters).
    r = h * 0.12
    cx, cy = x0 + w - r - 8, y0 + h - r - 8
    k = 0.5523 * r
    ops.append(
        f"1 0.85 0.2 rg 0.3 G 1 w {cx + r:.2f} {cy:.2f} m "
        f"{cx + r:.2f} {cy + k:.2f} {cx + k:.2f} {cy + r:.2f} {cx:.2f} {cy + r:.2f} c "
        f"{cx - k:.2f} {cy + r:.2f} {cx - r:.2f} {cy + k:.2f} {cx - r:.2f} {cy:.2f} c "
        f"{cx - r:.2f} {cy - k:.2f} {cx - k:.2f} {cy - r:.2f} {cx:.2f} {cy - r:.2f} c "
        f"{cx + k:.2f} {cy - r:.2f} {cx + r:.2f} {cy - k:.2f} {cx + r:.2f} {cy:.2f} c B")
    # Axes.
    ops.append(f"0 G 1 w {x0} {y0 + h} m {x0} {y0} l {x0 + w} {y0} l S Q")
    return "\n".join(ops)


def page_content(index: int, rnd: random.Random) -> str:
    def words(n: int) -> list[str]:
        return [rnd.choice(WORDS) for _ in range(n)]

    parts = []
    # Heading and rule.
    parts.append(text_block("F1", 18, 22, 54, 752,
                            [f"Section {index + 1}: quarterly rendering report"]))
    parts.append("0.2 0.3 0.5 RG 1.5 w 54 724 m 558 724 l S")
    # Left column: body text, Times-Roman 10/12.
    body = words(480)
    parts.append(text_block("F2", 10, 12, 54, 712, wrap(body, 240, 10, 0.42)[:52]))
    # Right column: image with a caption.
    parts.append(f"q 240 0 0 180 318 530 cm /Im{index} Do Q")
    parts.append("0.3 G 0.5 w 318 530 240 180 re S")
    parts.append(text_block("F1", 8, 10, 318, 520,
                            wrap(words(24), 240, 8, 0.52)))
    # Chart with filled bars and curves.
    parts.append(chart(rnd, 318, 300, 240, 175))
    # Sidebar: a filled box with Helvetica text.
    parts.append("q 0.93 0.95 0.88 rg 318 80 240 210 re f Q")
    parts.append(text_block("F1", 9, 11, 326, 276, wrap(words(150), 224, 9, 0.52)[:17]))
    # Footer.
    parts.append(text_block("F2", 8, 10, 54, 50, [f"Page {index + 1}"]))
    return "\n".join(parts)


def build(pages: int) -> bytes:
    rnd = random.Random(20261231)
    objects: list[bytes] = []

    def add(body: bytes) -> int:
        objects.append(body)
        return len(objects)

    def stream(dictionary: str, data: bytes) -> bytes:
        packed = zlib.compress(data, 6)
        return (f"<< {dictionary} /Filter /FlateDecode /Length {len(packed)} >>\nstream\n"
                .encode() + packed + b"\nendstream")

    catalog = add(b"")  # filled in at the end
    pages_id = add(b"")
    helvetica = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                    b"/Encoding /WinAnsiEncoding >>")
    times = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                b"/Encoding /WinAnsiEncoding >>")
    kids = []
    for i in range(pages):
        image = add(stream(f"/Type /XObject /Subtype /Image /Width {IMAGE_W} "
                           f"/Height {IMAGE_H} /ColorSpace /DeviceRGB /BitsPerComponent 8",
                           make_image(rnd)))
        content = add(stream("", page_content(i, rnd).encode("latin-1")))
        kids.append(add(
            f"<< /Type /Page /Parent {pages_id} 0 R /MediaBox [0 0 {PAGE_W} {PAGE_H}] "
            f"/Resources << /Font << /F1 {helvetica} 0 R /F2 {times} 0 R >> "
            f"/XObject << /Im{i} {image} 0 R >> >> /Contents {content} 0 R >>".encode()))
    objects[catalog - 1] = f"<< /Type /Catalog /Pages {pages_id} 0 R >>".encode()
    objects[pages_id - 1] = (f"<< /Type /Pages /Count {pages} /Kids ["
                             + " ".join(f"{k} 0 R" for k in kids) + "] >>").encode()
    info = add(b"<< /Title (Vellora render benchmark) /Producer (make_bench_pdf.py) >>")

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root {catalog} 0 R /Info {info} 0 R >>\n"
            f"startxref\n{xref}\n%%EOF\n").encode()
    return bytes(out)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", type=Path)
    parser.add_argument("--pages", type=int, default=20)
    args = parser.parse_args()
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(build(args.pages))


if __name__ == "__main__":
    main()
