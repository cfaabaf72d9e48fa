"""Fits from several Python threads at once give what the same fits give one
after the other."""

from concurrent.futures import ThreadPoolExecutor

import rivolantrex
from conftest import assert_same, data_files, read_data_file


def fit_file(path, profile):
    d = read_data_file(path)
    return rivolantrex.compare(d["x"], d["y"], x2=d["x2"], model=d["model"],
                               start=d["start"], lower=d["lower"],
                               upper=d["upper"], profile=profile).to_dict()


def test_fits_from_threads_at_once_give_the_same_results():
    jobs = [(path, profile) for path in data_files() for profile in (False, True)]
    alone = [fit_file(*job) for job in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            together = list(pool.map(lambda job: fit_file(*job), jobs))
            for got, expected in zip(together, alone):
                assert_same(got, expected)


def test_tables_fitted_from_threads_at_once():
    d = read_data_file(data_files()[0])
    data = {"g": ["a", "b"] * (len(d["x"]) // 2) + ["a"] * (len(d["x"]) % 2),
            "S": d["x"], "v": d["y"]}
    alone = rivolantrex.fit_table(data, x1="S", y="v", group="g", model=1,
                                  jobs=1)
    with ThreadPoolExecutor(max_workers=6) as pool:
        frames = list(pool.map(
            lambda jobs: rivolantrex.fit_table(data, x1="S", y="v", group="g",
                                               model=1, jobs=jobs),
            [1, 2, 3, 4, 5, 6] * 2))
    for frame in frames:
        assert frame.equals(alone)
