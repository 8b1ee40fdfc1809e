#!/usr/bin/env python3
"""Python side of the render benchmarks, and the report that merges both sides.

  bench.py python --pdf FILE --render-bench EXE --out FILE.json
                  [--page N] [--repetitions N] [--min-time S]
      times vellora's renders in turns with the C++ engine's (EXE --serve),
      and with pypdfium2 + Pillow where they import; times extract_text,
      load_from_memory and page.width; measures the memory of one render in
      fresh subprocesses. Needs vellora importable.
  bench.py report --build DIR [--pdfium-build TEXT] [--out FILE.json]
      merges DIR/cpp.json, DIR/cpp_memory.jsonl and DIR/python.json (where
      present) into one table on the terminal and one JSON file.

Times are the minimum over repetitions: other work on the machine only ever
adds time. Figures only: nothing here fails on a number.
"""

from __future__ import annotations

import argparse
import io
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import time
import timeit
from pathlib import Path

DPIS = (72, 150, 300)
MEMORY_DPI = 300
MAX_ROUNDS = 200

TARGETS = {
    "engine_over_limit": 1.03,
    "python_over_engine": 1.05,
    "memory_over_bitmap_png": 1.10,
}


# ---------------------------------------------------------------- memory

def status_kib(field: str) -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def reset_peak() -> bool:
    """Sets VmHWM back to the current resident size (Linux 4.0 and later)."""
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        return True
    except OSError:
        return False


def memory_child(pdf: Path, page_index: int, dpi: int, warm: bool) -> None:
    """One render in this fresh process; prints what it added to the peak."""
    import vellora

    data = pdf.read_bytes()
    document = vellora.PdfDocument.load_from_memory(data)
    page = document.get_page(page_index)
    if warm:
        page.render(72).data  # fonts, decoded image and code pages come in first
    reset = reset_peak()
    rss_before = status_kib("VmRSS")
    hwm_before = status_kib("VmHWM")
    image = page.render(dpi)
    hwm_render = status_kib("VmHWM")
    png = image.data  # a bytes copy of the PNG, next to the one the image holds
    hwm_data = status_kib("VmHWM")
    baseline = rss_before if reset else hwm_before
    print(json.dumps({
        "mode": "python", "dpi": dpi, "warm": warm,
        "width": image.width, "height": image.height,
        "bitmap_bytes": image.width * image.height * 4, "png_bytes": len(png),
        "rss_before_kib": rss_before, "hwm_after_kib": hwm_render, "peak_reset": reset,
        "added_bytes": (hwm_render - baseline) * 1024,
        "added_bytes_with_data": (hwm_data - baseline) * 1024,
    }))


def run_memory_children(pdf: Path, page_index: int) -> list[dict]:
    results = []
    for warm in (False, True):
        cmd = [sys.executable, __file__, "memory-child", "--pdf", str(pdf),
               "--page", str(page_index), "--dpi", str(MEMORY_DPI)] + (["--warm"] if warm else [])
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
        results.append(json.loads(out.strip().splitlines()[-1]))
    return results


# ---------------------------------------------------------------- timing

def summary(times_ms: list[float]) -> dict:
    return {"min": min(times_ms), "median": statistics.median(times_ms),
            "mean": statistics.fmean(times_ms), "samples": len(times_ms)}


def timed_ms(fn) -> float:
    t0 = time.perf_counter()
    fn()
    return (time.perf_counter() - t0) * 1e3


def sample_ms(fn, repetitions: int, min_time: float) -> list[float]:
    """One warm-up call, then at least `repetitions` calls and `min_time` seconds."""
    fn()
    times: list[float] = []
    while len(times) < repetitions or (sum(times) < min_time * 1e3 and len(times) < 10_000):
        times.append(timed_ms(fn))
    return times


class EngineServer:
    """render_bench --serve: the C++ engine's render of the same page, on request."""

    def __init__(self, exe: Path, pdf: Path, page_index: int):
        self.process = subprocess.Popen(
            [str(exe), f"--pdf={pdf}", f"--page={page_index}", "--serve"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def render_ms(self, dpi: int) -> float:
        """The engine's own time for one render, measured inside the C++ process."""
        assert self.process.stdin and self.process.stdout
        self.process.stdin.write(f"{dpi}\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().split()
        if len(answer) != 2 or int(answer[1]) == 0:
            raise RuntimeError(f"render_bench --serve failed at {dpi} dpi")
        return float(answer[0])

    def close(self) -> None:
        if self.process.stdin:
            self.process.stdin.close()
        self.process.wait(timeout=30)


def in_turns(cases: dict, self_timed: set, dpi: int, repetitions: int, min_time: float) -> dict:
    """Rounds of one call of every case, the order rotating from round to round,
    so that whatever the machine does meanwhile hits all cases alike. A case in
    `self_timed` returns its own time in ms; the others are timed here. At
    least `repetitions` rounds, and rounds until the slowest case has had
    repetitions x min_time seconds."""
    names = list(cases)
    times: dict[str, list[float]] = {name: [] for name in names}

    def call(name: str) -> float:
        if name in self_timed:
            return cases[name](dpi)
        t0 = time.perf_counter()
        cases[name](dpi)
        return (time.perf_counter() - t0) * 1e3

    for name in names:  # warm-up
        call(name)
    budget_ms = repetitions * min_time * 1e3
    rounds = 0
    while rounds < repetitions or (max(sum(t) for t in times.values()) < budget_ms
                                   and rounds < MAX_ROUNDS):
        shift = rounds % len(names)
        for name in names[shift:] + names[:shift]:
            times[name].append(call(name))
        rounds += 1
    return times


def per_access_ns(stmt: str, namespace: dict, number: int = 200_000) -> float:
    timer = timeit.Timer(stmt, globals=namespace)
    return min(timer.repeat(repeat=7, number=number)) / number * 1e9


def pypdfium2_peer(data: bytes, page_index: int) -> tuple:
    """pypdfium2's render of the same page at the same scale, as 8-bit RGBA with
    no annotations or forms like Vellora's, then PNG through Pillow's defaults."""
    try:
        import PIL
        import PIL.features
        import pypdfium2
        import pypdfium2.raw as pdfium_c
        import pypdfium2.version as pdfium_version
    except ImportError as error:
        return None, None, {"available": False, "reason": f"not importable: {error}"}

    document = pypdfium2.PdfDocument(data)
    page = document[page_index]

    def draw(dpi: int):
        # rev_byteorder: PDFium writes RGBA itself, so Pillow takes the buffer as it is.
        return page.render(scale=dpi / 72, fill_color=(255, 255, 255, 255),
                           draw_annots=False, may_draw_forms=False,
                           force_bitmap_format=pdfium_c.FPDFBitmap_BGRA, rev_byteorder=True)

    def render(dpi: int) -> bytes:
        out = io.BytesIO()
        draw(dpi).to_pil().save(out, format="PNG")
        return out.getvalue()

    has_ng = PIL.features.check_feature("zlib_ng")
    deflate = (f"zlib-ng {PIL.features.version_feature('zlib_ng')}" if has_ng
               else f"zlib {PIL.features.version('zlib')}")
    info = {
        "available": True,
        "pypdfium2": str(pdfium_version.PYPDFIUM_INFO),
        "pdfium": str(pdfium_version.PDFIUM_INFO),
        "pdfium_build": int(pdfium_version.PDFIUM_INFO.build),
        "pillow": PIL.__version__,
        "pillow_deflate": deflate,
    }
    return (render, draw), (document, page), info


def run_python(args) -> None:
    result: dict = {"available": False}
    try:
        import vellora
    except ImportError as error:
        result["reason"] = f"vellora not importable: {error}"
        args.out.write_text(json.dumps(result, indent=2))
        print(f"bench.py: {result['reason']}", file=sys.stderr)
        return

    reps, min_time = args.repetitions, args.min_time
    data = args.pdf.read_bytes()  # read once; every load below starts from these bytes
    document = vellora.PdfDocument.load_from_memory(data)
    page = document.get_page(args.page)
    result.update(available=True, vellora=vellora.engine_build_info(),
                  vellora_file=vellora.__file__, python=platform.python_version(),
                  page_count=document.page_count)

    peer_fns, peer_objects, peer = pypdfium2_peer(data, args.page)
    peer_render, peer_draw = peer_fns if peer_fns else (None, None)
    result["pypdfium2"] = peer
    peer_document, peer_page = peer_objects if peer_objects else (None, None)

    print("bench.py: renders in turns: C++ engine, vellora, pypdfium2 + Pillow", file=sys.stderr)
    server = EngineServer(args.render_bench, args.pdf, args.page)
    renders = {}
    try:
        for dpi in DPIS:
            cases = {
                "cpp_engine": server.render_ms,
                "render_data": lambda d: page.render(d).data,
                "render_only": lambda d: page.render(d),
            }
            if peer_render is not None:
                cases["pypdfium2_pillow"] = peer_render
                cases["pypdfium2_draw"] = peer_draw
            times = in_turns(cases, {"cpp_engine"}, dpi, reps, min_time)
            entry: dict = {name: summary(t) for name, t in times.items()}
            entry["paired_python_over_cpp"] = statistics.median(
                p / c for p, c in zip(times["render_data"], times["cpp_engine"]))
            image = page.render(dpi)
            entry.update(width=image.width, height=image.height, png_bytes=len(image.data))
            if peer_render is not None:
                from PIL import Image

                peer_png = peer_render(dpi)
                entry["pypdfium2_png_bytes"] = len(peer_png)
                entry["pypdfium2_size"] = list(Image.open(io.BytesIO(peer_png)).size)
            renders[str(dpi)] = entry
            print(f"bench.py:   {dpi} dpi: {len(times['cpp_engine'])} rounds", file=sys.stderr)
    finally:
        server.close()
    result["render"] = renders

    print("bench.py: extract_text, load_from_memory, page.width", file=sys.stderr)
    pages = document.page_count
    per_page = []  # get_page + extract_text, the text page loaded anew each time
    for _ in range(max(2, reps)):
        for i in range(pages):
            per_page.append(timed_ms(lambda i=i: document.get_page(i).extract_text()))
    get_page_only = sample_ms(lambda: document.get_page(args.page), reps * 20, min_time / 10)
    loaded = sample_ms(page.extract_text, reps * 10, min_time / 10)
    result["extract_text"] = {
        "per_page_ms": summary(per_page),
        "get_page_ms": summary(get_page_only),
        "loaded_page_ms": summary(loaded),
        "chars": len(page.extract_text()),
    }
    if peer_page is not None:
        peer_per_page = []
        for _ in range(max(2, reps)):
            for i in range(pages):
                peer_per_page.append(timed_ms(
                    lambda i=i: peer_document[i].get_textpage().get_text_range()))
        result["extract_text"]["pypdfium2_per_page_ms"] = summary(peer_per_page)

    loads = sample_ms(lambda: vellora.PdfDocument.load_from_memory(data), reps * 20, min_time / 2)
    result["load_from_memory_ms"] = summary(loads) | {"pdf_bytes": len(data)}
    if peer_page is not None:
        import pypdfium2

        result["load_from_memory_ms"]["pypdfium2"] = summary(
            sample_ms(lambda: pypdfium2.PdfDocument(data), reps * 20, min_time / 2))

    namespace = {"page": page, "peer": peer_page}
    loop = per_access_ns("page", namespace)
    width = per_access_ns("page.width", namespace)
    result["width_ns"] = {"per_access": width, "loop_overhead": loop, "net": width - loop}
    if peer_page is not None:
        result["width_ns"]["pypdfium2_get_width_net"] = (
            per_access_ns("peer.get_width()", namespace) - loop)

    print("bench.py: memory of one render, in fresh processes", file=sys.stderr)
    result["memory"] = run_memory_children(args.pdf, args.page)
    args.out.write_text(json.dumps(result, indent=2))


# ---------------------------------------------------------------- report

def cpu_model() -> str:
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def cmake_cache_value(build: Path, key: str) -> str | None:
    """`key`'s value in the build directory's CMake cache; None without one."""
    try:
        found = re.search(rf"^{key}:\w+=(.*)$", (build / "CMakeCache.txt").read_text(), re.M)
    except OSError:
        return None
    return found.group(1) if found else None


def compiler(build: Path) -> str:
    cxx = cmake_cache_value(build, "CMAKE_CXX_COMPILER")
    if not cxx:
        return "unknown"
    try:
        out = subprocess.run([cxx, "--version"], capture_output=True, text=True).stdout
        return out.splitlines()[0]
    except (OSError, IndexError):
        return "unknown"


def build_type(build: Path) -> str:
    value = cmake_cache_value(build, "CMAKE_BUILD_TYPE")
    return "unknown" if value is None else value or "none"


def machine(build: Path) -> dict:
    mem = ""
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                mem = f"{int(line.split()[1]) / 1024 / 1024:.1f} GiB"
    except OSError:
        pass
    try:
        distribution = platform.freedesktop_os_release().get("PRETTY_NAME", "")
    except OSError:
        distribution = ""
    return {
        "cpu": cpu_model(),
        "cores": len(os.sched_getaffinity(0)),
        "memory": mem,
        "os": f"{platform.system()} {platform.release()}",
        "distribution": distribution,
        "compiler": compiler(build),
        "load_average": list(os.getloadavg()),
    }


def cpp_results(path: Path) -> tuple[dict, dict]:
    """Per benchmark, its repetitions: times in the benchmark's unit and counters."""
    raw = json.loads(path.read_text())
    runs: dict[str, list[dict]] = {}
    for b in raw["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred"):
            name = re.sub(r"/(iterations:\d+|manual_time|real_time)", "", b["run_name"])
            runs.setdefault(name, []).append(b)
    out = {}
    for name, reps in runs.items():
        times = [r["real_time"] for r in reps]
        entry = {"unit": reps[0]["time_unit"], "min": min(times), "median": statistics.median(times),
                 "repetitions": len(times), "iterations": reps[0]["iterations"]}
        for counter in ("width", "height", "png_bytes"):
            if counter in reps[0]:
                entry[counter] = int(reps[0][counter])
        if "limit_min_ms" in reps[0]:
            entry["limit_ms"] = min(r["limit_min_ms"] for r in reps)
            entry["engine_ms"] = min(r["engine_min_ms"] for r in reps)
            entry["paired_ratio"] = statistics.median(r["ratio"] for r in reps)
            entry["pairs"] = int(sum(r["pairs"] for r in reps))
        out[name] = entry
    return out, raw.get("context", {})


def verdict(value: float | None, target: float) -> str:
    if value is None:
        return "n/a"
    return "met" if value <= target else "MISSED"


def fmt(value, digits=1) -> str:
    return "n/a" if value is None else f"{value:.{digits}f}"


def ratio_of(num, den):
    return num / den if num and den else None


def report(args) -> None:
    build: Path = args.build
    cpp_path = build / "cpp.json"
    cpp, context = cpp_results(cpp_path) if cpp_path.exists() else ({}, {})
    py_path = build / "python.json"
    py = (json.loads(py_path.read_text()) if py_path.exists()
          else {"available": False, "reason": "not run"})
    m = machine(build)
    doc: dict = {"machine": m, "pdfium_build": args.pdfium_build, "targets": TARGETS,
                 "cpp": {"context": context, "benchmarks": cpp}, "python": py}
    ratios: dict = {}
    lines: list[str] = []
    pdf = Path(context.get("pdf", build / "bench.pdf"))

    lines.append("Vellora render benchmark")
    lines.append(f"machine:  {m['cpu']}, {m['cores']} cores, {m['memory']}, {m['os']}"
                 + (f" ({m['distribution']})" if m["distribution"] else ""))
    lines.append(f"build:    {m['compiler']}; benchmark {build_type(build)}, module "
                 f"{build_type(build / 'py')}; PDFium build {args.pdfium_build}, "
                 f"libpng {context.get('libpng', '?')}, zlib {context.get('zlib', '?')}")
    if pdf.exists():
        lines.append(f"sample:   {pdf.name}, {pdf.stat().st_size / 1e6:.1f} MB, "
                     f"{py.get('page_count', '?')} pages; page {int(context.get('page_index', 0)) + 1}, "
                     f"{context.get('page_size_pt', '?')} pt")
    lines.append(f"times:    minimum over repetitions, in turns; load average at the end "
                 + " ".join(f"{x:.1f}" for x in m["load_average"]))
    lines.append("")

    def row(label: str, cells: list[str]) -> str:
        return (f"  {label:<42}" + "".join(f"{c:>16}" for c in cells)).rstrip()

    def per_dpi(fn) -> list[str]:
        return [fn(d) for d in DPIS]

    if cpp:
        def get(name: str, d: int) -> dict:
            return cpp.get(f"{name}/dpi:{d}", {})

        lines.append(row("C++, one page to PNG [ms]", per_dpi(lambda d: f"{d} dpi")))
        lines.append(row("(a) PDFium + libpng, direct", per_dpi(lambda d: fmt(get("paired_render", d).get("limit_ms"), 2))))
        for label, name in (("(b) PDFium: create, fill, draw", "split_pdfium"),
                            ("    libpng: encode", "split_png")):
            cells = []
            for d in DPIS:
                p, n = get("split_pdfium", d).get("min"), get("split_png", d).get("min")
                mine = get(name, d).get("min")
                share = ratio_of(mine, (p or 0) + (n or 0))
                cells.append(f"{fmt(mine, 2)} ({share * 100:.0f}%)" if share else fmt(mine, 2))
            lines.append(row(label, cells))
        lines.append(row("(c) engine: PdfPage::render", per_dpi(lambda d: fmt(get("paired_render", d).get("engine_ms"), 2))))
        limit = TARGETS["engine_over_limit"]
        engine_ratio = {str(d): ratio_of(get("paired_render", d).get("engine_ms"),
                                         get("paired_render", d).get("limit_ms")) for d in DPIS}
        paired = {str(d): get("paired_render", d).get("paired_ratio") for d in DPIS}
        ratios["engine_over_limit"] = engine_ratio
        ratios["engine_over_limit_paired_median"] = paired
        lines.append(row(f"(c)/(a), target <= {limit}",
                         per_dpi(lambda d: f"{fmt(engine_ratio[str(d)], 3)} {verdict(engine_ratio[str(d)], limit)}")))
        lines.append(row("    median of pair ratios", per_dpi(lambda d: fmt(paired[str(d)], 3))))
        identical = dict(x.split(":") for x in context.get("engine_png_identical", "").split(",") if ":" in x)
        def image(d: int) -> str:
            run = get("paired_render", d)
            return f"{run['width']}x{run['height']}" if "width" in run else "n/a"

        def png(d: int) -> str:
            run = get("paired_render", d)
            size = f"{run['png_bytes'] / 1e3:.0f}" if "png_bytes" in run else "n/a"
            return f"{size}; {identical.get(str(d), '?')}"

        lines.append(row("image [px]; PNG [kB]; same bytes as (a)", per_dpi(image)))
        lines.append(row("", per_dpi(png)))
        ew, pw = cpp.get("engine_width", {}).get("min"), cpp.get("pdfium_width", {}).get("min")
        lines.append(f"  width(): engine {fmt(ew)} ns, FPDF_GetPageWidthF {fmt(pw)} ns")
        el = cpp.get("engine_load_from_memory", {}).get("min")
        pl = cpp.get("pdfium_load_mem_document", {}).get("min")
        lines.append(f"  load_from_memory: engine {fmt(el, 1)} us (copies the bytes), "
                     f"FPDF_LoadMemDocument + close {fmt(pl, 1)} us")
    else:
        lines.append(f"C++ benchmark: no results ({cpp_path} missing)")
    lines.append("")

    if py.get("available"):
        r = py["render"]
        cell = lambda d, case: r[str(d)][case]["min"]
        lines.append(row(f"Python {py['python']}, vellora [ms]", per_dpi(lambda d: f"{d} dpi")))
        lines.append(row("C++ engine render, in turns", per_dpi(lambda d: fmt(cell(d, "cpp_engine"), 2))))
        lines.append(row("page.render(dpi)", per_dpi(lambda d: fmt(cell(d, "render_only"), 2))))
        lines.append(row("page.render(dpi).data", per_dpi(lambda d: fmt(cell(d, "render_data"), 2))))
        limit = TARGETS["python_over_engine"]
        py_ratio = {str(d): ratio_of(cell(d, "render_data"), cell(d, "cpp_engine")) for d in DPIS}
        ratios["python_over_engine"] = py_ratio
        ratios["python_over_engine_paired_median"] = {
            str(d): r[str(d)]["paired_python_over_cpp"] for d in DPIS}
        lines.append(row(f"Python/C++, target <= {limit}",
                         per_dpi(lambda d: f"{fmt(py_ratio[str(d)], 3)} {verdict(py_ratio[str(d)], limit)}")))
        lines.append(row("    median of pair ratios",
                         per_dpi(lambda d: fmt(r[str(d)]["paired_python_over_cpp"], 3))))
        peer = py.get("pypdfium2", {})
        if peer.get("available"):
            lines.append(row(f"pypdfium2 {peer['pypdfium2']} + Pillow",
                             per_dpi(lambda d: fmt(cell(d, "pypdfium2_pillow"), 2))))
            peer_ratio = {str(d): ratio_of(cell(d, "render_data"), cell(d, "pypdfium2_pillow"))
                          for d in DPIS}
            ratios["vellora_over_pypdfium2"] = peer_ratio
            lines.append(row("vellora/pypdfium2 (no target)", per_dpi(lambda d: fmt(peer_ratio[str(d)], 3))))
            if "pypdfium2_draw" in r[str(DPIS[0])]:
                lines.append(row("pypdfium2 draw only; Pillow PNG", per_dpi(
                    lambda d: f"{cell(d, 'pypdfium2_draw'):.2f}; "
                              f"{cell(d, 'pypdfium2_pillow') - cell(d, 'pypdfium2_draw'):.2f}")))
            lines.append(row("PNG [kB] vellora/pypdfium2", per_dpi(
                lambda d: f"{r[str(d)]['png_bytes'] / 1e3:.0f}/{r[str(d)]['pypdfium2_png_bytes'] / 1e3:.0f}")))
            lines.append(row("image [px] of pypdfium2", per_dpi(
                lambda d: "x".join(map(str, r[str(d)]["pypdfium2_size"])))))
            lines.append(f"  compared: vellora on PDFium build {args.pdfium_build} + libpng "
                         f"{context.get('libpng', '?')} / zlib {context.get('zlib', '?')};")
            lines.append(f"            pypdfium2 {peer['pypdfium2']} on PDFium build "
                         f"{peer['pdfium_build']} ({peer['pdfium']}) + Pillow {peer['pillow']} / "
                         f"{peer['pillow_deflate']}")
        else:
            lines.append(f"  pypdfium2: unavailable ({peer.get('reason', '?')})")
        t = py["extract_text"]
        lines.append(f"  extract_text: {fmt(t['per_page_ms']['min'], 2)} ms min, "
                     f"{fmt(t['per_page_ms']['median'], 2)} ms median per page with get_page "
                     f"(all {py['page_count']} pages)"
                     + (f"; pypdfium2 {fmt(t['pypdfium2_per_page_ms']['min'], 2)} / "
                        f"{fmt(t['pypdfium2_per_page_ms']['median'], 2)} ms"
                        if "pypdfium2_per_page_ms" in t else ""))
        lines.append(f"                get_page alone {fmt(t['get_page_ms']['min'] * 1e3, 1)} us; "
                     f"again on a page whose text is loaded {fmt(t['loaded_page_ms']['min'], 3)} ms "
                     f"({t['chars']} chars)")
        lfm = py["load_from_memory_ms"]
        lines.append(f"  load_from_memory: {fmt(lfm['min'] * 1e3, 1)} us ({lfm['pdf_bytes'] / 1e6:.1f} MB)"
                     + (f"; pypdfium2.PdfDocument(bytes) {fmt(lfm['pypdfium2']['min'] * 1e3, 1)} us"
                        if "pypdfium2" in lfm else ""))
        w = py["width_ns"]
        lines.append(f"  page.width: {fmt(w['net'])} ns per access net of the "
                     f"{fmt(w['loop_overhead'])} ns loop"
                     + (f"; pypdfium2 get_width() {fmt(w['pypdfium2_get_width_net'])} ns"
                        if "pypdfium2_get_width_net" in w else ""))
    else:
        lines.append(f"Python benchmark: unavailable ({py.get('reason', '?')}); C++ figures only")
    lines.append("")

    memory = []
    mem_path = build / "cpp_memory.jsonl"
    if mem_path.exists():
        memory += [json.loads(x) for x in mem_path.read_text().splitlines() if x.strip()]
    memory += py.get("memory", []) if py.get("available") else []
    doc["memory"] = memory
    if memory:
        first = next((e for e in memory if e["png_bytes"] > 0), memory[0])
        expected = first["bitmap_bytes"] + first["png_bytes"]
        limit = TARGETS["memory_over_bitmap_png"]
        lines.append(f"Peak resident memory added by one render at {MEMORY_DPI} dpi "
                     f"({first['width']}x{first['height']} px): bitmap "
                     f"{first['bitmap_bytes'] / 1e6:.2f} MB + PNG {first['png_bytes'] / 1e6:.2f} MB "
                     f"= {expected / 1e6:.2f} MB")
        lines.append(row("", ["added MB", "/ sum", f"target <= {limit}"]))
        labels = {"pdfium": "(b) PDFium only (/ bitmap)", "limit": "(a) direct, C++",
                  "engine": "(c) engine, C++", "python": "vellora, Python"}
        mem_ratio = {}
        for entry in memory:
            key = f"{entry['mode']}_{'warm' if entry['warm'] else 'first'}"
            ratio = entry["added_bytes"] / (entry["bitmap_bytes"] + entry["png_bytes"])
            mem_ratio[key] = ratio
            label = f"{labels[entry['mode']]}, {'after 72 dpi' if entry['warm'] else 'first'}"
            lines.append(row(label, [f"{entry['added_bytes'] / 1e6:.2f}", f"{ratio:.3f}",
                                     verdict(ratio, limit) if entry["png_bytes"] else ""]))
            if "added_bytes_with_data" in entry:
                with_data = entry["added_bytes_with_data"]
                lines.append(row("    and .data (a bytes copy) read", [
                    f"{with_data / 1e6:.2f}",
                    f"{with_data / (entry['bitmap_bytes'] + entry['png_bytes']):.3f}", ""]))
        ratios["memory_over_bitmap_png"] = mem_ratio
        lines.append("  (a fresh process per line; VmHWM reset to VmRSS through /proc/self/clear_refs "
                     "just before the render, read after it with the PNG alive)")
    doc["ratios"] = ratios

    text = "\n".join(lines)
    print(text)
    doc["table"] = text
    out = args.out or build / "bench.json"
    out.write_text(json.dumps(doc, indent=2))
    print(f"\nJSON: {out}")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("python")
    p.add_argument("--pdf", type=Path, required=True)
    p.add_argument("--render-bench", type=Path, required=True)
    p.add_argument("--out", type=Path, required=True)
    p.add_argument("--page", type=int, default=0)
    p.add_argument("--repetitions", type=int, default=5)
    p.add_argument("--min-time", type=float, default=0.5)
    c = sub.add_parser("memory-child")
    c.add_argument("--pdf", type=Path, required=True)
    c.add_argument("--page", type=int, default=0)
    c.add_argument("--dpi", type=int, default=MEMORY_DPI)
    c.add_argument("--warm", action="store_true")
    r = sub.add_parser("report")
    r.add_argument("--build", type=Path, required=True)
    r.add_argument("--pdfium-build", default="unknown")
    r.add_argument("--out", type=Path)
    args = parser.parse_args()
    if args.command == "python":
        run_python(args)
    elif args.command == "memory-child":
        memory_child(args.pdf, args.page, args.dpi, args.warm)
    else:
        report(args)


if __name__ == "__main__":
    main()
