"""Each kind of error: bad options and bad tables are ValueErrors, data the
batch tool refuses a RefusedError, wrong types TypeErrors; the messages are the
batch tool's for the same options on the same data as a CSV file."""

import numpy as np
import pytest

import rivolantrex
from conftest import batch_error, csv_text

S = [0.5, 1.0, 2.0, 4.0, 8.0]
V = [3.1, 5.2, 7.9, 9.4, 10.3]


def batch_message(tool, tmp_path, columns, *args):
    table = tmp_path / "t.csv"
    table.write_text(csv_text(columns), encoding="utf-8")
    return batch_error(tool, *args, table)


# (what, the module's arguments, the batch tool's options): bad usage.
OPTIONS = [
    ("model and equation", {"model": 1, "equation": "Y = P1*X1"},
     ["--model", "1", "--equation", "Y = P1*X1"]),
    ("model out of range", {"model": 7}, ["--model", "7"]),
    ("model zero", {"model": 0}, ["--model", "0"]),
    ("no model", {}, []),
    ("start count", {"model": 1, "start": [1, 2, 3]},
     ["--model", "1", "--start", "1,2,3"]),
    ("names count", {"model": 1, "names": ["Km"]},
     ["--model", "1", "--names", "Km"]),
    ("equation without start", {"equation": "Y = P2*X1/(P1 + X1)"},
     ["--equation", "Y = P2*X1/(P1 + X1)"]),
    ("sd weights without sd", {"model": 1, "weights": "sd"},
     ["--model", "1", "--weight", "sd"]),
]


@pytest.mark.parametrize("what,options,args", OPTIONS,
                         ids=[o[0] for o in OPTIONS])
def test_bad_options_are_value_errors(batch_tool, tmp_path, what, options,
                                      args):
    with pytest.raises(ValueError) as error:
        rivolantrex.fit(S, V, **options)
    assert not isinstance(error.value, rivolantrex.RefusedError)
    assert str(error.value) == batch_message(batch_tool, tmp_path,
                                             {"x": S, "y": V}, *args)


def test_an_equation_the_parser_refuses(batch_tool, tmp_path):
    equation = "Y = P2*X1/(P1 + 2X1)"
    with pytest.raises(ValueError) as error:
        rivolantrex.fit(S, V, equation=equation, start=[1, 1], lower=[0, 0],
                        upper=[9, 9])
    # With the guide to writing an equation after the parser's message.
    assert str(error.value) == batch_message(
        batch_tool, tmp_path, {"x": S, "y": V}, "--equation", equation,
        "--start", "1,1", "--lower", "0,0", "--upper", "9,9")
    assert len(str(error.value).splitlines()) > 1


# (what, x, y): tables the batch tool does not read.
TABLES = [
    ("a value that is not a number", S, [3.1, 5.2, np.inf, 9.4, 10.3]),
    ("no automatic start", S, [-1.0, -2.0, -3.0, -4.0, -5.0]),
    ("every row missing a value", S, [np.nan] * 5),
    ("no rows", [], []),
]


@pytest.mark.parametrize("what,x,y", TABLES, ids=[t[0] for t in TABLES])
def test_tables_that_cannot_be_read_are_value_errors(batch_tool, tmp_path,
                                                     what, x, y):
    with pytest.raises(ValueError) as error:
        rivolantrex.fit(x, y, model=1)
    expected = batch_message(batch_tool, tmp_path, {"x": x, "y": y},
                             "--model", "1", "--x1", "x", "--y", "y", "--strict")
    assert str(error.value) == expected


def test_a_column_the_table_does_not_have(batch_tool, tmp_path):
    data = {"S": S, "v": V}
    with pytest.raises(ValueError) as error:
        rivolantrex.fit_table(data, x1="conc", y="v", model=1)
    assert str(error.value) == batch_message(
        batch_tool, tmp_path, data, "--model", "1", "--x1", "conc", "--y", "v")


REFUSALS = [
    ("weight", {"weights": "relative"}, [3.1, 5.2, 0.0, 9.4, 10.3],
     ["--weight", "relative"]),
    ("weight", {"sd": [0.1, 0.1, -0.2, 0.1, 0.1]}, V,
     ["--weight", "sd", "--sd", "sd"]),
]


@pytest.mark.parametrize("kind,options,y,args", REFUSALS)
def test_data_the_batch_tool_refuses(batch_tool, tmp_path, kind, options, y,
                                     args):
    with pytest.raises(rivolantrex.RefusedError) as error:
        rivolantrex.fit(S, y, model=1, **options)
    columns = {"x": S, "y": y}
    if "sd" in options:
        columns["sd"] = options["sd"]
    assert str(error.value) == batch_message(batch_tool, tmp_path, columns,
                                             "--model", "1", *args)
    assert error.value.reason.kind == kind
    assert error.value.reason.row == 4
    assert "DATA ROWS: 5 used" in error.value.report


def test_too_many_points(batch_tool, tmp_path):
    x = np.linspace(0.1, 10, 1005)
    y = 10 * x / (1 + x)
    with pytest.raises(rivolantrex.RefusedError) as error:
        rivolantrex.fit(x, y, model=1)
    assert error.value.reason.kind == "too_many_points"
    assert str(error.value) == batch_message(
        batch_tool, tmp_path, {"x": list(x), "y": list(y)}, "--model", "1")


def test_wrong_kinds_of_argument():
    with pytest.raises(TypeError):
        rivolantrex.fit(S, V, model="1")
    with pytest.raises(TypeError):
        rivolantrex.fit(S, V, model=True)
    with pytest.raises(TypeError):
        rivolantrex.fit(S, V, model=1, weights=[1, 2, 3, 4, 5])
    with pytest.raises(TypeError):
        rivolantrex.fit(S, V, equation=3)
    with pytest.raises(ValueError, match="could not convert"):
        rivolantrex.fit(S, ["a", "b", "c", "d", "e"], model=1)


def test_bad_arrays_and_values():
    with pytest.raises(ValueError, match="one-dimensional"):
        rivolantrex.fit([S, S], [V, V], model=1)
    with pytest.raises(ValueError,
                       match='column "y" has 4 values, column "x" 5'):
        rivolantrex.fit(S, V[:4], model=1)
    with pytest.raises(ValueError, match='--weight takes none, relative, '
                                         'poisson or sd, not "square"'):
        rivolantrex.fit(S, V, model=1, weights="square")
    with pytest.raises(ValueError, match='"K,m" holds a comma'):
        rivolantrex.fit(S, V, model=1, names=["K,m", "V"])
    with pytest.raises(ValueError, match="jobs is a whole number"):
        rivolantrex.fit_table({"S": S, "v": V}, x1="S", y="v", model=1,
                              jobs=0)
