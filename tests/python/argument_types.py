"""Argument objects that the tests pass where the module takes numbers."""

from __future__ import annotations

# The first words of pybind11's TypeError for arguments that do not convert.
INCOMPATIBLE = "incompatible function arguments"


class Index:
    """An integer only through __index__."""

    def __init__(self, value: int) -> None:
        self.value = value

    def __index__(self) -> int:
        return self.value

    # Test ids are made from repr: no address, so that two runs name them alike.
    def __repr__(self) -> str:
        return f"Index({self.value})"


class FloatSub(float):
    pass
