"""The pytest plugin, run as a user runs it: pytest in a process of its own
that finds the plugin by its pytest11 entry point."""

import xml.etree.ElementTree as ElementTree

pytest_plugins = ["pytester"]

SUITE = """
import cardtool

def test_status(card_unit):
    assert card_unit.command("Status Check").outcome is cardtool.Outcome.OK

def test_fails_after_a_read(card_unit):
    card_unit.simulate("fault enq nak 1")
    r = card_unit.command("Read")
    assert r.response_code == "DW"

def test_opened_once(card_unit):
    import os
    with open(os.environ["CARD_UNITS_SEEN"], "a") as seen:
        seen.write(str(id(card_unit)) + "\\n")
"""


def run(pytester, *args):
    pytester.makepyfile(test_suite=SUITE)
    return pytester.runpytest_subprocess("-p", "no:cacheprovider", *args)


def test_the_plugin_is_found_by_its_entry_point(pytester):
    result = pytester.runpytest_subprocess("--help")
    result.stdout.fnmatch_lines(["*--card-unit=DEVICE*", "*--card-scope*", "*--card-trace=DIR*"])


def test_each_test_runs_once_for_every_unit_given(pytester, monkeypatch):
    monkeypatch.setenv("CARD_UNITS_SEEN", str(pytester.path / "seen.txt"))
    result = run(pytester, "-v", "--card-unit", "sim", "--card-unit", "sim")
    result.assert_outcomes(passed=4, failed=2)
    result.stdout.fnmatch_lines(["*test_status?sim0?*PASSED*", "*test_status?sim1?*PASSED*"])


def test_a_failure_shows_the_last_blocks_with_their_notes(pytester):
    result = run(pytester, "-k", "fails_after")
    result.assert_outcomes(failed=1)
    result.stdout.fnmatch_lines([
        "*cardtool: last blocks of sim*",
        "*SD: <05>*<ENQ> attempt 1 of 3*",
        "*RD: <15>*",
        "*last outcome: ok, response DR (Read response), attempts 2*",
    ])


def test_junit_carries_outcome_response_code_and_attempts(pytester):
    run(pytester, "--junitxml", "report.xml")
    cases = ElementTree.parse(pytester.path / "report.xml").getroot().iter("testcase")
    properties = {case.get("name"): {p.get("name"): p.get("value") for p in case.iter("property")} for case in cases}
    assert properties["test_fails_after_a_read[sim]"] == {
        "card_unit": "sim", "card_calls": "1", "card_outcome": "ok", "card_response_code": "DR",
        "card_attempts": "2"}
    assert properties["test_status[sim]"]["card_response_code"] == "DA"


def test_card_trace_keeps_each_tests_trace(pytester):
    run(pytester, "--card-trace", "traces")
    traces = sorted(path.name for path in (pytester.path / "traces").iterdir())
    assert traces == ["test_suite.py_test_fails_after_a_read_sim.jsonl", "test_suite.py_test_opened_once_sim.jsonl",
                      "test_suite.py_test_status_sim.jsonl"]
    status = (pytester.path / "traces" / "test_suite.py_test_status_sim.jsonl").read_text().splitlines()
    assert status[0].startswith('{"format":"cardtool-trace"') and len(status) > 5


def test_the_scope_opens_units_once_per_session_or_per_test(pytester, monkeypatch):
    seen = pytester.path / "seen.txt"
    monkeypatch.setenv("CARD_UNITS_SEEN", str(seen))
    suite = SUITE + "\ndef test_opened_again(card_unit):\n    test_opened_once(card_unit)\n"
    pytester.makepyfile(test_suite=suite)
    pytester.runpytest_subprocess("-p", "no:cacheprovider", "-k", "opened")
    assert len(set(seen.read_text().split())) == 1
    seen.unlink()
    pytester.runpytest_subprocess("-p", "no:cacheprovider", "-k", "opened", "--card-scope", "function")
    assert len(seen.read_text().split()) == 2


MARKED = """
import cardtool
import pytest

@pytest.mark.card_faults("enq nak 2")
def test_marked(card_unit):
    assert card_unit.command("Status Check").attempts == 3

def test_next_without_the_fault(card_unit):
    assert card_unit.command("Status Check").attempts == 1

@pytest.mark.card_faults("enq nak 3; frame can")
def test_marked_and_failing(card_unit):
    assert card_unit.command("Status Check").outcome is cardtool.Outcome.OK

def test_next_after_the_failure(card_unit):
    # "frame can" did not strike in its test: it must not strike here.
    r = card_unit.command("Status Check")
    assert (r.outcome, r.attempts) == (cardtool.Outcome.OK, 1)
"""


def test_the_card_faults_marker_arms_its_faults_for_its_test_alone(pytester):
    pytester.makepyfile(test_marked=MARKED)
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider", "-v")
    # The fault strikes in its test and is gone after it, passed or failed;
    # the test that the fault breaks is reported as a failure, with the unit's blocks.
    result.assert_outcomes(passed=3, failed=1)
    result.stdout.fnmatch_lines([
        "*test_marked?sim? PASSED*",
        "*test_next_without_the_fault?sim? PASSED*",
        "*test_marked_and_failing?sim? FAILED*",
        "*test_next_after_the_failure?sim? PASSED*",
    ])
    result.stdout.fnmatch_lines(["*cardtool: last blocks of sim*", "*last outcome: nak-overflow*attempts 3*"])
