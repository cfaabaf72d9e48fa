"""rivolantrex: the fits of rivolantrex-batch on NumPy arrays and pandas tables.

    import rivolantrex
    r = rivolantrex.fit(S, v, model=1)
    r.parameters["Km"].value, r.parameters["Km"].se, r.verdict

Each fit is the batch tool's own, figure for figure: the data are read as a table
of the batch tool is (so NaN is a missing value, as an empty cell is, and a row
is counted as in the data's CSV form, the header being row 1), fitted, judged
and reported by the same code, and ``to_dict()`` is its JSON entry. The options
are those of the batch tool (``model`` is --model, ``weights`` is --weight,
...), and so are the messages of the errors. NumPy is imported at the first fit,
pandas at the first table.
"""

from . import _rivolantrex
from ._result import FitResult, Flag, Parameter, Parameters, Record, RefusedError

__version__ = _rivolantrex.version
__all__ = ["fit", "compare", "fit_table", "FitResult", "RefusedError",
           "Record", "Parameter", "Parameters", "Flag"]


def _numbers(name, values):
    """A one-dimensional float64 array of the values (NaN for a missing one)."""
    import numpy as np
    if hasattr(values, "to_numpy"):  # a pandas Series, missing values and all
        array = values.to_numpy(dtype=np.float64, na_value=np.nan)
    else:
        array = np.asarray(values, dtype=np.float64)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape "
                         f"{array.shape}")
    return np.ascontiguousarray(array)


def _optional_numbers(name, values):
    return None if values is None else [float(v) for v in _numbers(name, values)]


def _weighting(weights, sd_given):
    if weights is None:
        return "sd" if sd_given else "none"
    if not isinstance(weights, str):
        raise TypeError("weights names the weighting: none, relative, poisson "
                        "or sd (give each point's SD as sd=...)")
    return weights


def _request(*, model, equation, start, lower, upper, names, weights,
             sd_given, profile, compare=False, x=(), y="", group=None,
             sd=None, jobs=None):
    if model is not None and (isinstance(model, bool)
                              or not isinstance(model, int)):
        raise TypeError(f"model is a model number, not {model!r}")
    if equation is not None and not isinstance(equation, str):
        raise TypeError(f"equation is a text, not {equation!r}")
    if isinstance(names, str):
        names = names.split(",")
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int)
                             or jobs < 1):
        raise ValueError(f"jobs is a whole number of at least 1, not {jobs!r}")
    return _rivolantrex.Request(
        model=model, equation=equation,
        start=_optional_numbers("start", start),
        lower=_optional_numbers("lower", lower),
        upper=_optional_numbers("upper", upper),
        names=None if names is None else [str(n) for n in names],
        weighting=_weighting(weights, sd_given), x=list(x), y=y, group=group,
        sd=sd, compare=bool(compare), profile=bool(profile), jobs=jobs or 0)


def _fit_arrays(x, y, x2, sd, **options):
    columns = [("x", _numbers("x", x))]
    if x2 is not None:
        columns.append(("x2", _numbers("x2", x2)))
    columns.append(("y", _numbers("y", y)))
    if sd is not None:
        columns.append(("sd", _numbers("sd", sd)))
    request = _request(x=["x", "x2" if x2 is not None else ""], y="y",
                       sd="sd" if sd is not None else None,
                       sd_given=sd is not None, **options)
    entry, report = _rivolantrex.fit_columns(columns, request)
    entry.pop("file", None)
    if entry.get("status") != "fitted":
        raise RefusedError(entry.get("reason", {}), report)
    return FitResult(entry, report)


def fit(x, y, *, model=None, equation=None, x2=None, start=None, lower=None,
        upper=None, names=None, weights=None, sd=None, profile=False):
    """Fits one curve, as rivolantrex-batch fits a table of these columns.

    x, y, x2, sd: the points' X1, Y, X2 (inhibitor, models 3 to 6) and the SD
    of each Y (weights="sd", which sd implies); NaN is a missing value.
    model: catalogue model 1 to 6, or equation: "Y = P2*X1/(P1 + X1)".
    start, lower, upper: one value per parameter; a catalogue model without
    them starts from the data (the batch tool's automatic start), an equation
    needs them. names: the parameters' names. weights: "none", "relative"
    (1/Y^2), "poisson" (1/Y) or "sd" (1/SD^2). profile: profile-likelihood 95%
    limits of every parameter.

    Returns a FitResult; raises ValueError for bad options or data, and
    RefusedError (a ValueError) when the batch tool would refuse the data.
    """
    return _fit_arrays(x, y, x2, sd, model=model, equation=equation,
                       start=start, lower=lower, upper=upper, names=names,
                       weights=weights, profile=profile)


def compare(x, y, *, model=None, x2=None, start=None, lower=None, upper=None,
            names=None, weights=None, sd=None, profile=False):
    """Fits the model and every other model of its family (1 and 2 for one X,
    3 to 6 with x2) and ranks them, as rivolantrex-batch --compare does: the
    result's ``comparison`` holds the ranking by AICc and the F tests of the
    nested pairs. The arguments are those of fit()."""
    return _fit_arrays(x, y, x2, sd, model=model, equation=None, start=start,
                       lower=lower, upper=upper, names=names, weights=weights,
                       profile=profile, compare=True)


def _table_column(values, texts=False):
    """A column as the compiled part takes it: float64 numbers, or texts
    ("" for a missing value) when it holds no numbers or `texts` asks."""
    import numpy as np
    import pandas as pd
    series = values if isinstance(values, pd.Series) else pd.Series(values)
    if (not texts and pd.api.types.is_numeric_dtype(series.dtype)
            and not pd.api.types.is_bool_dtype(series.dtype)
            and not pd.api.types.is_complex_dtype(series.dtype)):
        return _numbers("a column", series)
    texts = series.astype(str).tolist()
    for i in np.flatnonzero(series.isna().to_numpy()):
        texts[i] = ""
    return texts


def _group_values(values, texts):
    """Each group's value as the data give it (its first row's), by its text as
    the table compares groups (without surrounding blanks)."""
    import pandas as pd
    series = values if isinstance(values, pd.Series) else pd.Series(values)
    keys = pd.Series(texts, dtype=object).str.strip(" \t")
    first = (~keys.duplicated()).to_numpy()
    return dict(zip(keys[first], series.to_numpy()[first]))


def fit_table(data, *, x1, y, x2=None, group=None, sd=None, model=None,
              equation=None, start=None, lower=None, upper=None, names=None,
              weights=None, profile=False, jobs=None):
    """Fits a table, one curve per value of the group column, as
    rivolantrex-batch --group fits a CSV file of it; the curves are fitted in
    parallel threads (jobs at once, by default as many as the machine has
    cores; more than 4 times the cores, or more than 1 without a group, is
    lowered as -j is, with a RuntimeWarning).

    data: a pandas DataFrame or a mapping of column names to arrays.
    x1, y, x2, group, sd: the columns (--x1, --y, --x2, --group, --sd). The
    other arguments are those of fit(); start and bounds left out start every
    curve of a catalogue model from its own data.

    Returns a DataFrame with one row per curve and the summary CSV's columns
    (group, status, p1_name, p1, p1_se, ..., r_squared, lack_of_fit_f and
    lack_of_fit_p where a curve has replicated X values, optimum, flags,
    refusal); a curve the batch tool refuses is a row with status "refused".
    Raises ValueError for bad options or a table that cannot be fitted,
    MemoryError when the memory runs out while it is read.
    """
    import pandas as pd
    group = None if group is None else str(group)
    # The group column goes as the texts of its values, so that each group can be given back
    # as the data hold it.
    columns = [(str(name), _table_column(values, texts=str(name) == group))
               for name, values in data.items()]
    request = _request(
        x=[str(x1), "" if x2 is None else str(x2)], y=str(y),
        group=group,
        sd=None if sd is None else str(sd), sd_given=sd is not None,
        model=model, equation=equation, start=start, lower=lower, upper=upper,
        names=names, weights=weights, profile=profile, jobs=jobs)
    summary, skipped = _rivolantrex.fit_table_columns(columns, request)
    if skipped:
        import warnings
        warnings.warn(f"{skipped} {'row' if skipped == 1 else 'rows'} without "
                      "a group value skipped", stacklevel=2)
    frame = pd.DataFrame(dict(summary)).drop(columns="file")
    if group is not None:
        originals = next(v for n, v in data.items() if str(n) == group)
        lookup = _group_values(originals, dict(columns)[group])
        frame["group"] = [lookup.get(g, g) for g in frame["group"]]
    return frame
