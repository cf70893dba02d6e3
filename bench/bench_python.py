#!/usr/bin/env python3
"""The Python module's round trip and memory, beside bench_runner's figures.

Round trip: Reads on a simulated unit, each timed in Python around
unit.command("Read"), over the least time that the protocol allows for the
exchange (as bench_runner counts it: every block of the unit costs CharWait of
quiet, each of its characters its time on the line at the line settings, and
the unit its reaction delay to each), and over the engine's own time for the
call (what the Python layer adds). A pause between the Reads keeps the quiet
gap between commands out of the figures.

Memory: the process's resident set over many calls, several units side by
side (each from a thread of its own), after the first tenth and at the end.

It prints its figures and the bounds they are held to; it never fails for slowness.

    PYTHONPATH=build/python python3 bench/bench_python.py
    PYTHONPATH=build/python python3 bench/bench_python.py --reads 50 --calls 10000 --units 16
"""

import argparse
import os
import statistics
import threading
import time

import cardtool

CHAR_WAIT_S = 0.080         # the engine's CharWait (its default)
REACTION_S = 0.005          # the simulated unit's reaction delay (its default)
CHARACTER_S = 11 / 9600     # start, 7 data, parity and stop bits at 9600 baud
GAP_S = 0.15                # beyond CharWait and the gap the engine keeps between commands
ROUND_TRIP_BOUND = 1.01
GROWTH_BOUND_MB = 5.0


def bound_s(result):
    unit_blocks = [b for b in result.blocks if b.direction is cardtool.Direction.RECEIVED]
    characters = sum(len(b.bytes) for b in unit_blocks)
    return len(unit_blocks) * (CHAR_WAIT_S + REACTION_S) + characters * CHARACTER_S


def rss_mb():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def round_trip(reads):
    over_bound, over_engine = [], []
    with cardtool.open("sim") as unit:
        unit.command("Status Check")
        for _ in range(reads):
            time.sleep(GAP_S)
            started = time.perf_counter()
            r = unit.command("Read")
            wall = time.perf_counter() - started
            assert r.outcome is cardtool.Outcome.OK, r
            over_bound.append(wall / bound_s(r))
            over_engine.append(wall / r.elapsed)
    return over_bound, over_engine


def memory(calls, units):
    per_unit = calls // units
    readings = {}
    done = [0]
    lock = threading.Lock()

    def drive(unit):
        for _ in range(per_unit):
            unit.command("Status Check")
            with lock:
                done[0] += 1
                if done[0] == calls // 10:
                    readings["tenth"] = rss_mb()

    opened = [cardtool.open("sim") for _ in range(units)]
    readings["start"] = rss_mb()
    started = time.monotonic()
    threads = [threading.Thread(target=drive, args=(u,)) for u in opened]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    readings["end"] = rss_mb()
    elapsed = time.monotonic() - started
    for u in opened:
        u.close()
    return readings, per_unit * units, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reads", type=int, default=50)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--units", type=int, default=16)
    args = parser.parse_args()

    over_bound, over_engine = round_trip(args.reads)
    median = statistics.median(over_bound)
    print(f"round trip of a Read from Python, {args.reads} Reads at 9600 baud")
    print(f"  over the protocol's lower bound: median {median:.3f}, worst {max(over_bound):.3f}")
    print(f"  over the engine's own time for the call: median {statistics.median(over_engine):.4f}, "
          f"worst {max(over_engine):.4f}")

    readings, calls, elapsed = memory(args.calls, args.units)
    growth = readings["end"] - readings["tenth"]
    print(f"memory over {calls} calls ({args.units} units side by side, {elapsed:.0f} s): "
          f"RSS {readings['start']:.1f} MB at the start, {readings['tenth']:.1f} MB after a tenth, "
          f"{readings['end']:.1f} MB at the end: growth after the first tenth {growth:+.2f} MB")
    print(f"\nbounds: round trip median <= {ROUND_TRIP_BOUND:.2f} "
          f"({'PASS' if median <= ROUND_TRIP_BOUND else 'FAIL'}); "
          f"growth after the first tenth below {GROWTH_BOUND_MB:.0f} MB "
          f"({'PASS' if growth < GROWTH_BOUND_MB else 'FAIL'})")


if __name__ == "__main__":
    main()
