"""A production check of a card reader/writer unit, as a pytest suite.

Runs against a simulated unit by default:

    pytest examples/test_card_unit.py
    pytest examples/test_card_unit.py --card-unit /dev/ttyUSB0 --junitxml=report.xml

The card_unit fixture comes from cardtool's pytest plugin; each test runs
once for every --card-unit given. Tests that arm faults need a simulated unit
("sim") and are skipped on a real one.
"""

import threading

import pytest

import cardtool

TRACKS = ["%B4000123412341234^TEST/CARD^2912?", ";4000123412341234=2912101?", ";0123456789?"]


def needs_sim(unit):
    if not unit.simulated:
        pytest.skip("arms faults: needs a simulated unit (--card-unit sim)")


def test_status_check_answers(card_unit):
    r = card_unit.command("Status Check")
    assert r.outcome is cardtool.Outcome.OK, r.message_line
    assert r.attempts == 1


def test_write_then_read_gives_the_tracks_back(card_unit):
    w = card_unit.command("Write", tracks=TRACKS)
    assert w.outcome is cardtool.Outcome.OK, w.message_line
    r = card_unit.command("Read")
    assert r.outcome is cardtool.Outcome.OK, r.message_line
    assert r.response_code == "DR", r.meaning
    assert r.tracks == [t.encode() for t in TRACKS]


def test_every_block_is_explained(card_unit):
    r = card_unit.command("Read")
    sent = [b for b in r.blocks if b.direction is cardtool.Direction.SENT]
    assert sent[0].bytes == b"\x05"  # the ENQ that opens the exchange
    assert all(b.note for b in r.blocks)
    assert r.elapsed > 0


def test_a_refused_enq_is_tried_again(card_unit):
    needs_sim(card_unit)
    card_unit.simulate("fault enq nak 2")
    r = card_unit.command("Read")
    assert r.outcome is cardtool.Outcome.OK
    assert r.attempts == 3


def test_a_unit_that_never_answers_is_a_result_not_an_exception(card_unit):
    needs_sim(card_unit)
    card_unit.simulate("fault enq noanswer 3")
    r = card_unit.command("Status Check")
    assert r.outcome is cardtool.Outcome.NO_RESPONSE
    assert r.response_code is None


def test_a_card_taken_out_is_announced(card_unit):
    needs_sim(card_unit)
    announced = threading.Event()
    frames = []

    def on_data(result):
        frames.append(result)
        announced.set()

    card_unit.on_data(on_data)
    try:
        card_unit.simulate("remove")
        assert announced.wait(5), "no announcement within 5 s of removing the card"
        assert frames[0].response_code == "DH"
    finally:
        card_unit.on_data(None)
        card_unit.simulate("insert")


def test_a_mistyped_command_is_the_callers_error(card_unit):
    with pytest.raises(ValueError, match='did you mean "Read"'):
        card_unit.command("Raed")
