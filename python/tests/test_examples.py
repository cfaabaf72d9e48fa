"""Every shipped example fitted through the module gives the batch tool's JSON
entry, figure for figure: plain, compared, profiled and weighted."""

import csv

import pytest

import rivolantrex
from conftest import (EXAMPLES, assert_same, data_files, read_data_file,
                      run_batch, without_source)

# How the batch tool is asked, and how the module is asked the same.
VARIANTS = {
    "plain": ([], rivolantrex.fit, {}),
    "compare": (["--compare"], rivolantrex.compare, {}),
    "profile": (["--profile"], rivolantrex.fit, {"profile": True}),
    "relative": (["--weight", "relative"], rivolantrex.fit,
                 {"weights": "relative"}),
    "compare_profile": (["--compare", "--profile"], rivolantrex.compare,
                        {"profile": True}),
}


def batch_entry(tool, *args):
    entries, err, status = run_batch(tool, *args)
    assert len(entries) == 1, err
    assert status == (0 if entries[0]["status"] == "fitted" else 1), err
    return entries[0]


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("path", data_files(), ids=lambda p: p.name)
def test_data_file_gives_the_batch_entry(batch_tool, path, variant):
    args, function, options = VARIANTS[variant]
    d = read_data_file(path)
    expected = batch_entry(batch_tool, *args, path)

    def fitted():
        return function(d["x"], d["y"], x2=d["x2"], model=d["model"],
                        start=d["start"], lower=d["lower"], upper=d["upper"],
                        **options)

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

# The table examples as the README runs them: the batch tool's options and the
# module's arguments, each naming the same columns.
TABLES = {
    "dose_plain": (DOSE, ["--model", "2"], {"model": 2}),
    "dose_sd": (DOSE, ["--model", "2", "--weight", "sd", "--sd", "SD (%)"],
                {"model": 2, "sd": "SD (%)"}),
    "dose_profile": (DOSE, ["--model", "2", "--profile"],
                     {"model": 2, "profile": True}),
    "dose_compare": (DOSE, ["--model", "2", "--compare"],
                     {"model": 2, "compare": True}),
    "substrate_inhibition": (
        EXAMPLES / "recipes" / "substrate_inhibition.csv",
        ["--equation", "Y = P2*X1/(P1 + X1*(1 + X1/P3))", "--names",
         "Km,Vmax,Ksi", "--start", "1,40,100", "--lower", "0.01,1,1",
         "--upper", "100,1000,10000"],
        {"equation": "Y = P2*X1/(P1 + X1*(1 + X1/P3))",
         "names": ["Km", "Vmax", "Ksi"], "start": [1, 40, 100],
         "lower": [0.01, 1, 1], "upper": [100, 1000, 10000]}),
    "kcat": (
        EXAMPLES / "recipes" / "kcat.csv",
        ["--equation", "Y = P2*0.05*X1/(P1 + X1)", "--names", "Km,kcat",
         "--start", "1,1", "--lower", "0.01,0.01", "--upper", "100,1000"],
        {"equation": "Y = P2*0.05*X1/(P1 + X1)", "names": ["Km", "kcat"],
         "start": [1, 1], "lower": [0.01, 0.01], "upper": [100, 1000]}),
    "morrison": (
        EXAMPLES / "recipes" / "morrison.csv",
        ["--equation", "Y = P1*(1 - ((0.01 + X1 + P2) - SQRT((0.01 + X1 + P2)^2"
         " - 4*0.01*X1))/(2*0.01))", "--names", "v0,Kiapp", "--start",
         "80,0.01", "--lower", "1,0.00001", "--upper", "1000,1"],
        {"equation": "Y = P1*(1 - ((0.01 + X1 + P2) - SQRT((0.01 + X1 + P2)^2"
         " - 4*0.01*X1))/(2*0.01))", "names": ["v0", "Kiapp"],
         "start": [80, 0.01], "lower": [1, 0.00001], "upper": [1000, 1]}),
    "allosteric": (
        EXAMPLES / "recipes" / "allosteric.csv",
        ["--equation", "Y = P1*X1^P3/(P2^P3 + X1^P3)", "--names",
         "Vmax,Khalf,h", "--start", "60,3,1", "--lower", "1,0.01,0.1",
         "--upper", "1000,100,10"],
        {"equation": "Y = P1*X1^P3/(P2^P3 + X1^P3)",
         "names": ["Vmax", "Khalf", "h"], "start": [60, 3, 1],
         "lower": [1, 0.01, 0.1], "upper": [1000, 100, 10]}),
}


@pytest.mark.parametrize("name", TABLES)
def test_table_example_gives_the_batch_entry(batch_tool, name):
    path, args, options = TABLES[name]
    columns = read_csv(path)
    x_name, y_name = list(columns)[:2]
    options = dict(options)
    function = rivolantrex.compare if options.pop("compare", False) \
        else rivolantrex.fit
    if "sd" in options:
        options["sd"] = columns[options["sd"]]
    result = function(columns[x_name], columns[y_name], **options)
    expected = batch_entry(batch_tool, *args, path)
    assert_same(without_source(result.to_dict()), without_source(expected))
    # The points came as a table of the same rows.
    assert result.to_dict()["table"] == expected["table"]
