"""The module and cardtool run give the same outcomes for the same commands
and faults: 4 simulated units, each driven from a Python thread of its own,
100 commands each, beside a run of the same steps with --simulate 4."""

import json
import subprocess
import threading

import cardtool

UNITS = 4
COMMANDS = 100
# (command, tracks, fault as "place kind count", or None)
PLAN_CYCLE = [
    ("Status Check", None, None),
    ("Read", None, "enq nak 1"),
    ("Write", ["%B4000^PARITY?", ";4000=1?", ""], None),
    ("Read", None, "enq nak 3"),
    ("Status Check", None, "frame can 1"),
    ("Read", None, "data bad-bcc 1"),
    ("Read", None, "data bad-bcc 3"),
    ("Status Check", None, "enq garbage 1"),
    ("Reset", None, "eot dle 1"),
    ("Read", None, None),
]
NO_ANSWER_EVERY = 25  # costs ResponseWait each: a few of them
RUN_BOUND_S = 600
THREAD_BOUND_S = 600


def plan():
    steps = []
    for i in range(COMMANDS):
        command, tracks, fault = PLAN_CYCLE[i % len(PLAN_CYCLE)]
        if i % NO_ANSWER_EVERY == NO_ANSWER_EVERY - 1:
            fault = "enq no-answer 1"
        steps.append((command, tracks, fault))
    return steps


def sequence_file(path, steps):
    lines = ["name: parity", "line: 9600,e,7,1", "bcc: 1", "on-fail: continue",
             "units:"] + [f"  - {{name: u{i + 1}, device: /dev/null}}" for i in range(UNITS)] + ["steps:"]
    for command, tracks, fault in steps:
        lines.append(f"  - command: {command}")
        if tracks is not None:
            lines.append("    data: " + json.dumps(tracks))
        if fault is not None:
            place, kind, count = fault.split()
            lines.append(f"    simulate: {{fault: {kind}, at: {place}, count: {count}}}")
    path.write_text("\n".join(lines) + "\n")


def python_outcomes(steps):
    outcomes = {}

    def drive(index):
        with cardtool.open("sim") as unit:
            seen = []
            for command, tracks, fault in steps:
                if fault is not None:
                    unit.simulate("fault " + fault)
                seen.append(unit.command(command, tracks=tracks).outcome.word)
                unit.simulate("fault clear")
            outcomes[index] = seen

    threads = [threading.Thread(target=drive, args=(i,)) for i in range(UNITS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(THREAD_BOUND_S)
        assert not thread.is_alive(), f"a unit's thread did not finish {COMMANDS} commands in {THREAD_BOUND_S} s"
    return [outcomes[i] for i in range(UNITS)]


def runner_outcomes(cardtool_program, sequence, report):
    subprocess.run([cardtool_program, "run", "--simulate", str(UNITS), "--json", str(report), str(sequence)],
                   timeout=RUN_BOUND_S, stdout=subprocess.DEVNULL, check=False)
    units = json.loads(report.read_text())["units"]
    return [[step["outcome"] for step in unit["steps"]] for unit in units]


def test_four_units_in_four_threads_give_the_runners_outcomes(tmp_path, pytestconfig):
    steps = plan()
    sequence_file(tmp_path / "parity.yaml", steps)
    from_runner = {}
    runner = threading.Thread(target=lambda: from_runner.update(
        outcomes=runner_outcomes(pytestconfig.getoption("cardtool"), tmp_path / "parity.yaml",
                                 tmp_path / "report.json")))
    runner.start()
    from_python = python_outcomes(steps)
    runner.join(RUN_BOUND_S)
    assert not runner.is_alive(), f"cardtool run did not end within {RUN_BOUND_S} s"
    assert len(from_runner["outcomes"]) == UNITS and all(len(o) == COMMANDS for o in from_runner["outcomes"])
    assert from_python == from_runner["outcomes"]
    # The faults made a difference: not every outcome is ok.
    assert {"ok", "nak-overflow", "bcc-overflow", "can", "no-response"} <= set(from_python[0])
