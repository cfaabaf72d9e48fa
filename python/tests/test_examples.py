"""Every shipped example fitted through the module gives the batch tool's JSON
entry, figure for figure: plain, compared, profiled and weighted."""

import csv

import pytest

import rivolantrex
from conftest import (EXAMPLES, assert_same, data_files, read_data_file,
                      run_batch, without_source)

# The module's arguments; the batch tool is asked the same with batch_args().
VARIANTS = {
    "plain": {},
    "compare": {"compare": True},
    "profile": {"profile": True},
    "relative": {"weights": "relative"},
    "compare_profile": {"compare": True, "profile": True},
}


def batch_args(options):
    """The batch tool's options for the module's arguments (an SD column by its name)."""
    args = []
    for key, value in options.items():
        if key in ("compare", "profile"):
            args.append(f"--{key}")
        elif key == "weights":
            args += ["--weight", value]
        elif key == "sd":
            args += ["--weight", "sd", "--sd", value]
        elif isinstance(value, list):
            args += [f"--{key}", ",".join(map(str, value))]
        else:
            args += [f"--{key}", str(value)]
    return args


def fit_as_asked(x, y, options, **data):
    """fit(), or compare() when the options ask for the comparison."""
    options = dict(options)
    function = rivolantrex.compare if options.pop("compare", False) else rivolantrex.fit
    return function(x, y, **data, **options)


def batch_entry(tool, *args):
    entries, err, status = run_batch(tool, *args)
    assert len(entries) == 1, err
    assert status == (0 if entries[0]["status"] == "fitted" else 1), err
    return entries[0]


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("path", data_files(), ids=lambda p: p.name)
def test_data_file_gives_the_batch_entry(batch_tool, path, variant):
    options = VARIANTS[variant]
    d = read_data_file(path)
    expected = batch_entry(batch_tool, *batch_args(options), path)

    def fitted():
        return fit_as_asked(d["x"], d["y"], options, x2=d["x2"], model=d["model"],
                            start=d["start"], lower=d["lower"], upper=d["upper"])

    if expected["status"] == "refused":
        # The inhibition series have rates of 0, which relative weights cannot
        # use: refused alike (the file names its line, the arrays their row).
        with pytest.raises(rivolantrex.RefusedError) as refused:
            fitted()
        assert refused.value.reason.kind == expected["reason"]["kind"]
        return
    assert_same(without_source(fitted().to_dict()), without_source(expected))


def read_csv(path):
    with path.open(encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return {name: [float(r[k]) for r in rows[1:]]
            for k, name in enumerate(rows[0])}


DOSE = EXAMPLES / "dose_response.csv"

# The table examples as the README runs them, by the module's arguments.
TABLES = {
    "dose_plain": (DOSE, {"model": 2}),
    "dose_sd": (DOSE, {"model": 2, "sd": "SD (%)"}),
    "dose_profile": (DOSE, {"model": 2, "profile": True}),
    "dose_compare": (DOSE, {"model": 2, "compare": True}),
    "substrate_inhibition": (
        EXAMPLES / "recipes" / "substrate_inhibition.csv",
        {"equation": "Y = P2*X1/(P1 + X1*(1 + X1/P3))", "names": ["Km", "Vmax", "Ksi"],
         "start": [1, 40, 100], "lower": [0.01, 1, 1], "upper": [100, 1000, 10000]}),
    "kcat": (
        EXAMPLES / "recipes" / "kcat.csv",
        {"equation": "Y = P2*0.05*X1/(P1 + X1)", "names": ["Km", "kcat"],
         "start": [1, 1], "lower": [0.01, 0.01], "upper": [100, 1000]}),
    "morrison": (
        EXAMPLES / "recipes" / "morrison.csv",
        {"equation": "Y = P1*(1 - ((0.01 + X1 + P2) - SQRT((0.01 + X1 + P2)^2"
         " - 4*0.01*X1))/(2*0.01))", "names": ["v0", "Kiapp"],
         "start": [80, 0.01], "lower": [1, 0.00001], "upper": [1000, 1]}),
    "allosteric": (
        EXAMPLES / "recipes" / "allosteric.csv",
        {"equation": "Y = P1*X1^P3/(P2^P3 + X1^P3)", "names": ["Vmax", "Khalf", "h"],
         "start": [60, 3, 1], "lower": [1, 0.01, 0.1], "upper": [1000, 100, 10]}),
}


@pytest.mark.parametrize("name", TABLES)
def test_table_example_gives_the_batch_entry(batch_tool, name):
    path, options = TABLES[name]
    columns = read_csv(path)
    x_name, y_name = list(columns)[:2]
    expected = batch_entry(batch_tool, *batch_args(options), "--x1", x_name,
                           "--y", y_name, path)
    if "sd" in options:
        options = dict(options, sd=columns[options["sd"]])
    result = fit_as_asked(columns[x_name], columns[y_name], options)
    assert_same(without_source(result.to_dict()), without_source(expected))
    # The points came as a table of the same rows, its columns named by the module.
    table = dict(result.to_dict()["table"])
    assert table.pop("columns") == dict({"X1": "x", "Y": "y"},
                                        **({"SD": "sd"} if "sd" in options else {}))
    assert table == {k: v for k, v in expected["table"].items() if k != "columns"}
