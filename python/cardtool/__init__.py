"""Drive serial card reader/writer units from Python, on cardtool's own engine.

    import cardtool
    with cardtool.open("/dev/ttyUSB0", line="9600,e,7,1", bcc=1) as unit:
        r = unit.command("Read")
        if r.outcome is cardtool.Outcome.OK:
            print(r.response_code, r.meaning, r.tracks)

A device is a serial device path, "sim" (a simulated unit in this process),
"replay:TRACE.jsonl" (a recorded session played back) or any other line that
cardtool run opens. Each unit runs its engine on a thread of its own; a call
blocks the calling thread without holding the GIL, so several units can be
driven from several threads at once. What the unit answers is a Result,
never an exception; errors of the caller (an unknown command, a bad
parameter, bad line settings) raise ValueError, a unit that did not open, was
closed or was lost raises PortError. Ctrl+C ends the exchange under way.
"""

import atexit
import collections
import threading
import weakref

from cardtool._cardtool import Block, Direction, Outcome, PortError, Result, command_names
from cardtool import _cardtool

__all__ = ["open", "Unit", "Result", "Block", "Outcome", "Direction", "PortError", "CallbackError",
           "command_names"]
__version__ = "1.0.0"

# Results a unit keeps for the pytest plugin's report on a failure.
_RECENT_RESULTS = 8


class CallbackError(Exception):
    """The on_data callback raised; the exception it raised is the cause."""


class Unit:
    """A unit opened with cardtool.open(); a context manager that closes it."""

    def __init__(self, core):
        self._core = core
        self._callback = None
        self._callback_thread = None
        self._callback_error = None
        self._lock = threading.Lock()
        #: The latest results of this unit, newest last (the pytest plugin reports them).
        self.recent = collections.deque(maxlen=_RECENT_RESULTS)
        _open_units.add(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        state = "closed" if self.closed else "open"
        return f"<cardtool.Unit {self.device!r} {self.line} bcc={self.bcc} {state}>"

    @property
    def device(self):
        """The device as it was opened ("sim", "/dev/ttyUSB0", ...)."""
        return self._core.device

    @property
    def line(self):
        """The line settings, "9600,e,7,1"."""
        return self._core.line

    @property
    def bcc(self):
        """The BCC mode, 1 or 2."""
        return self._core.bcc

    @property
    def simulated(self):
        """True for a simulated unit ("sim"), which simulate() drives."""
        return self._core.simulated

    @property
    def closed(self):
        """True once close() was called (or the unit could not go on)."""
        return self._core.closed

    def command(self, name, param=None, tracks=None):
        """Send one command of the command list and wait for its end.

        name is a name a sequence file takes ("Read", "Write", "Status Check");
        param is the parameter of a command that takes one (str or bytes);
        tracks the one to three tracks of a Write (str or bytes each).
        Returns a Result; raises ValueError for a name or value the tool does
        not take, PortError when the unit is closed or lost, and CallbackError
        when an on_data callback raised since the last call.
        """
        self._raise_callback_error()
        result = self._core.command(name, param, None if tracks is None else list(tracks))
        self.recent.append(result)
        return result

    def raw(self, block):
        """Send a block exactly as given (as Send Raw Block) and gather what the
        unit answers until the line is quiet; returns a Result."""
        self._raise_callback_error()
        result = self._core.raw(block)
        self.recent.append(result)
        return result

    def simulate(self, line):
        """A control line of cardunit-sim for a unit opened as "sim":
        "insert", "remove", "fault enq nak 2", "fault clear", "hangup",
        "reconnect", "bcc 2", "cr on", "delay 50", "status". Returns the
        simulated unit's answer; raises ValueError for a line it refuses."""
        return self._core.simulate(line)

    def trace(self, path, overwrite=False):
        """Write every block and verdict from now on to path, in the lossless
        JSON Lines trace of cardtool --trace; None ends the trace. An existing
        file is refused unless overwrite."""
        self._core.trace(None if path is None else str(path), overwrite)

    def on_data(self, callback):
        """Call callback(result) for each data frame the unit announces on its
        own (a card inserted, say), on a thread of this unit's; None stops.
        An exception from the callback does not stop the unit: the next call
        on the unit raises CallbackError with it as the cause."""
        with self._lock:
            self._callback = callback
            if callback is not None and self._callback_thread is None:
                thread = threading.Thread(target=self._deliver, name=f"cardtool on_data {self.device}",
                                          daemon=True)
                self._callback_thread = thread
                thread.start()

    def close(self):
        """End a call that waits (from another thread too) and close the port."""
        self._core.close()
        with self._lock:
            thread, self._callback_thread = self._callback_thread, None
            self._callback = None
        if thread is not None and thread is not threading.current_thread():
            thread.join()
        _open_units.discard(self)

    def _deliver(self):
        while not self._core.closed:
            result = self._core.next_announcement(0.1)
            with self._lock:
                callback = self._callback
            if callback is None:
                break
            if result is None:
                continue
            self.recent.append(result)
            try:
                callback(result)
            except BaseException as error:  # the engine goes on; the caller hears of it
                with self._lock:
                    if self._callback_error is None:
                        self._callback_error = error
        with self._lock:
            if self._callback_thread is threading.current_thread():
                self._callback_thread = None

    def _raise_callback_error(self):
        with self._lock:
            error, self._callback_error = self._callback_error, None
        if error is not None:
            raise CallbackError(f"the on_data callback raised {type(error).__name__}: {error}") from error


_open_units = weakref.WeakSet()


def open(device, line="9600,e,7,1", bcc=1, faults=""):  # noqa: A001 (the module's verb)
    """Open a unit and return it as a Unit (a context manager).

    device: a serial device path, "sim" for a simulated unit in this
    process, "replay:TRACE.jsonl" for a recorded session played back, or a
    network line that cardtool run opens. line: "baud,parity,data,stop" as
    the Comm menus offer them. bcc: 1 or 2. faults: for "sim", faults armed
    before the first command, as cardunit-sim --fault takes them
    ("enq nak 2; data badbcc"). Raises ValueError for settings the tool does
    not take and PortError, with the window's words, when the device does not open.
    """
    return Unit(_cardtool.Unit(str(device), line, bcc, faults))


@atexit.register
def _close_all():
    # The engines' threads end before the interpreter does.
    for unit in list(_open_units):
        unit.close()
