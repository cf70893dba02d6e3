#!/usr/bin/env python3
"""A careful host in Python (standard library only), the peer of the runner's
sequence figure: it runs the same Reads on the same line as cardtool run does
and prints, for each command, when its ENQ went out and when it had gathered
each of the unit's blocks (CLOCK_MONOTONIC, ns), one JSON object a line.

    python_host.py DEVICE READS FRAME_HEX

A block ends after CharWait (80 ms) of quiet. After the ACK to the unit's EOT
the next ENQ waits only until the ACK has left the line (its one character's
time), as the runner does.
"""
import json
import os
import select
import sys
import termios
import time

CHAR_WAIT_NS = 80_000_000
RESPONSE_WAIT_NS = 1_000_000_000
ENQ, ACK, EOT = b"\x05", b"\x06", b"\x04"
CHARACTER_NS = (1 + 7 + 1 + 1) * 1_000_000_000 // 9600  # 9600,e,7,1


def now():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def open_line(device):
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    attrs = termios.tcgetattr(fd)
    attrs[0] = 0                                              # iflag: raw
    attrs[1] = 0                                              # oflag
    attrs[2] = termios.CS7 | termios.PARENB | termios.CREAD | termios.CLOCAL
    attrs[3] = 0                                              # lflag
    attrs[4] = attrs[5] = termios.B9600
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    termios.tcflush(fd, termios.TCIOFLUSH)
    return fd


def send(fd, data):
    while data:
        select.select([], [fd], [])
        data = data[os.write(fd, data):]
    termios.tcdrain(fd)


def gather(fd):
    """The unit's next block: (bytes, time gathered), or (b"", None) after ResponseWait."""
    poll = select.poll()
    poll.register(fd, select.POLLIN)
    if not poll.poll(RESPONSE_WAIT_NS // 1_000_000):
        return b"", None
    block = b""
    last = now()
    while True:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            chunk = b""
        if chunk:
            block += chunk
            last = now()
        remaining = last + CHAR_WAIT_NS - now()
        if remaining <= 0:
            return block, now()
        poll.poll(max(1, (remaining + 999_999) // 1_000_000))


def main():
    device, reads, frame = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
    fd = open_line(device)
    time.sleep(0.1)  # the unit notices its host
    free_at = 0
    for _ in range(reads):
        delay = free_at - now()
        if delay > 0:
            time.sleep(delay / 1e9)
        record = {"enq": now(), "blocks": []}
        send(fd, ENQ)
        for answer_to in (frame, EOT, ACK, ACK, ACK):
            block, at = gather(fd)
            if at is None:
                break
            record["blocks"].append([block.hex(), at])
            sent_at = now()
            send(fd, answer_to)
            if block == EOT:
                free_at = sent_at + CHARACTER_NS
                break
        print(json.dumps(record), flush=True)
    os.close(fd)


if __name__ == "__main__":
    main()
