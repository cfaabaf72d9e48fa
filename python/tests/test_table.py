"""fit_table against rivolantrex-batch --group: the same rows as its summary
CSV, figure for figure, from a DataFrame and from a mapping of arrays."""

import csv
import math
import re
import warnings

import numpy as np
import pandas as pd
import pytest

import rivolantrex
from conftest import EXAMPLES, csv_text, read_data_file, run_batch

# The summary's columns of numbers: each parameter's value and standard error,
# and R-squared.
NUMBERS = re.compile(r"p[0-9]+(_se|_ci95_low|_ci95_high|_profile_low|_profile_high)?|r_squared"
                     r"|lack_of_fit_[fp]|ssr")


def batch_summary(tool, tmp_path, columns, *args):
    table = tmp_path / "plate.csv"
    table.write_text(csv_text(columns), encoding="utf-8")
    summary = tmp_path / "summary.csv"
    _, err, _ = run_batch(tool, *args, "--summary-csv", summary, table)
    with summary.open(encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    assert rows, err
    return rows[0], rows[1:]


def assert_frame_is_summary(frame, header, rows, group=lambda cell: cell):
    """The frame holds the summary's columns but its file name, and each cell
    the summary's: numbers to the bit (NaN for an empty cell), texts as they
    are, the group as the data give it."""
    assert list(frame.columns) == [c for c in header if c != "file"]
    assert len(frame) == len(rows)
    for name in frame.columns:
        column = header.index(name)
        for got, row in zip(frame[name], rows):
            cell = row[column]
            if NUMBERS.fullmatch(name):
                assert (math.isnan(got) if cell == "" else
                        got.hex() == float(cell).hex()), (name, got, cell)
            elif name == "group":
                assert got == group(cell), (got, cell)
            else:
                assert got == cell, (name, got, cell)


def inhibitor_plate():
    """The competitive inhibition series, one Michaelis-Menten curve per
    inhibitor level; a missing rate, a row without its level, and the rates of
    0 at S = 0 kept only at the highest level (relative weights refuse it)."""
    d = read_data_file(EXAMPLES / "inhibition_competitive.dat")
    frame = pd.DataFrame({"S": d["x"], "I": d["x2"], "v": d["y"]})
    frame = frame[(frame.S > 0) | (frame.I == 100)].reset_index(drop=True)
    frame.loc[3, "v"] = np.nan
    frame.loc[7, "I"] = np.nan
    return frame


@pytest.mark.parametrize("weights", ["none", "relative"])
def test_groups_give_the_batch_summary(batch_tool, tmp_path, weights):
    frame = inhibitor_plate()
    with pytest.warns(UserWarning, match="1 row without a group value skipped"):
        result = rivolantrex.fit_table(frame, x1="S", y="v", group="I",
                                       model=1, weights=weights)
    header, rows = batch_summary(
        batch_tool, tmp_path, {c: list(frame[c]) for c in frame},
        "--model", "1", "--group", "I", "--x1", "S", "--y", "v",
        "--weight", weights)
    assert_frame_is_summary(result, header, rows, group=float)
    assert list(result.group) == [0.0, 6.25, 12.5, 25.0, 50.0, 100.0]
    assert isinstance(result.group[0], float), "the level as the data hold it"
    refused = result[result.status == "refused"]
    assert list(refused.group) == ([100.0] if weights == "relative" else [])


def test_a_mapping_of_arrays_with_text_groups(batch_tool, tmp_path):
    frame = inhibitor_plate().dropna()
    wells = {0.0: "A1", 6.25: "A2", 12.5: "B1", 25.0: "B2", 50.0: "C1",
             100.0: " C2 "}
    data = {"well": [wells[i] for i in frame.I], "S": frame.S.to_numpy(),
            "I": frame.I.to_numpy(), "v": list(frame.v)}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        one = rivolantrex.fit_table(data, x1="S", y="v", group="well",
                                    model=1, jobs=1)
    many = rivolantrex.fit_table(data, x1="S", y="v", group="well", model=1,
                                 jobs=7)
    pd.testing.assert_frame_equal(one, many)
    header, rows = batch_summary(batch_tool, tmp_path, data, "--model", "1",
                                 "--group", "well", "--x1", "S", "--y", "v")
    # The group's blanks are dropped, as the batch tool compares groups; the
    # value given back is the data's own.
    assert_frame_is_summary(one, header, rows,
                            group=lambda cell: " C2 " if cell == "C2" else cell)


def test_texts_that_begin_like_formulas_stay_as_they_are(batch_tool,
                                                         tmp_path):
    frame = inhibitor_plate().dropna()
    wells = {0.0: "=A1", 6.25: "+A2", 12.5: "-B1", 25.0: "@B2", 50.0: "C1",
             100.0: "-2"}
    data = {"well": [wells[i] for i in frame.I], "S": frame.S.to_numpy(),
            "v": frame.v.to_numpy()}
    result = rivolantrex.fit_table(data, x1="S", y="v", group="well",
                                   model=1)
    assert list(result.group) == ["=A1", "+A2", "-B1", "@B2", "C1", "-2"]
    header, rows = batch_summary(batch_tool, tmp_path, data, "--model", "1",
                                 "--group", "well", "--x1", "S", "--y", "v")
    # Only the summary file guards a spreadsheet with an apostrophe first; a
    # number is no formula.
    assert [row[header.index("group")] for row in rows] == [
        "'=A1", "'+A2", "'-B1", "'@B2", "C1", "-2"]
    assert_frame_is_summary(result, header, rows,
                            group=lambda cell: cell.removeprefix("'"))


def test_jobs_are_lowered_as_the_batch_tool_lowers_them():
    frame = inhibitor_plate().dropna()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        alone = rivolantrex.fit_table(frame, x1="S", y="v", model=1)
    with pytest.warns(RuntimeWarning,
                      match="^-j 3 is lowered to 1, the one input$"):
        lowered = rivolantrex.fit_table(frame, x1="S", y="v", model=1,
                                        jobs=3)
    pd.testing.assert_frame_equal(lowered, alone)


def test_a_group_fitted_alone_is_its_row():
    frame = inhibitor_plate().dropna()
    table = rivolantrex.fit_table(frame, x1="S", y="v", group="I", model=1)
    level = frame[frame.I == 25.0]
    alone = rivolantrex.fit(level.S, level.v, model=1)
    row = table[table.group == 25.0].iloc[0]
    for k, p in enumerate(alone.parameters.values(), start=1):
        assert row[f"p{k}_name"] == p.name
        assert row[f"p{k}"] == p.value
        assert row[f"p{k}_se"] == p.se
    assert row.r_squared == alone.statistics.r_squared


def test_two_x_model_takes_its_columns_by_name(batch_tool, tmp_path):
    d = read_data_file(EXAMPLES / "inhibition_mixed.dat")
    frame = pd.DataFrame({"rate": d["y"], "S": d["x"], "I": d["x2"],
                          "plate": ["p1", "p2"] * (len(d["y"]) // 2)})
    result = rivolantrex.fit_table(frame, x1="S", x2="I", y="rate",
                                   group="plate", model=6, profile=True)
    header, rows = batch_summary(
        batch_tool, tmp_path, {c: list(frame[c]) for c in frame},
        "--model", "6", "--x1", "S", "--x2", "I", "--y", "rate", "--group",
        "plate", "--profile")
    assert_frame_is_summary(result, header, rows)


def test_sd_weights_from_a_column(batch_tool, tmp_path):
    dose = pd.read_csv(EXAMPLES / "dose_response.csv")
    result = rivolantrex.fit_table(dose, x1="conc (µM)", y="response (%)", sd="SD (%)",
                                   model=2)
    header, rows = batch_summary(
        batch_tool, tmp_path, {c: list(dose[c]) for c in dose}, "--model", "2",
        "--x1", "conc (µM)", "--y", "response (%)", "--weight", "sd", "--sd", "SD (%)")
    assert_frame_is_summary(result, header, rows)
    assert list(result.group) == [""], "one curve, no group"
