"""The programs that the tests call on for help: qpdf, localedef, nm, readelf.

They run without the sanitizer runtime that the sanitizer run preloads into
the interpreter, and so into every child it starts: they are not under test,
and an uninstrumented program under LeakSanitizer exits with the sanitizer's
code for leaks of its own (localedef does, and then makes no locale).
"""

from __future__ import annotations

import os
import subprocess
from collections.abc import Mapping, Sequence


def run_tool(args: Sequence[str], *, env: Mapping[str, str] | None = None,
             **kwargs) -> subprocess.CompletedProcess:
    """subprocess.run(args, ...) without LD_PRELOAD in the program's environment."""
    clean = dict(os.environ if env is None else env)
    clean.pop("LD_PRELOAD", None)
    return subprocess.run(list(args), env=clean, **kwargs)
