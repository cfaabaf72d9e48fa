#!/usr/bin/env python3
"""Writes the benchmark data files: 1004 points of a one-site Michaelis-Menten model (model 1)
and of the mixed noncompetitive model (model 6), from fixed parameters with a fixed
pseudo-random multiplicative noise of +-2%, sorted by X1. Run it from anywhere; the files land
beside it. With `--small DIR COUNT` it writes COUNT twelve-point Michaelis-Menten files into DIR
instead (the many-files comparison of bench/process_compare.sh), each with its own Km and Vmax. The noise comes from a 31-bit linear congruential generator so that the files do not
depend on any library's random numbers."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
POINTS = 1004


class Noise:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        """A value in [-1, 1)."""
        self.state = (1103515245 * self.state + 12345) % 2**31
        return self.state / 2**30 - 1.0


def write(name, model, start, lower, upper, rows, folder=HERE):
    with open(os.path.join(folder, name), "w", newline="\n") as f:
        f.write(f"{model}                       ! MODEL NUMBER\n")
        f.write(" ".join(start) + "\t! INITIAL ESTIMATES\n")
        f.write(" ".join(lower) + "\t! LOWER BOUNDS\n")
        f.write(" ".join(upper) + "\t! UPPER BOUNDS\n")
        for row in rows:
            f.write("  ".join(f"{v:.6f}" for v in row) + "\n")


def michaelis_menten():
    km, vmax = 2.5, 12.0
    noise = Noise(20240601)
    rows = []
    for i in range(POINTS):
        x1 = 0.05 + 50.0 * i / (POINTS - 1)
        y = vmax * x1 / (x1 + km) * (1.0 + 0.02 * noise.next())
        rows.append((x1, y))
    write("michaelis_menten_1004.dat", 1, ["1.0", "1.0"], ["0.01", "0.01"],
          ["1000.0", "1000.0"], rows)


def mixed_noncompetitive():
    km, vmax, ki1, ki2 = 20.0, 50.0, 10.0, 40.0
    noise = Noise(20240602)
    inhibitors = [0.0, 5.0, 10.0, 20.0]
    substrates = POINTS // len(inhibitors)  # 251 substrate levels per inhibitor level
    rows = []
    for i in range(substrates):
        x1 = 1.0 + 199.0 * i / (substrates - 1)
        for x2 in inhibitors:
            mean = vmax * x1 / (km * (1.0 + x2 / ki1) + x1 * (1.0 + x2 / ki2))
            rows.append((x1, x2, mean * (1.0 + 0.02 * noise.next())))
    write("mixed_noncompetitive_1004.dat", 6, ["10.0", "10.0", "10.0", "10.0"],
          ["0.1", "0.1", "0.1", "0.1"], ["1000.0", "1000.0", "1000.0", "1000.0"], rows)


def small_files(folder, count):
    noise = Noise(20240603)
    os.makedirs(folder, exist_ok=True)
    for k in range(count):
        km = 1.0 + 4.0 * (k % 97) / 96
        vmax = 5.0 + 20.0 * (k % 89) / 88
        rows = []
        for i in range(12):
            x1 = 0.2 * km * 1.5**i
            rows.append((x1, vmax * x1 / (x1 + km) * (1.0 + 0.02 * noise.next())))
        write(f"mm12_{k:05d}.dat", 1, ["1.0", "1.0"], ["0.01", "0.01"], ["1000.0", "1000.0"], rows,
              folder)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--small":
        small_files(sys.argv[2], int(sys.argv[3]))
    else:
        michaelis_menten()
        mixed_noncompetitive()
