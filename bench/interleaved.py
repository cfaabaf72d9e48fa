#!/usr/bin/env python3
"""Whole processes timed in interleaved rounds: each round runs every command once, in turn, so
that a change of the machine's load meets all of them alike. Prints each command's median wall
time with its range, its CPU time (user + system of the process and its children) and the ratio
of its median to the first command's.

    bench/interleaved.py [--rounds N] NAME 'COMMAND' NAME 'COMMAND' ...

Each COMMAND runs under sh -c with its output thrown away; a command that fails stops the script.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command):
    before = os.times()
    start = time.perf_counter()
    done = subprocess.run(["sh", "-c", command], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False)
    wall = time.perf_counter() - start
    after = os.times()
    if done.returncode not in (0, 1):  # 1: some input refused, as in the benchmark sets
        sys.exit(f"interleaved.py: {command!r} ended with status {done.returncode}")
    cpu = (after.children_user - before.children_user) + \
        (after.children_system - before.children_system)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("pairs", nargs="+", help="NAME COMMAND ...")
    args = parser.parse_args()
    if len(args.pairs) % 2 != 0:
        parser.error("give a NAME and a COMMAND for each process")
    named = list(zip(args.pairs[0::2], args.pairs[1::2]))
    walls = {name: [] for name, _ in named}
    cpus = {name: [] for name, _ in named}
    for name, command in named:  # one run each to warm the caches
        run_once(command)
    for _ in range(args.rounds):
        for name, command in named:
            wall, cpu = run_once(command)
            walls[name].append(wall)
            cpus[name].append(cpu)
    first = statistics.median(walls[named[0][0]])
    load = os.getloadavg()[0]
    print(f"{args.rounds} interleaved rounds, load average {load:.1f} at the end")
    for name, _ in named:
        w = walls[name]
        median = statistics.median(w)
        print(f"{name:40s} {median * 1e3:9.2f} ms [{min(w) * 1e3:.2f}-{max(w) * 1e3:.2f}]"
              f"  cpu {statistics.median(cpus[name]) * 1e3:9.2f} ms"
              f"  ratio {median / first:.2f}")


if __name__ == "__main__":
    main()
