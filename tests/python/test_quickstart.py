"""The main example, examples/quickstart.py, run as the README runs it."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

from PIL import Image

REPO = Path(__file__).resolve().parents[2]

QUICKSTART = REPO / "examples" / "quickstart.py"
BUNDLED_SAMPLE = REPO / "examples" / "sample.pdf"


def run(cwd: Path, *args: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, str(QUICKSTART), *args], cwd=cwd,
                          capture_output=True, text=True, timeout=120)


def test_bundled_sample_is_the_fixture_scripts_sample(pdf):
    assert BUNDLED_SAMPLE.read_bytes() == Path(pdf("sample")).read_bytes()


def test_quickstart_on_the_bundled_sample(tmp_path):
    result = run(tmp_path)
    assert result.returncode == 0, result.stderr
    png = tmp_path / "page-1.png"
    assert result.stdout.splitlines() == [
        f"Document: {BUNDLED_SAMPLE}",
        "Pages: 2",
        "  Title:    Vellora sample",
        "  Author:   The Vellora developers",
        "  Creator:  make_fixtures.py",
        "  Producer: Vellora fixture writer",
        "  Created:  D:20260101090000Z",
        "  Modified: D:20260101090000Z",
        "Page 1: 612 x 792 points",
        "Page 2: 612 x 792 points",
        "Text of page 1:",
        "  Vellora sample document",
        "  This page has text, a filled shape and a stroked path.",
        "  Non-ASCII text works too: Grüße, café, naïve.",
        f"Page 1 rendered at 150 dpi (1275 x 1650 pixels) to {png.resolve()}",
    ]
    with Image.open(png) as image:
        assert (image.format, image.mode, image.size) == ("PNG", "RGBA", (1275, 1650))
        # The blue rectangle at (72, 400)-(272, 550) points, at 150/72 scale.
        assert image.getpixel((350, 1650 - 1000)) == (51, 102, 204, 255)
        assert image.getpixel((10, 10)) == (255, 255, 255, 255)


def test_quickstart_with_a_path_a_password_and_an_output(pdf, tmp_path):
    out = tmp_path / "out" / "first.png"
    out.parent.mkdir()
    result = run(tmp_path, pdf("encrypted"), "--password", "secret", "--output", str(out))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[:3] == [f"Document: {pdf('encrypted')}", "Pages: 1", "  Title:    Plain fixture"]
    assert "  Grüße café" in lines
    assert lines[-1] == f"Page 1 rendered at 150 dpi (1275 x 1650 pixels) to {out}"
    with Image.open(out) as image:
        assert image.size == (1275, 1650)
    assert not (tmp_path / "page-1.png").exists()


def test_quickstart_reports_a_document_it_cannot_open(pdf, tmp_path):
    result = run(tmp_path, pdf("encrypted"))
    assert result.returncode == 1
    assert result.stderr.splitlines()[-1] == (
        f"Cannot open {pdf('encrypted')}: Password required to open this PDF")
    assert not (tmp_path / "page-1.png").exists()


def test_quickstart_on_a_document_without_pages(pdf, tmp_path):
    result = run(tmp_path, pdf("no_pages"))
    assert result.returncode == 0, result.stderr
    assert "Pages: 0" in result.stdout.splitlines()
    assert result.stdout.splitlines()[-1] == "The document has no pages: nothing to render."
    assert not (tmp_path / "page-1.png").exists()
