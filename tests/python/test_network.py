"""The module against a unit over the network, as a rack has it: Debian's
ser2net on 127.0.0.1 in front of cardunit-sim's pty, in raw TCP and in
RFC 2217 mode. The test starts both itself; every wait has its own bound and
says what it waited for."""

import os
import queue
import shutil
import socket
import subprocess
import threading
import time

import pytest

import cardtool

START_BOUND_S = 20      # far longer than a loaded machine needs for a program to come up
REPLY_BOUND_S = 10      # for cardunit-sim's answer to a control line
LOSS_BOUND_S = 20       # for the module to hear that the server went

MODES = ["raw", "rfc2217"]


class CardunitSim:
    """cardunit-sim on a pty of its own, driven by its control lines on standard input."""

    def __init__(self, program, line="9600,e,7,1", *options):
        # Its errors come on the same stream, so that a refused line is an answer too.
        self.process = subprocess.Popen([program, "--quiet", "--line", line, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.device = self._next_line(START_BOUND_S, "cardunit-sim's device path")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def _next_line(self, bound_s, what):
        try:
            return self.lines.get(timeout=bound_s)
        except queue.Empty:
            pytest.fail(f"waited {bound_s} s for {what}")

    def control(self, line):
        """The unit's answer to a control line ("fault enq nak 2", "insert")."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self._next_line(REPLY_BOUND_S, f'cardunit-sim\'s answer to "{line}"')
        assert not answer.startswith("error:"), answer
        return answer

    def quit(self):
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            try:
                self.process.wait(REPLY_BOUND_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                pytest.fail(f"cardunit-sim did not quit within {REPLY_BOUND_S} s")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def takes_connections(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class Ser2Net:
    """Debian's ser2net in front of one device, on a free port of 127.0.0.1,
    with a config of the test's own (its chardelay off, as tests/network's rig has it)."""

    def __init__(self, folder, mode, device, settings="9600e71"):
        self.program = shutil.which("ser2net", path="/usr/sbin:/usr/bin")
        if self.program is None:
            pytest.fail("ser2net is not installed (scripts/install-deps installs it)")
        self.folder, self.mode, self.port = folder, mode, free_port()
        accepter = f"telnet(rfc2217),tcp,127.0.0.1,{self.port}" if mode == "rfc2217" else f"tcp,127.0.0.1,{self.port}"
        self.config = folder / "ser2net.yaml"
        self.config.write_text("%YAML 1.1\n---\n"
                               "connection: &unit\n"
                               f"  accepter: {accepter}\n"
                               f"  connector: serialdev,{device},{settings},local\n"
                               "  options:\n"
                               "    kickolduser: true\n"
                               "    chardelay: false\n")
        self.process = None

    @property
    def device(self):
        return f"{self.mode}://127.0.0.1:{self.port}" if self.mode == "rfc2217" else f"tcp://127.0.0.1:{self.port}"

    def start(self):
        # The server is Debian's, not ours: the sanitizer runtime that a sanitized
        # build preloads into this interpreter must not reach it (ser2net hangs with it).
        server_env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
        self.process = subprocess.Popen([self.program, "-n", "-u", "-c", str(self.config),
                                         "-P", str(self.folder / "ser2net.pid")],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=server_env)
        deadline = time.monotonic() + START_BOUND_S
        while not takes_connections(self.port):
            if self.process.poll() is not None:
                pytest.fail(f"ser2net ended at start: {self.process.stdout.read()}\nits config:\n"
                            f"{self.config.read_text()}")
            if time.monotonic() > deadline:
                self.stop()
                pytest.fail(f"waited {START_BOUND_S} s for ser2net to listen on 127.0.0.1:{self.port}")
            time.sleep(0.02)

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(REPLY_BOUND_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(REPLY_BOUND_S)


@pytest.fixture
def rack(request, tmp_path):
    """Starts cardunit-sim and ser2net in front of it: rack(mode, unit_line, server_settings, *unit_options)."""
    started = []

    def start(mode, unit_line="9600,e,7,1", server_settings="9600e71", *unit_options):
        sim = CardunitSim(request.config.getoption("cardunit_sim"), unit_line, *unit_options)
        started.append(sim)
        server = Ser2Net(tmp_path, mode, sim.device, server_settings)
        started.append(server)
        server.start()
        return sim, server

    yield start
    for part in reversed(started):
        if isinstance(part, Ser2Net):
            part.stop()
        else:
            part.quit()


@pytest.mark.parametrize("mode", MODES)
def test_commands_and_their_data_over_the_server(rack, mode):
    sim, server = rack(mode)
    with cardtool.open(server.device) as unit:
        status = unit.command("Status Check")
        assert (status.outcome, status.response_code) == (cardtool.Outcome.OK, "DA"), (status, status.note)
        tracks = [b"%B4000^NET?", b";4000=2?", b""]
        assert unit.command("Write", tracks=tracks).outcome is cardtool.Outcome.OK
        read = unit.command("Read")
        assert (read.outcome, read.response_code) == (cardtool.Outcome.OK, "DR"), (read, read.note)
        assert read.tracks[:2] == tracks[:2]


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("fault, outcome, attempts", [
    ("enq nak 2", cardtool.Outcome.OK, 3),
    ("enq nak 3", cardtool.Outcome.NAK_OVERFLOW, 3),
    ("data badbcc 1", cardtool.Outcome.OK, 1),
    ("data badbcc 3", cardtool.Outcome.BCC_OVERFLOW, 1),
])
def test_the_units_faults_behind_the_server_are_outcomes(rack, mode, fault, outcome, attempts):
    sim, server = rack(mode)
    with cardtool.open(server.device) as unit:
        sim.control("fault " + fault)
        r = unit.command("Read")
        assert (r.outcome, r.attempts) == (outcome, attempts), (r, r.message_line, r.note)


@pytest.mark.parametrize("mode", MODES)
def test_a_card_the_unit_announces_reaches_on_data(rack, mode):
    sim, server = rack(mode, "9600,e,7,1", "9600e71", "--no-card")
    announced = queue.Queue()
    with cardtool.open(server.device) as unit:
        assert unit.command("Status Check").outcome is cardtool.Outcome.OK
        unit.on_data(announced.put)
        sim.control("insert")
        try:
            result = announced.get(timeout=REPLY_BOUND_S)
        except queue.Empty:
            pytest.fail(f"waited {REPLY_BOUND_S} s for the announced card")
        assert (result.outcome, result.response_code) == (cardtool.Outcome.OK, "DH"), (result, result.note)


@pytest.mark.parametrize("mode", MODES)
def test_the_unit_is_lost_when_the_server_stops(rack, mode):
    sim, server = rack(mode)
    with cardtool.open(server.device) as unit:
        assert unit.command("Status Check").outcome is cardtool.Outcome.OK
        server.stop()
        deadline = time.monotonic() + LOSS_BOUND_S
        with pytest.raises(cardtool.PortError, match="the unit was lost: .*the server closed the connection"):
            # The loss comes as the socket closes: a call under way then ends
            # as LOST, and every call after it is refused.
            while time.monotonic() < deadline:
                r = unit.command("Status Check")
                assert r.outcome in (cardtool.Outcome.LOST, cardtool.Outcome.OK), (r, r.note)
                time.sleep(0.1)
            pytest.fail(f"waited {LOSS_BOUND_S} s for the unit to be lost")


@pytest.mark.parametrize("mode, unit_line, server_settings, outcome", [
    # RFC 2217 sets the pty to the tool's line: the unit at 19200 answers
    # though ser2net opened its device at 9600.
    ("rfc2217", "19200,e,7,1", "9600e71", cardtool.Outcome.OK),
    # Raw TCP keeps the server's settings: the same unit hears noise.
    ("raw", "19200,e,7,1", "9600e71", cardtool.Outcome.NO_RESPONSE),
    ("raw", "19200,e,7,1", "19200e71", cardtool.Outcome.OK),
])
def test_the_line_settings_reach_the_pty_only_through_rfc2217(rack, mode, unit_line, server_settings, outcome):
    sim, server = rack(mode, unit_line, server_settings)
    with cardtool.open(server.device, line="19200,e,7,1") as unit:
        r = unit.command("Status Check")
        assert r.outcome is outcome, (r, r.note)
