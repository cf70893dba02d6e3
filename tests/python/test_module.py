"""The cardtool module against simulated units in this process: typed
results, the caller's errors, and the unit's thread under calls that wait,
close, lose the unit or are interrupted."""

import json
import os
import signal
import threading

import pytest

import cardtool

# Bounds of the waits below: each fails at once saying what it waited for.
CALL_BOUND_S = 10


@pytest.fixture
def sim():
    with cardtool.open("sim") as unit:
        yield unit


@pytest.mark.parametrize("kwargs, words", [
    (dict(line="9600,x,7,1"), 'line "9600,x,7,1": the parity is n, o or e, not "x"'),
    (dict(line="9600,e,7"), "four values are needed"),
    (dict(line="300,e,7,1"), "the baud rate is one of"),
    (dict(bcc=3), 'bcc must be 1 (one byte) or 2 (two hex digits and CR), not "3"'),
    (dict(faults="enq explode"), '"enq explode": unknown fault "explode"'),
])
def test_settings_the_tool_refuses_raise_value_error_with_its_words(kwargs, words):
    with pytest.raises(ValueError) as raised:
        cardtool.open("sim", **kwargs)
    assert words in str(raised.value)


@pytest.mark.parametrize("name, kwargs, words", [
    ("Raed", {}, 'unknown command "Raed"; did you mean "Read"?'),
    ("Read", dict(param="1"), "Read takes no parameter"),
    ("Write", dict(param="1"), "Write takes write data (tracks=[...]), not a parameter"),
    ("Read", dict(tracks=["x"]), "Read takes no write data"),
    ("Write", dict(tracks=[]), "tracks holds one to three tracks, not 0"),
    ("Write", dict(tracks=["a", "b", "c", "d"]), "tracks holds one to three tracks, not 4"),
    ("Write", dict(tracks=["\u20ac"]), "has no 8-bit code"),
])
def test_the_callers_mistakes_raise_value_error_and_send_nothing(sim, name, kwargs, words):
    with pytest.raises(ValueError) as raised:
        sim.command(name, **kwargs)
    assert words in str(raised.value)
    assert list(sim.recent) == []


def test_a_device_that_does_not_open_raises_port_error_with_the_windows_words(tmp_path):
    missing = tmp_path / "ttyUSB9"
    with pytest.raises(cardtool.PortError) as raised:
        cardtool.open(str(missing))
    assert f"Cannot open {missing}: No such file or directory" in str(raised.value)


def test_a_device_in_use_raises_port_error_saying_so():
    leader, follower = os.openpty()
    try:
        with cardtool.open(os.ttyname(follower)) as holder:
            with pytest.raises(cardtool.PortError) as raised:
                cardtool.open(os.ttyname(follower))
            assert "is in use by another program" in str(raised.value)
            assert not holder.closed
    finally:
        os.close(leader)
        os.close(follower)


def test_read_is_a_typed_result(sim):
    r = sim.command("Read")
    assert r.outcome is cardtool.Outcome.OK and r.ok
    assert r.response_code == "DR" and r.meaning == "Read response"
    assert isinstance(r.data, bytes) and r.data.split(b"\x1f") == r.tracks
    assert r.tracks[0].startswith(b"%B4000")
    assert r.attempts == 1 and 0 < r.elapsed < CALL_BOUND_S
    directions = [b.direction for b in r.blocks if b.direction is not cardtool.Direction.VERDICT]
    assert directions[:2] == [cardtool.Direction.SENT, cardtool.Direction.RECEIVED]
    assert r.blocks[0].bytes == b"\x05" and "attempt 1 of 3" in r.blocks[0].note
    assert [b.time for b in r.blocks] == sorted(b.time for b in r.blocks)


@pytest.mark.parametrize("fault, outcome, attempts", [
    ("enq nak 2", cardtool.Outcome.OK, 3),
    ("enq nak 3", cardtool.Outcome.NAK_OVERFLOW, 3),
    ("frame can", cardtool.Outcome.CAN, 1),
    ("enq noanswer", cardtool.Outcome.NO_RESPONSE, 1),
    ("data badbcc 3", cardtool.Outcome.BCC_OVERFLOW, 1),
])
def test_the_units_faults_are_outcomes_never_exceptions(sim, fault, outcome, attempts):
    sim.simulate("fault " + fault)
    r = sim.command("Read")
    assert (r.outcome, r.attempts) == (outcome, attempts), (r, r.message_line, r.note)
    assert r.ok == (outcome is cardtool.Outcome.OK)


def test_faults_given_at_open_strike_the_first_command():
    with cardtool.open("sim", faults="enq nak 2") as unit:
        assert unit.command("Status Check").attempts == 3
        assert unit.command("Status Check").attempts == 1


def test_write_then_read_back(sim):
    tracks = [b"%B4000^TEST?", ";4000=1?", ""]
    assert sim.command("Write", tracks=tracks).outcome is cardtool.Outcome.OK
    assert sim.command("Read").tracks[:2] == [b"%B4000^TEST?", b";4000=1?"]


def test_a_raw_block_goes_out_as_it_is(sim):
    r = sim.raw(b"\x05")
    assert r.outcome is cardtool.Outcome.OK
    assert [(b.direction, b.bytes) for b in r.blocks if b.direction is not cardtool.Direction.VERDICT] == [
        (cardtool.Direction.SENT, b"\x05"), (cardtool.Direction.RECEIVED, b"\x06")]


def test_simulate_takes_the_control_lines_of_cardunit_sim(sim):
    assert "card inside" in sim.simulate("status")
    with pytest.raises(ValueError):
        sim.simulate("explode")


def test_a_unit_lost_mid_call_gives_lost_then_port_error(sim):
    sim.simulate("fault frame hangup")
    r = sim.command("Read")
    assert r.outcome is cardtool.Outcome.LOST, (r, r.note)
    with pytest.raises(cardtool.PortError, match="the unit was lost") as refused:
        sim.command("Read")
    # The device and its cause, once: as the runner says it, without a second "Lost".
    assert "Lost " not in str(refused.value), str(refused.value)


def test_a_closed_unit_raises_port_error(sim):
    sim.close()
    with pytest.raises(cardtool.PortError, match="Comm port closed"):
        sim.command("Read")
    sim.close()  # again: nothing


def verdict_notes(path):
    return [json.loads(line).get("note", "") for line in path.read_text().splitlines()[1:]]


def test_closing_from_another_thread_ends_a_waiting_call(sim, tmp_path):
    # The unit never answers: the call would wait ResponseWait for nothing.
    sim.simulate("fault enq noanswer")
    sim.trace(tmp_path / "closed.jsonl")
    closer = threading.Timer(0.2, sim.close)
    closer.start()
    with pytest.raises(cardtool.PortError):
        sim.command("Read")
    closer.join(CALL_BOUND_S)
    notes = verdict_notes(tmp_path / "closed.jsonl")
    assert any("Port closed" in note for note in notes), notes
    assert not any("no answer" in note for note in notes), notes


def test_ctrl_c_ends_the_exchange_and_the_unit_goes_on(sim, tmp_path):
    sim.simulate("fault enq noanswer")
    sim.trace(tmp_path / "interrupted.jsonl")
    assert threading.current_thread() is threading.main_thread()
    interrupter = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    interrupter.start()
    with pytest.raises(KeyboardInterrupt):
        sim.command("Read")
    interrupter.join(CALL_BOUND_S)
    assert sim.command("Status Check").outcome is cardtool.Outcome.OK
    notes = verdict_notes(tmp_path / "interrupted.jsonl")
    assert any("Interrupted" in note for note in notes), notes
    assert not any("no answer" in note for note in notes), notes


def test_a_callback_that_raises_is_reported_on_the_next_call_and_the_engine_goes_on(sim):
    seen = threading.Event()

    def callback(result):
        seen.set()
        raise RuntimeError("the callback's own fault")

    sim.on_data(callback)
    sim.simulate("remove")
    assert seen.wait(CALL_BOUND_S), "no announcement of the removed card"
    with pytest.raises(cardtool.CallbackError) as raised:
        sim.command("Status Check")
    assert isinstance(raised.value.__cause__, RuntimeError)
    assert sim.command("Status Check").outcome is cardtool.Outcome.OK


def test_trace_is_the_lossless_trace_of_the_tool(sim, tmp_path):
    path = tmp_path / "unit.jsonl"
    sim.trace(path)
    r = sim.command("Read")
    sim.trace(None)
    lines = [json.loads(line) for line in path.read_text().splitlines()]
    assert "format" in lines[0]
    assert len(lines) - 1 == len(r.blocks), (len(lines), len(r.blocks))
    with pytest.raises(ValueError, match=str(path)):
        sim.trace(path)  # an existing file is refused
    sim.trace(path, overwrite=True)


def test_several_units_from_several_threads_at_once():
    units = [cardtool.open("sim") for _ in range(3)]
    outcomes = {}

    def drive(index, unit):
        outcomes[index] = [unit.command("Status Check").outcome for _ in range(3)]

    threads = [threading.Thread(target=drive, args=(i, u)) for i, u in enumerate(units)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(CALL_BOUND_S * 3)
        assert not t.is_alive(), "a unit's thread did not finish its commands"
    for u in units:
        u.close()
    assert outcomes == {i: [cardtool.Outcome.OK] * 3 for i in range(3)}


def test_help_reads_well():
    assert "Drive serial card reader/writer units" in cardtool.__doc__
    assert "Read" in cardtool.command_names() and "Status Check" in cardtool.command_names()
    assert cardtool.Outcome.NO_RESPONSE.word == "no-response"
    assert cardtool.Unit.command.__doc__ and cardtool.open.__doc__
