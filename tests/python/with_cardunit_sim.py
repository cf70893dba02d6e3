"""Runs a command against cardunit-sim on a pty of its own, as against a real unit:

    with_cardunit_sim.py CARDUNIT_SIM COMMAND... ({device} in COMMAND is the unit's pty)

Starts the simulated unit, reads its device path (the first line it prints),
runs the command with it, then ends the unit with its quit line. Exits with
the command's status.
"""

import selectors
import subprocess
import sys

START_BOUND_S = 10
QUIT_BOUND_S = 10


def main():
    program, command = sys.argv[1], sys.argv[2:]
    unit = subprocess.Popen([program, "--quiet"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        selector = selectors.DefaultSelector()
        selector.register(unit.stdout, selectors.EVENT_READ)
        if not selector.select(START_BOUND_S):
            sys.exit(f"cardunit-sim printed no device within {START_BOUND_S} s")
        device = unit.stdout.readline().strip()
        if not device:
            sys.exit("cardunit-sim ended without printing its device")
        status = subprocess.call([part.replace("{device}", device) for part in command])
    finally:
        if unit.poll() is None:
            unit.stdin.write("quit\n")
            unit.stdin.flush()
            try:
                unit.wait(QUIT_BOUND_S)
            except subprocess.TimeoutExpired:
                unit.kill()
                sys.exit(f"cardunit-sim did not quit within {QUIT_BOUND_S} s")
    sys.exit(status)


if __name__ == "__main__":
    main()
