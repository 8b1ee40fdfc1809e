"""No binding releases the interpreter lock: while an engine call runs, no
other Python thread runs.

A counting thread stands for the rest of the program. With the switch
interval made longer than any test, the interpreter never takes the lock from
the thread that holds it, so the count can move during a call only if that
call lets the lock go. A binding that releases it fails here on every run, not
only when a race happens to corrupt something.
"""

from __future__ import annotations

import gc
import sys
import threading
import time
from collections.abc import Callable, Iterator
from pathlib import Path

import pytest

from vellora import PdfDocument


class Counter:
    """A thread that counts while it holds the lock and sleeps, without it,
    between counts."""

    def __init__(self) -> None:
        self.count = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self) -> None:
        while not self._stop.is_set():
            self.count += 1
            time.sleep(0.0001)

    def start(self) -> None:
        self._thread.start()
        while self.count == 0:
            time.sleep(0.001)

    def stop(self) -> None:
        self._stop.set()
        self._thread.join()

    def counted_during(self, call: Callable[[], object]) -> int:
        # A collection could run a finalizer that blocks, and so lets the
        # lock go, in the middle of the call.
        gc.collect()
        gc.disable()
        try:
            before = self.count
            result = call()
            counted = self.count - before
        finally:
            gc.enable()
        assert result is not None
        return counted


@pytest.fixture
def counter() -> Iterator[Counter]:
    interval = sys.getswitchinterval()
    # Set before the thread starts, so that it never waits for the lock with
    # a shorter timeout, after which it would ask for it.
    sys.setswitchinterval(1000.0)
    counter = Counter()
    try:
        counter.start()
        yield counter
    finally:
        counter.stop()
        sys.setswitchinterval(interval)


def test_the_counter_runs_whenever_the_lock_is_let_go(counter):
    assert counter.counted_during(lambda: time.sleep(0.05) or "slept") > 0


def render(path: Path) -> Callable[[], object]:
    page = PdfDocument.load_from_file(str(path)).get_page(0)
    return lambda: page.render(300)


def extract_text(path: Path) -> Callable[[], object]:
    return PdfDocument.load_from_file(str(path)).get_page(0).extract_text


def load_from_file(path: Path) -> Callable[[], object]:
    return lambda: PdfDocument.load_from_file(str(path))


def load_from_memory(path: Path) -> Callable[[], object]:
    data = path.read_bytes()
    return lambda: PdfDocument.load_from_memory(data)


def save_incremental(path: Path) -> Callable[[], object]:
    return PdfDocument.load_from_file(str(path)).save_incremental


@pytest.mark.parametrize("prepare", [render, extract_text, load_from_file, load_from_memory,
                                     save_incremental],
                         ids=["render at 300 dpi", "extract_text", "load_from_file",
                              "load_from_memory", "save_incremental"])
def test_no_other_thread_runs_during_a_long_engine_call(counter, long_calls_pdf, prepare):
    call = prepare(long_calls_pdf)
    counted = counter.counted_during(call)
    assert counted == 0, f"another thread counted {counted} times during the call"
