"""Who keeps what alive: documents, pages, memory bytes, results, and threads.

The PDFium document of a file keeps the file open until it is closed, so the
open descriptors of this process show when the engine document really goes.
Each test runs in its own interpreter, so a dangling handle crashes only that test.

To run these under AddressSanitizer, build the module and the engine with it
into a directory of their own and put that first on the module path (the
subprocesses inherit the environment):

    cmake -S . -B /tmp/asan -G Ninja -DPDFium_ROOT=... -DCMAKE_BUILD_TYPE=Debug \
        -DVELLORA_BUILD_TESTS=OFF -DPython_EXECUTABLE=$PWD/.venv/bin/python \
        "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer" \
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
    cmake --build /tmp/asan
    LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1 \
    PYTHONPATH=/tmp/asan/bindings .venv/bin/python -m pytest -p no:cacheprovider \
        tests/python/test_lifetime.py
"""

from __future__ import annotations

import textwrap

import pytest

COMMON = """
import gc, os, sys, weakref
import vellora
from vellora import DevicePoint, PdfDocument, Point2D

def open_count(path):
    path = os.path.realpath(path)
    count = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            count += os.readlink(f"/proc/self/fd/{fd}") == path
        except OSError:
            pass
    return count

def churn():
    # Reuse freed memory so that a dangling pointer reads garbage.
    gc.collect()
    junk = [bytes([i % 251]) * 4096 for i in range(2000)]
    del junk
"""


@pytest.fixture
def run_lifetime(run_python, pdf):
    def run(body: str, *names: str) -> None:
        result = run_python(COMMON + textwrap.dedent(body), *[pdf(n) for n in names])
        assert result.returncode == 0, result.stderr
        assert result.stdout.endswith("ok\n"), result.stdout + result.stderr

    return run


def test_page_outlives_its_document_object(run_lifetime):
    run_lifetime("""
        path = sys.argv[1]
        document = PdfDocument.load_from_file(path)
        assert open_count(path) == 1
        page = document.get_page(0)
        gone = weakref.ref(document)
        del document
        churn()
        assert gone() is None          # no keep-alive from the page to the Python document
        assert open_count(path) == 1   # but the engine document is still open
        assert (page.width, page.height) == (612.0, 792.0)
        assert page.extract_text() == "Page one"
        assert page.render(20).data.startswith(b"\\x89PNG")
        assert page.page_to_device(Point2D(72, 720), 612, 792).y == 72
        del page
        assert open_count(path) == 0   # closed with its last page
        print("ok")
    """, "multi")


def test_document_closes_after_its_last_page_and_object(run_lifetime):
    run_lifetime("""
        path = sys.argv[1]
        document = PdfDocument.load_from_file(path)
        pages = [document.get_page(i) for i in (0, 1, 2, 1)]
        del document
        churn()
        while pages:
            assert open_count(path) == 1
            page = pages.pop(0)
            assert page.extract_text().startswith("Page ")
            del page
            churn()
        assert open_count(path) == 0

        # The other order: pages first, then the document object.
        document = PdfDocument.load_from_file(path)
        page = document.get_page(2)
        del page
        churn()
        assert open_count(path) == 1
        assert document.get_page(2).extract_text() == "Page three"
        del document
        assert open_count(path) == 0
        print("ok")
    """, "multi")


def test_two_document_objects_of_one_file_are_independent(run_lifetime):
    run_lifetime("""
        path = sys.argv[1]
        first, second = PdfDocument.load_from_file(path), PdfDocument.load_from_file(path)
        assert open_count(path) == 2
        del first
        assert open_count(path) == 1
        assert second.page_count == 3
        del second
        assert open_count(path) == 0
        print("ok")
    """, "multi")


def test_memory_document_outlives_its_bytes(run_lifetime):
    run_lifetime("""
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        original = bytes(data)
        before = sys.getrefcount(data)
        document = PdfDocument.load_from_memory(data)
        assert sys.getrefcount(data) == before   # the binding keeps no reference
        page_before = document.get_page(1)
        del data
        churn()
        assert document.page_count == 3
        assert document.metadata.title == ""
        assert document.get_page(2).extract_text() == "Page three"
        assert page_before.render(10).width == 82
        saved = document.save_incremental()
        assert saved.startswith(original)
        del document
        churn()
        assert page_before.extract_text() == "Page two"
        print("ok")
    """, "multi")


def test_results_outlive_page_and_document(run_lifetime):
    run_lifetime("""
        document = PdfDocument.load_from_file(sys.argv[1])
        page = document.get_page(0)
        image = page.render(72)
        info = document.metadata
        point = page.device_to_page(DevicePoint(72, 72), 612, 792)
        device = page.page_to_device(Point2D(72, 720), 612, 792)
        text = page.extract_text()
        data = image.data
        del document, page
        churn()
        assert (image.width, image.height) == (612, 792)
        assert image.data == data
        assert (info.title, info.author) == ("Plain fixture", "Vellora tests")
        assert (point.x, point.y, device.x, device.y) == (72.0, 720.0, 72, 72)
        assert text == "Hello Vellora\\r\\nGrüße café"
        print("ok")
    """, "plain")


def test_documents_and_pages_released_in_any_order(run_lifetime):
    run_lifetime("""
        import random
        rng = random.Random(7)
        path = sys.argv[1]
        objects = []
        for _ in range(30):
            document = PdfDocument.load_from_file(path)
            objects.append(document)
            objects.extend(document.get_page(rng.randrange(3)) for _ in range(3))
        del document
        rng.shuffle(objects)
        while objects:
            obj = objects.pop()
            if hasattr(obj, "extract_text"):
                assert obj.extract_text().startswith("Page ")
            else:
                assert obj.page_count == 3
            del obj
            if rng.random() < 0.2:
                churn()
        assert open_count(path) == 0
        print("ok")
    """, "multi")


def test_threads_share_one_document_and_its_pages(run_lifetime):
    run_lifetime("""
        import threading
        sys.setswitchinterval(1e-6)
        document = PdfDocument.load_from_file(sys.argv[1])
        shared_pages = [document.get_page(i) for i in range(3)]
        expected = [p.extract_text() for p in shared_pages]
        sizes = [(p.render(15).width, p.render(15).height) for p in shared_pages]
        errors = []
        start = threading.Barrier(8)

        def work(seed):
            try:
                start.wait()
                for round in range(40):
                    i = (seed + round) % 3
                    page = shared_pages[i] if round % 2 else document.get_page(i)
                    assert page.extract_text() == expected[i]
                    image = page.render(15)
                    assert (image.width, image.height) == sizes[i]
                    assert image.data.startswith(b"\\x89PNG")
                    assert document.page_count == 3
                    assert document.metadata.title == ""
                    d = page.page_to_device(Point2D(0, 0), 100, 100)
                    assert isinstance(d, DevicePoint)
                    if round % 7 == 0:
                        document.save_incremental()
                    del page
            except BaseException as error:
                import traceback
                errors.append("".join(traceback.format_exception(error)))

        threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert errors == [], errors[0]
        # Last references dropped on another thread than the one that made them.
        holder = [document]
        del document
        dropper = threading.Thread(target=holder.clear)
        dropper.start(); dropper.join()
        assert [p.extract_text() for p in shared_pages] == expected
        print("ok")
    """, "multi")
