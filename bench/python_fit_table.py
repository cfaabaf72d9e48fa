"""fit_table against a loop of SciPy's curve_fit, side by side in one run, and the time an
import of the module takes.

1,000 twelve-point Michaelis-Menten curves in one DataFrame (seeded data: Km 0.5 to 5, Vmax 50
to 150, S from 0.05 to 20 on a log scale, 5% normal error), fitted by rivolantrex.fit_table
(the automatic start, one curve per group) and by curve_fit over the same groups, from the same
start values: unbounded (its default Levenberg-Marquardt) and with the same bounds (its
trust-region reflective method). Each timing is the median of 7 runs of the whole table, the
runs taking turns; the ratios are each time over fit_table's with the default jobs. The fits are
checked to agree. The import is timed in fresh interpreters (the median of 21), from the start
of the import statement to its end: the interpreter's own start is not counted.

Run: /usr/bin/python3 bench/python_fit_table.py (the module installed, scripts/python-test.sh
makes build/python-env: build/python-env/bin/python bench/python_fit_table.py).
"""

import statistics
import subprocess
import sys
import time

import numpy as np
import pandas as pd
from scipy.optimize import curve_fit

import rivolantrex

CURVES = 1000
POINTS = 12


def plate(seed=2024):
    rng = np.random.default_rng(seed)
    s = np.geomspace(0.05, 20.0, POINTS)
    km = rng.uniform(0.5, 5.0, CURVES)
    vmax = rng.uniform(50.0, 150.0, CURVES)
    v = vmax[:, None] * s / (km[:, None] + s)
    v *= 1.0 + 0.05 * rng.standard_normal(v.shape)
    return pd.DataFrame({"curve": np.repeat([f"c{k:04d}" for k in range(CURVES)], POINTS),
                         "S": np.tile(s, CURVES), "v": v.ravel()})


def michaelis_menten(s, km, vmax):
    return vmax * s / (km + s)


def start(s, v):
    """The batch tool's automatic start: Vmax the largest rate, Km the S whose rate is nearest
    half of it; bounds a factor of 1000 either way."""
    vmax = v.max()
    km = s[np.argmin(np.abs(v - vmax / 2.0))]
    p0 = np.array([km, vmax])
    return p0, (p0 / 1000.0, p0 * 1000.0)


def scipy_loop(frame, bounded):
    fits = {}
    for name, g in frame.groupby("curve", sort=False):
        s, v = g["S"].to_numpy(), g["v"].to_numpy()
        p0, bounds = start(s, v)
        if bounded:
            p, _ = curve_fit(michaelis_menten, s, v, p0=p0, bounds=bounds)
        else:
            p, _ = curve_fit(michaelis_menten, s, v, p0=p0)
        fits[name] = p
    return fits


def timed(runs, rounds):
    """Each run's median time and its last result; the runs take turns, so that a change of the
    machine's load falls on all of them alike."""
    times = {name: [] for name in runs}
    results = {}
    for _ in range(rounds):
        for name, run in runs.items():
            t0 = time.perf_counter()
            results[name] = run()
            times[name].append(time.perf_counter() - t0)
    return {name: (statistics.median(times[name]), results[name]) for name in runs}


def import_time(runs=21):
    code = ("import time; t = time.perf_counter(); import rivolantrex; "
            "print(time.perf_counter() - t)")
    times = [float(subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                  check=True).stdout) for _ in range(runs)]
    return statistics.median(times)


def main():
    print(f"import rivolantrex: {import_time() * 1e3:.1f} ms (median of 21 fresh interpreters)")
    frame = plate()

    def table(**options):
        return lambda: rivolantrex.fit_table(frame, x1="S", y="v", group="curve", model=1,
                                             **options)

    runs = {
        "fit_table (default jobs)": table(),
        "fit_table (jobs=6)": table(jobs=6),
        "fit_table (jobs=1)": table(jobs=1),
        "curve_fit loop, unbounded (LM)": lambda: scipy_loop(frame, False),
        "curve_fit loop, bounded (TRF)": lambda: scipy_loop(frame, True),
    }
    results = timed(runs, rounds=7)

    ours = results["fit_table (default jobs)"][1]
    assert (ours.status == "fitted").all() and len(ours) == CURVES
    for peer in ("curve_fit loop, unbounded (LM)", "curve_fit loop, bounded (TRF)"):
        theirs = results[peer][1]
        km = np.array([theirs[g][0] for g in ours.group])
        vmax = np.array([theirs[g][1] for g in ours.group])
        worst = max(np.max(np.abs(km / ours.p1 - 1)), np.max(np.abs(vmax / ours.p2 - 1)))
        print(f"{peer}: largest relative difference of Km or Vmax from fit_table: {worst:.2e}")

    base = results["fit_table (default jobs)"][0]
    print(f"\n{CURVES} curves of {POINTS} points, median times:")
    for name, (seconds, _) in results.items():
        print(f"  {name:<32} {seconds * 1e3:9.1f} ms  {seconds / base:6.1f}x fit_table")


if __name__ == "__main__":
    main()
