"""Drive serial card reader/writer units from Python, on cardtool's own engine."""

import enum
import os
from collections import deque
from typing import Callable, Iterable, List, Optional, Union

__version__: str

class PortError(Exception):
    """A unit that cannot be used: it did not open, it was closed, or it was lost."""

class CallbackError(Exception):
    """The on_data callback raised; the exception it raised is the cause."""

class Outcome(enum.Enum):
    """How a call ended, as cardtool run judges a step."""
    OK: int
    NO_RESPONSE: int
    NAK_OVERFLOW: int
    NAK: int
    CAN: int
    DLE: int
    BCC_OVERFLOW: int
    UNEXPECTED: int
    SEND_ERROR: int
    CANNOT_SEND: int
    LOST: int
    TIMEOUT: int
    @property
    def word(self) -> str:
        """The outcome as a sequence file writes it ("no-response")."""

class Direction(enum.Enum):
    """Which way a block went, or a verdict of the engine."""
    SENT: int
    RECEIVED: int
    VERDICT: int
    STEP: int

class Block:
    """One block of a call, or a verdict, as the trace keeps it."""
    @property
    def time(self) -> float:
        """Seconds on the unit's monotonic clock."""
    @property
    def direction(self) -> Direction: ...
    @property
    def bytes(self) -> bytes:
        """The whole block."""
    @property
    def note(self) -> str:
        """What the block means, as the monitor's Explain shows it."""

class Result:
    """What became of one call: outcome, data frame, attempts, blocks."""
    @property
    def outcome(self) -> Outcome: ...
    @property
    def ok(self) -> bool:
        """outcome is Outcome.OK."""
    @property
    def response_code(self) -> Optional[str]:
        """The data frame's two-character response code ("DR"), or None."""
    @property
    def meaning(self) -> str:
        """What the response code means ("Read response"); empty without one."""
    @property
    def data(self) -> bytes:
        """The data frame's data after its code."""
    @property
    def tracks(self) -> List[bytes]:
        """The data split at the separator: the tracks of a Read."""
    @property
    def attempts(self) -> int:
        """Attempts of the command transaction."""
    @property
    def elapsed(self) -> float:
        """Seconds the call took."""
    @property
    def message_line(self) -> str:
        """The window's message line as the call left it."""
    @property
    def note(self) -> str:
        """What was seen beyond the message line."""
    @property
    def boxes(self) -> List[str]:
        """The message boxes the call raised."""
    @property
    def blocks(self) -> List[Block]:
        """Every block and verdict of the call, in order."""

Text = Union[str, bytes]

class Unit:
    """A unit opened with cardtool.open(); a context manager that closes it."""
    recent: deque[Result]
    def __enter__(self) -> "Unit": ...
    def __exit__(self, *exc: object) -> bool: ...
    @property
    def device(self) -> str: ...
    @property
    def line(self) -> str: ...
    @property
    def bcc(self) -> int: ...
    @property
    def simulated(self) -> bool: ...
    @property
    def closed(self) -> bool: ...
    def command(self, name: str, param: Optional[Text] = None,
                tracks: Optional[Iterable[Text]] = None) -> Result:
        """Send one command of the command list ("Read", "Write", "Status Check") and wait for its end."""
    def raw(self, block: Text) -> Result:
        """Send a block exactly as given and gather what the unit answers until the line is quiet."""
    def simulate(self, line: str) -> str:
        """A control line of cardunit-sim for a unit opened as "sim" ("insert", "fault enq nak 2")."""
    def trace(self, path: Optional[Union[str, "os.PathLike[str]"]], overwrite: bool = False) -> None:
        """Write every block and verdict from now on to path (JSON Lines); None ends the trace."""
    def on_data(self, callback: Optional[Callable[[Result], object]]) -> None:
        """Call callback(result) for each data frame the unit announces on its own; None stops."""
    def close(self) -> None:
        """End a call that waits (from another thread too) and close the port."""

def open(device: Union[str, "os.PathLike[str]"], line: str = "9600,e,7,1", bcc: int = 1,
         faults: str = "") -> Unit:
    """Open a unit: a device path, "sim", "replay:TRACE.jsonl" or a network line."""

def command_names() -> List[str]:
    """The names that Unit.command() takes, in the order of the command list."""
