#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/) from the
protocol's worked examples: the frames of a few commands, the unit's answers
and data frames, and the roads of a command, of a read with its data, and of a
card event. Run it again after changing an input format; commit the result."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
STX, ETX, ACK, NAK, CAN, DLE, ENQ, EOT, CR = b"\x02", b"\x03", b"\x06", b"\x15", b"\x18", b"\x10", b"\x05", b"\x04", b"\r"


def xor(data):
    value = 0
    for b in data:
        value ^= b
    return value


def frame(text, bcc_mode=1):
    """STX, text, ETX and the BCC over text and ETX."""
    check = xor(text + ETX)
    field = bytes([check]) if bcc_mode == 1 else b"%02X\r" % check
    return STX + text + ETX + field


def text(data):
    return bytes([len(data)]) + data


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ReplaceText: search, replacement, text.
write("fuzz_replacetext", "crlf", text(b"\r\n") + text(b"\x1f") + b"First data\r\nSecond data\r\n")
write("fuzz_replacetext", "nul", text(b"\x00") + text(b"\x01") + b"A\x00B\x00")
write("fuzz_replacetext", "absent", text(b"\r\n") + text(b"\x1f") + b"First data")
write("fuzz_replacetext", "empty", text(b"\r\n") + text(b"\x1f"))

# ConvertCode: 0 HEX, 1 ASCII, 2 a mode text of its own; then the text.
write("fuzz_convertcode", "hexframe", b"\x00" + frame(b"CRC"))
write("fuzz_convertcode", "hexcodes", b"\x00\xff\x0a\x00")
write("fuzz_convertcode", "asciicrlf", b"\x01ABC\r\n")
write("fuzz_convertcode", "asciinul", b"\x01A\x00B\x00\r")
write("fuzz_convertcode", "smallhex", b"\x02" + text(b"hex") + frame(b"CRC"))
write("fuzz_convertcode", "asciiblank", b"\x02" + text(b"ASCII ") + b"ABC")

# CheckBCC: options (bit 0 UseSTX, bit 1 BCCStart 2, bits 2-3 ETXMode, bits 4-5
# BCCMode), a corruption byte, then the text.
DEFAULTS1 = 0x01 | 0x02 | 0x04 | 0x10
DEFAULTS2 = 0x01 | 0x02 | 0x04 | 0x20
# ParseFrame: options (bit 0 BCC mode 2, bit 1 CR LF as the end, bit 2 BCC from
# STX on; the rest picks a received block's framing), then the text.
write("fuzz_frameparser", "read", b"\x00" + b"DR" + b"track 1\x1ftrack 2\x1ftrack 3")
write("fuzz_frameparser", "readhex", b"\x01" + b"DR" + b"track 1\x1ftrack 2")
write("fuzz_frameparser", "empty", b"\x00")
write("fuzz_frameparser", "onechar", b"\x03" + b"D")
write("fuzz_frameparser", "stxinside", b"\x04" + b"DR\x02" + b"x\x03")
write("fuzz_frameparser", "frame", b"\x40" + frame(b"DR1234"))
write("fuzz_frameparser", "framehex", b"\x81" + frame(b"DE00FF", 2))
write("fuzz_frameparser", "ackenq", b"\x48" + ACK + CR + ENQ + CR)

write("fuzz_checkbcc", "crc", bytes([DEFAULTS1, 0]) + b"CRC")
write("fuzz_checkbcc", "crcframe", bytes([DEFAULTS1, 0]) + frame(b"CRC"))
write("fuzz_checkbcc", "crcbad", bytes([DEFAULTS1, 0]) + STX + b"CRC" + ETX + b"P")
write("fuzz_checkbcc", "crchex", bytes([DEFAULTS2, 3]) + frame(b"CRC", 2))
write("fuzz_checkbcc", "crchexnocr", bytes([DEFAULTS2, 3]) + frame(b"CRC", 2)[:-1])
write("fuzz_checkbcc", "rs", bytes([DEFAULTS2, 5]) + b"RS")
write("fuzz_checkbcc", "cemf", bytes([DEFAULTS2, 7]) + b"CEMF")
write("fuzz_checkbcc", "smallhexdigit", bytes([DEFAULTS2, 0]) + STX + b"DR" + ETX + b"5a\r")
write("fuzz_checkbcc", "empty", bytes([DEFAULTS1, 0]))
write("fuzz_checkbcc", "stxnul", bytes([DEFAULTS1, 0]) + STX + b"\x00")
write("fuzz_checkbcc", "nobcc", bytes([0x01 | 0x02 | 0x04, 0]) + b"anything")

# MakeCommand: an even first byte picks catalogue entry number (next byte) with
# blanks around it (first byte >> 1), an odd one takes an entry text of its own;
# then the parameter box and the write-data box (even length: Latin-1).
def box(data):
    if len(data) % 2:
        data += b" "
    return text(data)


def utf16(chars):
    return bytes([len(chars)]) + chars.encode("utf-16-be")


INITIAL_WRITE_DATA = b"First data\r\nSecond data\r\nThird data\r\n"
write("fuzz_makecommand", "read", b"\x00\x01" + box(b"Prameter") + box(INITIAL_WRITE_DATA))
write("fuzz_makecommand", "write", b"\x00\x02" + box(b"Prameter") + box(INITIAL_WRITE_DATA))
write("fuzz_makecommand", "writeemptylines", b"\x00\x1c" + box(b"") + text(b"one\r\n\r\ntwo\r\n\r\n\r\n"))
write("fuzz_makecommand", "eepromread", b"\x0a\x20" + text(b" 12 ") + box(b""))
write("fuzz_makecommand", "holdingempty", b"\x00\x10" + box(b"") + box(b""))
write("fuzz_makecommand", "eepromwritewide", b"\x00\x22" + utf16("0A,\u20ac") + box(b""))
write("fuzz_makecommand", "smallletters", b"\x01" + text(b"read") + box(b"") + box(b""))
write("fuzz_makecommand", "blanksandhint", b"\x01" + text(b"  Eject Front   (x)") + box(b"") + box(b""))
write("fuzz_makecommand", "header", b"\x00\x00" + box(b"") + box(b""))

# The receive path: flags (bit 0 a command transaction from the start, bit 1
# BCC mode 2, bit 2 no STX, bit 3 operator presses, bit 4 a small monitor), a
# catalogue entry number,
# then pieces: gap (8 ms steps), length, bytes; length 0 is a press.
def piece(gap, data):
    return bytes([gap, len(data)]) + data


STEP = 13  # 104 ms: after the host has gathered the previous answer and sent its block
READ, RESET = 1, 4
track = b"%B4000123412341234^SAMPLE/CARD^2912?"
good = frame(b"DR" + track)
bad = good[:-1] + bytes([good[-1] ^ 0x55])
card = frame(b"DH")

write("fuzz_receivepath", "command", bytes([1, RESET]) + piece(1, ACK) + piece(STEP, ACK) + piece(STEP, ACK))
write("fuzz_receivepath", "read", bytes([1, READ]) + piece(1, ACK) + piece(STEP, ACK) + piece(STEP, ACK + ENQ)
      + piece(STEP, good) + piece(STEP, EOT))
write("fuzz_receivepath", "readhex", bytes([3, READ]) + piece(1, ACK) + piece(STEP, ACK) + piece(STEP, ACK + CR + ENQ + CR)
      + piece(STEP, frame(b"DR" + track, 2)) + piece(STEP, EOT))
write("fuzz_receivepath", "badthengood", bytes([1, READ]) + piece(1, ACK) + piece(STEP, ACK) + piece(STEP, ACK + ENQ)
      + piece(STEP, bad) + piece(STEP, good) + piece(STEP, EOT))
write("fuzz_receivepath", "threebad", bytes([1, READ]) + piece(1, ACK) + piece(STEP, ACK) + piece(STEP, ACK + ENQ)
      + piece(STEP, bad) + piece(STEP, bad) + piece(STEP, bad))
write("fuzz_receivepath", "nakoverflow", bytes([1, RESET]) + piece(1, NAK) + piece(STEP, NAK) + piece(STEP, NAK))
write("fuzz_receivepath", "nakframe", bytes([1, RESET]) + piece(1, ACK) + piece(STEP, NAK) + piece(STEP, ACK)
      + piece(STEP, ACK) + piece(STEP, ACK))
write("fuzz_receivepath", "noresponse", bytes([1, RESET]))
write("fuzz_receivepath", "canframe", bytes([1, RESET]) + piece(1, ACK) + piece(STEP, CAN + CR))
write("fuzz_receivepath", "dle", bytes([1, RESET]) + piece(1, DLE))
write("fuzz_receivepath", "cardevent", bytes([0, 0]) + piece(1, ENQ) + piece(STEP, card) + piece(STEP, EOT))
write("fuzz_receivepath", "split", bytes([0, 0]) + piece(1, ENQ) + piece(STEP, card[:2]) + piece(5, card[2:])
      + piece(STEP, EOT))
write("fuzz_receivepath", "splitlate", bytes([0, 0]) + piece(1, ENQ) + piece(STEP, card[:2]) + piece(12, card[2:])
      + piece(STEP, EOT))
write("fuzz_receivepath", "enqframecan", bytes([0, 0]) + piece(1, ENQ) + piece(STEP, card) + piece(STEP, CAN)
      + piece(STEP, ENQ) + piece(STEP, EOT))
write("fuzz_receivepath", "lonedle", bytes([0, 0]) + piece(1, DLE))
write("fuzz_receivepath", "doublepress", bytes([9, RESET]) + piece(1, ACK) + bytes([2, 0]) + piece(11, ACK)
      + piece(STEP, ACK))
write("fuzz_receivepath", "pressduringcard", bytes([8, RESET]) + piece(1, ENQ) + bytes([3, 0]) + piece(1, ACK)
      + piece(STEP, ACK) + piece(STEP, ACK))
write("fuzz_receivepath", "smallmonitor", bytes([17, READ]) + piece(1, ACK) + piece(STEP, ACK) + piece(STEP, ACK + ENQ)
      + piece(STEP, good) + piece(STEP, EOT))

# ReplayPeer: options, a count of records and the records (kind, time step,
# bytes), then the host's turns (a turn byte: 0/1 a block, 2 time passes,
# 3 the line is lost; its high bits the time that passes before it).
def rec(kind, step, data=b""):
    return bytes([kind, step]) + (text(data) if kind % 6 in (0, 1, 2, 3) or (kind % 6 == 4 and not kind & 0x80) else b"")


def host(block, wait=1):
    return bytes([wait << 3]) + text(block)


def wake(wait=1):
    return bytes([(wait << 3) | 2 | 4])


status = frame(b"AP")
session = (rec(0, 0, ENQ) + rec(2, 90, ACK) + rec(0, 10, status) + rec(2, 100, ACK) + rec(0, 10, EOT)
           + rec(2, 90, ACK + ENQ) + rec(0, 1, ACK) + rec(2, 120, frame(b"DAS22HC000")) + rec(0, 1, ACK)
           + rec(2, 90, EOT) + rec(0, 1, ACK))
turns = host(ENQ) + host(status) + host(EOT) + host(ACK) + host(ACK) + host(ACK)
write("fuzz_replaypeer", "inorder", bytes([0, 11]) + session + turns)
write("fuzz_replaypeer", "bycommand", bytes([8, 11]) + session + turns + host(status) + host(EOT))
write("fuzz_replaypeer", "nak", bytes([2, 11]) + session + host(ACK) + host(ENQ))
own = b"".join(rec(2, 100, bytes([0x30 + i % 10]) + CR) for i in range(60))
write("fuzz_replaypeer", "unitblocks", bytes([0, 63]) + rec(0, 0, ENQ) + rec(2, 90, ACK) + rec(0, 10, status)
      + own + host(ENQ) + host(status) + wake() * 60)
write("fuzz_replaypeer", "lost", bytes([0, 4]) + rec(0, 0, ENQ) + rec(0x84, 50) + rec(0, 200, ENQ) + rec(2, 90, ACK)
      + host(ENQ) + bytes([3]) + host(ENQ))
write("fuzz_replaypeer", "hugegap", bytes([0, 5]) + rec(0, 0, ENQ) + rec(2, 90, ACK) + rec(0, 10, status)
      + bytes([2, 255]) + (1 << 44).to_bytes(8, "big") + text(ACK) + bytes([2, 255]) + (1 << 60).to_bytes(8, "big")
      + text(ENQ) + host(ENQ) + host(status) + wake() + wake())

# UnitProtocol: configuration (BCC mode, CR, card inside, delay), a fault
# script up to NUL, then the host's turns (0-2 a block, 3 time passes, 4 a
# card change, 5 the line is lost).
def unit_turns(*blocks):
    return b"".join(bytes([8 << 3]) + text(b) for b in blocks)


read_road = unit_turns(ENQ, frame(b"CRC"), EOT, ACK, ACK)
write("fuzz_unitprotocol", "read", bytes([4]) + b"\0" + read_road)
write("fuzz_unitprotocol", "readfaults", bytes([4]) + b"data badbcc 2; eot nak\0" + read_road + unit_turns(NAK, ACK))
write("fuzz_unitprotocol", "mode2cr", bytes([1 | 2 | 4]) + b"data lowerhex\0"
      + unit_turns(ENQ, frame(b"CRC", 2), EOT + CR, ACK + CR, ACK + CR))
write("fuzz_unitprotocol", "announce", bytes([0]) + b"\0" + bytes([4 | 8]) + bytes([3 | 8 | (250 << 3 & 0xF0)])
      + unit_turns(ACK) + bytes([3]) + unit_turns(ACK, ACK))
write("fuzz_unitprotocol", "split", bytes([4]) + b"data split gap 120\0" + read_road)

# UnitControl: a fault script up to NUL, then control lines.
write("fuzz_unitcontrol", "lines", b"enq nak 2; data badbcc\0insert\nremove\nstatus\nfault data split gap 120\n"
      b"fault clear\nbcc 2\ncr on\ndelay 20\nhangup\nreconnect\ntranscript\nhelp\n# note\nquit\n")
write("fuzz_unitcontrol", "bad", b"enq nak 0; frame badbcc;;\0fault eot split\ndelay +5\nbcc 3\nnothing\n")

# Trace comparison: a tolerance byte, trace A, NUL, trace B.
HEADER = b'{"format":"cardtool-trace","version":1,"line":"9600,e,7,1","bcc":1}\n'
trace_a = (HEADER + b'{"time":0,"direction":"sent","bytes":"05"}\n{"time":90,"direction":"received","bytes":"06"}\n'
           b'{"time":100,"direction":"verdict","bytes":"","step":"start","title":"1 Reset","ordinal":1}\n')
trace_b = HEADER + b'{"time":0,"direction":"sent","bytes":"05"}\n{"time":95,"direction":"sent","bytes":"06"}\n'
write("fuzz_tracecompare", "same", bytes([0]) + trace_a + b"\0" + trace_a)
write("fuzz_tracecompare", "turned", bytes([3]) + trace_a + b"\0" + trace_b)
write("fuzz_tracecompare", "shorter", bytes([255]) + trace_a + b"\0" + HEADER)

# The settings file, as ~/.config/cardtool/cardtool.conf holds it.
write("fuzz_settings", "typical", b"[devices]\ncomm1=/dev/ttyUSB0\ncomm3=/dev/serial/by-id/usb-FTDI-if00-port0\n"
      b"\n[monitor]\nmaximumLines=100000\n\n[view]\nexplain=true\ntimestamps=false\n")
write("fuzz_settings", "hostile", b"[devices]\ncomm1=\"\\x1b]0;pwned\\x7\"\ncomm2=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x12)\n"
      b"comm4=a\\nb\n[monitor]\nmaximumLines=9223372036854775807\n[view]\ntimestamps=@ByteArray(\\x1b[2J)\n")
write("fuzz_settings", "negative", b"[monitor]\nmaximumLines=-5\n[devices]\ncomm0=/dev/x\ncomm5=/dev/y\n")
