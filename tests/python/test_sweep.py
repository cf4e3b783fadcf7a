# SPDX-License-Identifier: GPL-3.0-or-later
# Sweeps run from Python give what marlune-cli sweep gives for the same table and seed.
import shutil

import numpy as np
import pandas
import pytest

import marlune
from conftest import run_cli

TABLE = [
    {"n_ini": 20, "sink": 0.5, "n_sim": 3},
    {"n_ini": 40, "sink": "0.75", "n_sim": 2, "ev_surv": 0.05},
    {"n_ini": 30, "sink": 1, "n_sim": 2, "years": 30},
]


def cli_sweep(tmp_path, small_map):
    text = ("n-ini,sink,n-sim,ev-surv,years,map\n"
            "20,0.5,3,,,{m}\n40,0.75,2,0.05,,{m}\n30,1,2,,30,{m}\n").format(m=small_map)
    (tmp_path / "table.csv").write_text(text)
    cli = run_cli(["sweep", "table.csv", "--out", "cli", "--seed", "7", "--threads", "1"],
                  tmp_path)
    assert cli.returncode == 0, cli.stderr
    return marlune.read_sweep(tmp_path / "cli")


@pytest.mark.parametrize("form", ["dicts", "frame"])
def test_a_sweep_equals_the_cli_sweep(form, small_map, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    expected = cli_sweep(tmp_path, small_map)
    table = TABLE if form == "dicts" else pandas.DataFrame(TABLE)
    results = marlune.sweep(table, seed=7, threads=2, out=tmp_path / "py")
    assert results.attrs["seed"] == 7
    assert list(results.columns) == list(expected.columns)
    assert "n_ini" in results.columns
    pandas.testing.assert_frame_equal(results, expected, check_exact=True)
    # Each scenario is the batch run() runs with the scenario's seed.
    first = marlune.run("map.txt", seed=int(results["seed"][0]), n_ini=20, sink=0.5, n_sim=3)
    assert results["extinction_probability"][0] == first.extinction.probability


def test_a_table_is_refused_before_its_folder_is_made(tmp_path):
    with pytest.raises(ValueError) as raised:
        marlune.sweep([{"n_inii": 3}], out=tmp_path / "never")
    assert str(raised.value).startswith("table: unknown column n_inii (the columns are n_ini, ")
    # The table reader's messages name the table's columns and rows.
    for table, message in [
        ([{"n_ini": 5}, {"n_ini": "many"}], 'table: column n_ini, row 2: "many" is not an integer'),
        ([{"n-ini": 5, "map": "a\nb"}, {"n-ini": "x", "map": "m.txt"}],
         'table: column n-ini, row 2: "x" is not an integer'),
        ([{"scenario": "a"}, {"scenario": "a"}],
         'table: column scenario, row 2: the scenario name "a" is already used in row 1'),
    ]:
        with pytest.raises(marlune.Error) as raised:
            marlune.sweep(table, out=tmp_path / "never")
        assert str(raised.value) == message
    assert not (tmp_path / "never").exists()
    with pytest.raises(ValueError) as raised:
        marlune.sweep(TABLE, threads=0)
    assert str(raised.value) == "threads: give a whole number, 1 or more"


def test_ctrl_c_stops_a_sweep_and_a_second_sweep_finishes_it(small_map, tmp_path,
                                                             monkeypatch):
    monkeypatch.chdir(tmp_path)
    table = [{"n_ini": n, "n_sim": 2, "years": 20} for n in range(10, 16)]
    monkeypatch.setattr(marlune, "_interrupt_after", 2)
    with pytest.raises(KeyboardInterrupt):
        marlune.sweep(table, seed=1, threads=1, out="s")
    monkeypatch.setattr(marlune, "_interrupt_after", 0)
    assert not (tmp_path / "s" / "results.csv").exists()
    results = marlune.sweep(table, seed=1, threads=1, out="s")
    again = marlune.sweep(table, seed=1, threads=1, out="t")
    assert np.array_equal(results["extinction_probability"], again["extinction_probability"])


def test_years_and_sensitivity_of_a_sweep_equal_the_cli(small_map, tmp_path):
    # A Morris design run by marlune-cli: its summary and indices are the references.
    (tmp_path / "map.txt").write_bytes(small_map.read_bytes())
    for args in (["design", "--morris", "2", "--vary", "n-ini=10:40", "--vary", "sink=0.2:0.8",
                  "--set", "n-sim=2", "--set", "map=map.txt", "--seed", "3", "--out", "t.csv"],
                 ["sweep", "t.csv", "--out", "s", "--seed", "1", "--threads", "1"],
                 ["merge", "s", "--summary", "--out", "merged.csv"],
                 ["analyze", "s", "--response", "final_mean", "--seed", "5"]):
        done = run_cli(args, tmp_path)
        assert done.returncode == 0, done.stderr
    expected_years = pandas.read_csv(tmp_path / "summary.csv", dtype={"scenario": str},
                                     keep_default_na=False, na_values=["NA"],
                                     float_precision="round_trip")
    expected_indices = pandas.read_csv(tmp_path / "s" / "sensitivity.csv",
                                       float_precision="round_trip")
    # The factors under Python's names, as read_sweep names the columns.
    expected_indices["factor"] = expected_indices["factor"].str.replace("-", "_")
    assert set(expected_indices["factor"]) == {"n_ini", "sink"}
    assert {"n_ini", "sink"} <= set(marlune.read_sweep(tmp_path / "s").columns)

    # Without summary.csv in the folder the years come from the scenarios' reports.
    assert not (tmp_path / "s" / "summary.csv").exists()
    results, years = marlune.read_sweep(tmp_path / "s", years=True)
    pandas.testing.assert_frame_equal(results, marlune.read_sweep(tmp_path / "s"))
    pandas.testing.assert_frame_equal(years, expected_years, check_exact=True)

    indices = marlune.sensitivity(tmp_path / "s", responses="final_mean", seed=5)
    assert list(indices.columns) == ["method", "response", "factor", "index", "value", "lower",
                                     "upper", "rows", "rows_total"]
    # Each factor moves once in each of the 2 trajectories.
    assert set(indices["rows_total"]) == {2}
    pandas.testing.assert_frame_equal(indices, expected_indices, check_exact=True,
                                      check_dtype=False)
    assert not (tmp_path / "s" / "sensitivity.svg").exists()
    marlune.sensitivity(tmp_path / "s", svg=True, png=True)
    assert (tmp_path / "s" / "sensitivity.svg").exists()
    assert (tmp_path / "s" / "sensitivity.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

    # Refusals, with the command's messages.
    (tmp_path / "s" / "design.json").unlink()
    with pytest.raises(marlune.Error) as raised:
        marlune.sensitivity(tmp_path / "s")
    s = str(tmp_path / "s")
    assert str(raised.value) == (
        s + " holds no design.json: its table was not written by marlune-cli design, or changed "
        "after; give the design's record with --design TABLE.design.json")
    with pytest.raises(marlune.Error) as raised:
        marlune.sensitivity(tmp_path / "s", design=tmp_path / "t.csv.design.json", seed=-1)
    assert str(raised.value) == 'seed: "-1" is not a whole number from 0 to 18446744073709551615'
    for call, message in [(lambda: marlune.sensitivity(tmp_path / "s", responses=[""]),
                           "responses: give names of columns of the results"),
                          (lambda: marlune.sensitivity(tmp_path / "s", png=1),
                           "png: give True or False"),
                          (lambda: marlune.read_sweep(tmp_path / "s", years=1),
                           "years: give True or False")]:
        with pytest.raises(TypeError) as raised:
            call()
        assert str(raised.value) == message
    # An unfinished sweep has no years.
    shutil.rmtree(tmp_path / "s" / "s2")
    with pytest.raises(marlune.Error) as raised:
        marlune.read_sweep(tmp_path / "s", years=True)
    assert str(raised.value).startswith("1 of 6 scenarios are unfinished, so ")
