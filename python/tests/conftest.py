"""What the tests share: the built batch tool, the shipped examples, an exact
comparison of results and a CSV writer for the tables handed to the tool."""

import json
import math
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"

# The catalogue's counts: parameters and X columns of models 1 to 6.
PARAMETERS = {1: 2, 2: 3, 3: 3, 4: 3, 5: 3, 6: 4}
X_COLUMNS = {1: 1, 2: 1, 3: 2, 4: 2, 5: 2, 6: 2}

# Fields that say where the points were read from (a data file's name and
# lines, a table's columns and rows): they differ between a file and arrays.
SOURCE_FIELDS = {"file", "table", "columns"}
POINT_SOURCE_FIELDS = {"row"}


@pytest.fixture(scope="session")
def batch_tool():
    path = Path(os.environ.get("RIVOLANTREX_BATCH",
                               ROOT / "build" / "release" / "rivolantrex-batch"))
    if not path.is_file():
        pytest.fail(f"no batch tool at {path}: build the release preset first, "
                    "or name it in RIVOLANTREX_BATCH")
    return path


def run_batch(tool, *args, cwd=None):
    """The tool's JSON document's entries, and its standard error."""
    done = subprocess.run([str(tool), "--json", "-", *map(str, args)],
                          capture_output=True, text=True, cwd=cwd, check=False)
    entries = json.loads(done.stdout)["files"] if done.stdout else []
    return entries, done.stderr, done.returncode


def batch_error(tool, *args, cwd=None):
    """The message of the tool's refusal, without its prefixes (the program's
    name, and for a refused input its name): the first line of a refused input,
    every line of bad usage."""
    done = subprocess.run([str(tool), *map(str, args)], capture_output=True,
                          text=True, cwd=cwd, check=False)
    status, err = done.returncode, done.stderr
    assert status != 0, err
    if status == 1:
        return err.splitlines()[0].split(": ", 2)[-1]
    return err.rstrip("\n").split(": ", 1)[1]


def without_source(entry):
    out = {k: v for k, v in entry.items() if k not in SOURCE_FIELDS}
    if "points" in out:
        out["points"] = [{k: v for k, v in p.items()
                          if k not in POINT_SOURCE_FIELDS}
                         for p in out["points"]]
    return out


def assert_same(got, expected, where="entry"):
    """Equal figure for figure: the same keys in the same order, the same types,
    and every double the same bits."""
    assert type(got) is type(expected), f"{where}: {got!r} against {expected!r}"
    if isinstance(expected, dict):
        assert list(got) == list(expected), f"{where}: keys differ"
        for key in expected:
            assert_same(got[key], expected[key], f"{where}.{key}")
    elif isinstance(expected, list):
        assert len(got) == len(expected), f"{where}: lengths differ"
        for k, (g, e) in enumerate(zip(got, expected)):
            assert_same(g, e, f"{where}[{k}]")
    elif isinstance(expected, float):
        assert got.hex() == expected.hex(), f"{where}: {got!r} against {expected!r}"
    else:
        assert got == expected, f"{where}: {got!r} against {expected!r}"


def read_data_file(path):
    """A shipped example data file read by its own rules: line 1 the model, lines
    2 to 4 the start values and bounds, then one point a line (X1 [X2] Y, values
    apart by blanks or commas, a note after them) up to the first blank line."""
    lines = path.read_text(encoding="utf-8").splitlines()
    model = int(lines[0].split()[0])
    np_, nx = PARAMETERS[model], X_COLUMNS[model]

    def values(line, n):
        return [float(t) for t in line.replace(",", " ").split()[:n]]

    start, lower, upper = (values(lines[k], np_) for k in (1, 2, 3))
    points = []
    for line in lines[4:]:
        if not line.strip() or line.strip()[0] in "\"#'":
            break
        points.append(values(line, nx + 1))
    columns = list(zip(*points))
    return {"model": model, "start": start, "lower": lower, "upper": upper,
            "x": list(columns[0]), "x2": list(columns[1]) if nx == 2 else None,
            "y": list(columns[-1])}


def csv_text(columns):
    """A table as CSV for the batch tool: numbers in Python's round-trip form,
    NaN and None as empty cells."""
    names = list(columns)
    rows = zip(*columns.values())

    def cell(v):
        if v is None or (isinstance(v, float) and math.isnan(v)):
            return ""
        return repr(float(v)) if isinstance(v, (int, float)) else str(v)

    return "\n".join([",".join(names)] + [",".join(cell(v) for v in row)
                                          for row in rows]) + "\n"


def data_files():
    return sorted(EXAMPLES.glob("*.dat"))
