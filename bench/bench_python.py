#!/usr/bin/env python3
"""The Python module's round trip and memory, beside bench_runner's figures.

Round trip: Reads from Python on cardunit-sim, a simulated unit of its own
process on a pty, as a real unit would be; each Read is timed in Python around
unit.command("Read") and set against the least time that the protocol allows
for its exchange, counted from the unit's transcript as bench_runner counts
it (every block of the unit costs CharWait of quiet, each of its characters
its time on the line, and the unit its reaction to each block of the host),
and against the engine's own time for the call (what the Python layer adds).
A pause between the Reads keeps the quiet gap between commands out of both.

Memory: the process's resident set over many calls on simulated units in
this process ("sim"), several side by side, each from a thread of its own,
after each tenth of the calls. The first tenth is the warm-up (each unit's
buffers, the allocator's arenas of its threads); after it the figure must stay
flat, whatever the number of calls: a program runs for days.

It prints its figures and the bounds they are held to; it never fails for slowness.

    PYTHONPATH=build/python python3 bench/bench_python.py
    PYTHONPATH=build/python python3 bench/bench_python.py --reads 50 --calls 10000 --units 16 \
        --cardunit-sim build/sim/cardunit-sim
    PYTHONPATH=build/python python3 bench/bench_python.py --reads 0 --calls 50000 --units 32
"""

import argparse
import os
import queue
import statistics
import subprocess
import threading
import time

import cardtool

CHAR_WAIT_S = 0.080         # the engine's CharWait (its default)
CHARACTER_S = 10 / 9600     # start, 7 data, parity and stop bit at 9600 baud
GAP_S = 0.15                # beyond CharWait and the gap the engine keeps between commands
ROUND_TRIP_BOUND = 1.01
GROWTH_BOUND_MB = 1.0       # after the warm-up, for any number of calls
START_BOUND_S = 10


class CardunitSim:
    """cardunit-sim on a pty of its own; its transcript lines ("12.345678 unit 06 05") come as they happen."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.device = self.lines.get(timeout=START_BOUND_S).strip()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)

    def take(self):
        """The transcript since the last take: (seconds, from_unit, bytes) for each block."""
        entries = []
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return entries
            words = line.split("  (")[0].split()
            if len(words) >= 3 and words[1] in ("host", "unit"):
                entries.append((float(words[0]), words[1] == "unit", bytes(int(w, 16) for w in words[2:])))

    def close(self):
        self.process.stdin.write("quit\n")
        self.process.stdin.flush()
        self.process.wait(START_BOUND_S)


def bound_s(transcript):
    """As bench_runner's lower bound: CharWait per unit block, its characters, its reaction."""
    bound, last_host = 0.0, None
    for seconds, from_unit, block in transcript:
        if not from_unit:
            last_host = seconds
            continue
        bound += CHAR_WAIT_S + len(block) * CHARACTER_S + (seconds - last_host if last_host is not None else 0)
    return bound


def rss_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def round_trip(reads, program):
    over_bound, over_engine = [], []
    sim = CardunitSim(program)
    try:
        with cardtool.open(sim.device) as unit:
            unit.command("Status Check")
            for _ in range(reads):
                time.sleep(GAP_S)
                sim.take()
                started = time.perf_counter()
                r = unit.command("Read")
                wall = time.perf_counter() - started
                time.sleep(0.05)  # the transcript's last lines reach us
                assert r.outcome is cardtool.Outcome.OK, r
                over_bound.append(wall / bound_s(sim.take()))
                over_engine.append(wall / r.elapsed)
    finally:
        sim.close()
    return over_bound, over_engine


def memory(calls, units):
    per_unit = calls // units
    tenths = []
    done = [0]
    lock = threading.Lock()

    def drive(unit):
        for _ in range(per_unit):
            unit.command("Status Check")
            with lock:
                done[0] += 1
                if done[0] % max(1, per_unit * units // 10) == 0:
                    tenths.append(rss_mb())

    opened = [cardtool.open("sim") for _ in range(units)]
    start = rss_mb()
    started = time.monotonic()
    threads = [threading.Thread(target=drive, args=(u,)) for u in opened]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - started
    for u in opened:
        u.close()
    return start, tenths, per_unit * units, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reads", type=int, default=50)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--units", type=int, default=16)
    parser.add_argument("--cardunit-sim", default=os.path.join(os.path.dirname(__file__), "..", "build", "sim",
                                                              "cardunit-sim"))
    args = parser.parse_args()

    bounds = []
    if args.reads > 0:
        over_bound, over_engine = round_trip(args.reads, args.cardunit_sim)
        median = statistics.median(over_bound)
        print(f"round trip of a Read from Python, {args.reads} Reads at 9600 baud on cardunit-sim")
        print(f"  over the protocol's lower bound: median {median:.3f}, worst {max(over_bound):.3f}")
        print(f"  over the engine's own time for the call: median {statistics.median(over_engine):.4f}, "
              f"worst {max(over_engine):.4f}")
        bounds.append(f"round trip median <= {ROUND_TRIP_BOUND:.2f} "
                      f"({'PASS' if median <= ROUND_TRIP_BOUND else 'FAIL'})")

    start, tenths, calls, elapsed = memory(args.calls, args.units)
    growth = tenths[-1] - tenths[0]
    second_half = tenths[-1] - tenths[len(tenths) // 2 - 1]
    print(f"memory over {calls} calls ({args.units} units side by side, {elapsed:.0f} s): RSS {start:.1f} MB "
          f"at the start, then after each tenth: " + ", ".join(f"{mb:.2f}" for mb in tenths)
          + f" MB; after the warm-up (the first tenth) {growth:+.2f} MB, over the second half {second_half:+.2f} MB")
    bounds.append(f"growth after the warm-up below {GROWTH_BOUND_MB:.1f} MB "
                  f"({'PASS' if growth < GROWTH_BOUND_MB else 'FAIL'})")
    print("\nbounds: " + "; ".join(bounds))


if __name__ == "__main__":
    main()
