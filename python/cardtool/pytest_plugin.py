"""pytest plugin of cardtool: a card_unit fixture over the units given.

    pytest --card-unit sim --card-unit /dev/ttyUSB0 --card-trace traces/

--card-unit DEVICE   a unit to run each test that takes card_unit against
                     (repeatable; "sim" when none is given)
--card-line LINE     their line settings (9600,e,7,1)
--card-bcc 1|2       their BCC mode
--card-scope SCOPE   "session" (default): each unit opened once for the run;
                     "function": opened for each test anew
--card-trace DIR     each test's trace, DIR/<test>.jsonl

On a failure the report shows the last blocks of the test with their notes;
each test's outcome, response code and attempts go into JUnit XML
(pytest --junitxml) as properties.
"""

import os
import re

import pytest

_BLOCKS_REPORTED = 16


def pytest_addoption(parser):
    group = parser.getgroup("cardtool", "card reader/writer units (cardtool)")
    group.addoption("--card-unit", action="append", dest="card_units", metavar="DEVICE", default=None,
                    help='a unit for the card_unit fixture: a device path, "sim" or "replay:TRACE" '
                         '(repeatable; default: sim)')
    group.addoption("--card-line", dest="card_line", metavar="LINE", default="9600,e,7,1",
                    help="the units' line settings (default: 9600,e,7,1)")
    group.addoption("--card-bcc", dest="card_bcc", type=int, metavar="MODE", default=1,
                    help="the units' BCC mode, 1 or 2 (default: 1)")
    group.addoption("--card-scope", dest="card_scope", choices=("session", "function"), default="session",
                    help="open each unit once for the run (session) or for each test (function)")
    group.addoption("--card-trace", dest="card_trace", metavar="DIR", default=None,
                    help="keep each test's trace as DIR/<test>.jsonl")


def pytest_configure(config):
    config.addinivalue_line("markers", "card_faults(faults): faults armed on a simulated unit for this test")


def pytest_generate_tests(metafunc):
    if "card_unit" in metafunc.fixturenames:
        devices = metafunc.config.getoption("card_units") or ["sim"]
        metafunc.parametrize("_card_unit_open", devices, indirect=True, ids=[_unit_id(d) for d in devices])


def _unit_id(device):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", device).strip("_") or "unit"


def _scope(fixture_name, config):
    return config.getoption("card_scope")


@pytest.fixture(scope=_scope)
def _card_unit_open(request):
    import cardtool

    config = request.config
    unit = cardtool.open(request.param, line=config.getoption("card_line"), bcc=config.getoption("card_bcc"))
    yield unit
    unit.close()


@pytest.fixture
def card_unit(request, _card_unit_open):
    """The unit the test runs against (a cardtool.Unit), one test per --card-unit."""
    unit = _card_unit_open
    unit.recent.clear()
    marker = request.node.get_closest_marker("card_faults")
    if marker is not None and unit.simulated:
        for fault in str(marker.args[0]).split(";"):
            if fault.strip():
                unit.simulate("fault " + fault.strip())
    trace_dir = request.config.getoption("card_trace")
    if trace_dir:
        os.makedirs(trace_dir, exist_ok=True)
        unit.trace(os.path.join(trace_dir, _unit_id(request.node.nodeid) + ".jsonl"), overwrite=True)
    request.node._card_units = getattr(request.node, "_card_units", []) + [unit]
    yield unit
    if trace_dir and not unit.closed:
        unit.trace(None)
    # A fault that did not strike stays with its test.
    if unit.simulated and not unit.closed:
        unit.simulate("fault clear")
    _record(unit, request.node.user_properties)


def _record(unit, properties):
    # What record_property does, without its warning under junit_family
    # xunit2 (pytest's default), whose XML carries the properties all the same.
    results = list(unit.recent)
    properties.append(("card_unit", unit.device))
    properties.append(("card_calls", len(results)))
    if results:
        last = results[-1]
        properties.append(("card_outcome", last.outcome.word))
        properties.append(("card_response_code", last.response_code or ""))
        properties.append(("card_attempts", last.attempts))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    for unit in getattr(item, "_card_units", []):
        lines = []
        blocks = [block for result in unit.recent for block in result.blocks]
        for block in blocks[-_BLOCKS_REPORTED:]:
            lines.append(_block_line(block))
        if unit.recent:
            last = unit.recent[-1]
            lines.append(f"last outcome: {last.outcome.word}"
                         + (f", response {last.response_code} ({last.meaning})" if last.response_code else "")
                         + f", attempts {last.attempts}"
                         + (f"; {last.note}" if last.note else ""))
        report.sections.append((f"cardtool: last blocks of {unit.device}", "\n".join(lines) or "(no blocks)"))


def _block_line(block):
    import cardtool

    arrow = {cardtool.Direction.SENT: "SD:", cardtool.Direction.RECEIVED: "RD:"}.get(block.direction, "  ")
    shown = "".join(chr(b) if 0x20 <= b < 0x7f else f"<{b:02X}>" for b in block.bytes)
    note = block.note.replace("\n", "; ")
    return f"{block.time:10.3f} {arrow} {shown}" + (f"    {note}" if note else "")
