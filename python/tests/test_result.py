"""The result object: every field of the JSON entry as an attribute and an
item, the shorter names, the views, and the notebook summaries."""

import pytest

import rivolantrex
from conftest import EXAMPLES, read_data_file


@pytest.fixture(scope="module")
def puromycin():
    d = read_data_file(EXAMPLES / "puromycin.dat")
    return rivolantrex.fit(d["x"], d["y"], model=1, start=d["start"],
                           lower=d["lower"], upper=d["upper"], profile=True)


def test_every_field_is_an_attribute_and_an_item(puromycin):
    entry = puromycin.to_dict()
    for key, value in entry.items():
        if isinstance(value, (dict, list)):
            assert key in dir(puromycin)
        else:
            assert getattr(puromycin, key) == value
            assert puromycin[key] == value
    assert puromycin.statistics.ssr == entry["statistics"]["ssr"]
    assert puromycin["statistics"]["ssr"] == entry["statistics"]["ssr"]
    assert puromycin.iteration.end_reason == entry["iteration"]["end_reason"]
    assert puromycin.points[3].y_obs == entry["points"][3]["y_obs"]
    with pytest.raises(AttributeError, match="no field 'nothing'"):
        puromycin.nothing


def test_parameters_by_name_and_position(puromycin):
    entry = puromycin.to_dict()["parameters"]
    km = puromycin.parameters["Km"]
    assert km is not None and puromycin.parameters[0] == km
    assert list(puromycin.parameters) == ["Km", "Vmax"]
    assert km.value == entry[0]["value"]
    assert km.se == entry[0]["standard_error"]
    assert km.lower95 == entry[0]["ci95_low"]
    assert km.upper95 == entry[0]["ci95_high"]
    assert km.profile_lower == entry[0]["profile_lower"]
    assert "Km" in puromycin.parameters and "Ki" not in puromycin.parameters
    with pytest.raises(KeyError):
        puromycin.parameters["Ki"]


def test_verdict_flags_and_report(puromycin):
    assert puromycin.verdict == "at_optimum"
    assert puromycin.flags == []
    assert "Verdict: at the optimum" in puromycin.report
    assert "Profile-likelihood 95% limits" in puromycin.report
    d = read_data_file(EXAMPLES / "inhibition_mixed.dat")
    mixed = rivolantrex.fit(d["x"], d["y"], x2=d["x2"], model=6,
                            start=d["start"], lower=d["lower"],
                            upper=d["upper"])
    kinds = [f.kind for f in mixed.flags]
    assert kinds == [f["kind"] for f in mixed.to_dict()["trust_flags"]]
    assert "at_bound" in kinds
    assert mixed.flags[kinds.index("at_bound")].parameters == ["Ki1"]


def test_to_dict_is_a_copy(puromycin):
    entry = puromycin.to_dict()
    entry["parameters"][0]["value"] = 0.0
    assert puromycin.parameters["Km"].value != 0.0


def test_comparison_is_reached_through_attributes():
    d = read_data_file(EXAMPLES / "puromycin.dat")
    r = rivolantrex.compare(d["x"], d["y"], model=1, start=d["start"],
                            lower=d["lower"], upper=d["upper"])
    c = r.to_dict()["comparison"]
    assert [m.model for m in r.comparison.models] == [m["model"]
                                                      for m in c["models"]]
    assert r.comparison.models[0].parameters[0].value == \
        c["models"][0]["parameters"][0]["value"]
    assert r.comparison.f_tests[0].general == 2
    assert "Model comparison of the data (models 1 and 2" in r.report


def test_summaries_for_a_notebook():
    d = read_data_file(EXAMPLES / "puromycin.dat")
    r = rivolantrex.fit(d["x"], d["y"], model=1, names=["<K>", "V&"])
    text = repr(r)
    assert "ONE SITE MICHAELIS-MENTEN MODEL" in text and "<K>" in text
    assert f"{r.parameters['<K>'].value:.6g}" in text
    assert "verdict: at_optimum" in text
    html = r._repr_html_()
    assert "<table>" in html and "&lt;K&gt;" in html and "V&amp;" in html
    assert "<K>" not in html
