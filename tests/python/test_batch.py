# SPDX-License-Identifier: GPL-3.0-or-later
# Batches run from Python give what marlune-cli gives for the same options: the output file byte
# for byte, the counts, the per-year figures and the report.
import json
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pandas
import pytest

import marlune
from conftest import GOLDEN, GOLDEN_BATCHES, golden_args, golden_params, map_array, run_cli


def without_revision(report):
    """The report without the git revision of the build, which two programs built from one
    checkout at different times may tell differently."""
    report["program"].pop("revision", None)
    return report


@pytest.mark.parametrize("name", GOLDEN_BATCHES)
def test_golden_batches_write_the_golden_output(name, tmp_path, monkeypatch):
    shutil.copy(GOLDEN / name / "map.txt", tmp_path / "map.txt")
    monkeypatch.chdir(tmp_path)
    seed, given = golden_params(name)
    batch = marlune.run("map.txt", seed=seed, **given)
    batch.write_output("output.txt")
    assert (tmp_path / "output.txt").read_bytes() == (GOLDEN / name / "output.txt").read_bytes()
    assert str(batch).rstrip("\n").split("\n")[-1] == (GOLDEN / name / "result").read_text().strip()
    assert batch.seed == seed


@pytest.mark.parametrize("name", ["defaults-5-runs", "sink-heavy-extinctions"])
def test_a_map_given_as_an_array_runs_as_its_file(name):
    seed, given = golden_params(name)
    codes = map_array(GOLDEN / name / "map.txt")
    for array in (codes, codes.astype(np.int64), codes.astype(float)):
        batch = marlune.run(array, seed=seed, **given)
        assert batch._output == (GOLDEN / name / "output.txt").read_bytes()
    assert batch.report()["map"]["file"] == ""


def test_a_map_that_is_not_square_keeps_its_rows_and_columns(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    rng = np.random.default_rng(3)
    codes = rng.choice([0, 1, 2, 2, 2], size=(20, 30)).astype(np.uint8)
    text = "30 20\n" + "\n".join(" ".join(str(c) for c in row) for row in codes) + "\n"
    (tmp_path / "map.txt").write_text(text)
    from_array = marlune.run(codes, seed=8, n_sim=3, n_ini=30, start=(12, 9))
    from_file = marlune.run("map.txt", seed=8, n_sim=3, n_ini=30, start=(12, 9))
    assert from_array._output == from_file._output
    assert from_array.report()["map"]["columns"] == 30
    assert from_array.report()["map"]["rows"] == 20


def test_counts_summary_extinction_and_report_equal_the_cli(small_map, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    options = ["--seed", "11", "--n-sim=6", "--n-ini=30", "--years=40", "--sink=0.5",
               "--start=2,3", "--quasi", "25"]
    cli = run_cli(options + ["--map=map.txt", "--output=cli.txt", "--report=report.json",
                             "--summary=summary.csv", "--table=table.csv"], tmp_path)
    assert cli.returncode == 0, cli.stderr
    batch = marlune.run("map.txt", seed=11, n_sim=6, n_ini=30, years=40, sink=0.5, start=[2, 3],
                        quasi=25)
    report = json.loads((tmp_path / "report.json").read_text())
    assert without_revision(batch.report()) == without_revision(report)
    assert batch._output == (tmp_path / "cli.txt").read_bytes()
    assert str(batch) == cli.stdout
    assert marlune.__version__ == report["program"]["version"]

    expected = pandas.read_csv(tmp_path / "summary.csv", na_values=["NA"],
                               keep_default_na=False, float_precision="round_trip")
    pandas.testing.assert_frame_equal(batch.summary, expected, check_exact=True)
    # The figures are the model's doubles, bit for bit.
    for name in ("mean", "sd", "p05", "extinction_ci95_upper"):
        assert batch.summary[name].tolist() == [y[name] for y in report["per_year"]], name

    table = pandas.read_csv(tmp_path / "table.csv")
    assert batch.counts.shape == (6, 40)
    assert batch.counts.ravel().tolist() == table["N"].tolist()

    ext = report["extinction"]
    assert (batch.extinction.runs, batch.extinction.extinct) == (6, ext["runs_extinct"])
    assert batch.extinction.probability == ext["probability"]
    assert batch.extinction.interval == (ext["ci95_lower"], ext["ci95_upper"])
    assert batch.extinction.se == ext["standard_error"]
    assert batch.extinction.mean_time == ext["time_to_extinction"]["mean"]
    assert batch.extinction.median_time == ext["time_to_extinction"]["median"]
    assert batch.quasi.probability == report["quasi_extinction"]["probability"]


def test_minimum_abundance_and_risk_curves_equal_the_cli(small_map, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    cli = run_cli(["--seed", "4", "--n-sim=5", "--n-ini=30", "--years=40", "--quasi", "20",
                   "--risk-years", "10,20", "--map=map.txt", "--output=cli.txt",
                   "--report=report.json", "--risk=risk.csv", "--risk-svg=risk.svg"], tmp_path)
    assert cli.returncode == 0, cli.stderr
    batch = marlune.run("map.txt", seed=4, n_sim=5, n_ini=30, years=40, quasi=20,
                        risk_years=[20, 10])
    ema = json.loads((tmp_path / "report.json").read_text())["expected_minimum_abundance"]
    assert (batch.ema.runs, batch.ema.mean, batch.ema.sd) == (5, ema["mean"], ema["sd"])
    assert batch.ema.interval == (ema["ci95_lower"], ema["ci95_upper"])
    expected = pandas.read_csv(tmp_path / "risk.csv", na_values=["NA"], keep_default_na=False,
                               float_precision="round_trip")
    pandas.testing.assert_frame_equal(batch.risk_curve, expected, check_exact=True)
    assert sorted(set(batch.risk_curve["year"])) == list(range(1, 41))
    assert batch.risk_svg("mine.svg") == (tmp_path / "risk.svg").read_text()
    assert (tmp_path / "mine.svg").read_bytes() == (tmp_path / "risk.svg").read_bytes()


@pytest.mark.parametrize("years, error, message", [
    ([0], marlune.OptionError, "risk_years: give whole numbers, 1 or more"),
    ([5, 2.5], marlune.OptionError, "risk_years: give whole numbers, 1 or more"),
    (50, marlune.Error, "risk_years: year 50 lies outside the years 1..40 of the runs")])
def test_risk_years_are_checked(small_map, years, error, message):
    with pytest.raises(error) as caught:
        marlune.run(str(small_map), seed=1, n_sim=1, years=40, risk_years=years)
    assert str(caught.value) == message


def test_options_beside_the_parameters_run_as_the_cli_options(small_map, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "loss.txt").write_text(small_map.read_text().replace("2 2 2 1", "0 0 0 1"))
    options = ["--seed", "5", "--n-sim=3", "--years=30", "--landscape", "10:loss.txt",
               "--ev-surv=0.05", "--catastrophe", "0.1:0.5:0.5", "--harvest=2@5-20",
               "--target-width=0.9", "--max-sim=5"]
    cli = run_cli(options + ["--map=map.txt", "--output=cli.txt", "--report=report.json",
                             "--events=events.csv"], tmp_path)
    assert cli.returncode == 0, cli.stderr
    p = marlune.params(n_sim=3, years=30, landscape={10: "loss.txt"}, ev_surv=0.05,
                       catastrophe=["0.1:0.5:0.5"], harvest="2@5-20", target_width=0.9,
                       max_sim=5)
    batch = marlune.run("map.txt", p, seed=5)
    assert batch._output == (tmp_path / "cli.txt").read_bytes()
    assert without_revision(batch.report()) == without_revision(
        json.loads((tmp_path / "report.json").read_text()))
    expected = pandas.read_csv(tmp_path / "events.csv", float_precision="round_trip")
    pandas.testing.assert_frame_equal(batch.events, expected, check_exact=True)
    assert batch.events["harvested"].sum() > 0
    assert len(batch.events) == batch.counts.size  # a row for every year of every run
    assert marlune.run("map.txt", seed=5, n_sim=2).events is None


# A study with two habitat qualities (a ceiling on the good one) and rates by age and sex.
HABITAT = {"code": [1, 2], "rep": [0.5, 1.25], "surv": [0.9, 1.0], "sett": [0.5, 1.0],
           "capacity": [None, 6]}
AGES = {"age": [3, 5, 7], "sex": ["f", "both", "m"], "rep": [0.5, 1.0, 1.0],
        "surv": [1.0, 0.8, 0.6]}
HABITAT_CSV = "code,rep,surv,sett,capacity\n1,0.5,0.9,0.5,\n2,1.25,1,1,6\n"
AGES_CSV = "age,sex,rep,surv\n3,f,0.5,1\n5,both,1,0.8\n7,m,1,0.6\n"


def test_a_habitat_table_and_age_rates_run_as_the_cli_options(small_map, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "habitat.csv").write_text(HABITAT_CSV)
    (tmp_path / "ages.csv").write_text(AGES_CSV)
    options = ["--seed", "9", "--n-sim=4", "--n-ini=40", "--years=30", "--start=5,8",
               "--habitat-table=habitat.csv", "--age-rates=ages.csv"]
    cli = run_cli(options + ["--map=map.txt", "--output=cli.txt", "--report=report.json"],
                  tmp_path)
    assert cli.returncode == 0, cli.stderr
    expected = without_revision(json.loads((tmp_path / "report.json").read_text()))
    given = dict(seed=9, n_sim=4, n_ini=40, years=30, start=(5, 8))
    batch = marlune.run("map.txt", habitat_table="habitat.csv", age_rates="ages.csv", **given)
    assert batch._output == (tmp_path / "cli.txt").read_bytes()
    assert without_revision(batch.report()) == expected
    assert batch._output != marlune.run("map.txt", **given)._output

    # The same tables as data frames and as dicts of columns run alike; the report has the rows
    # and no file.
    for habitat, ages in ((pandas.DataFrame(HABITAT), pandas.DataFrame(AGES)), (HABITAT, AGES)):
        batch = marlune.run("map.txt", habitat_table=habitat, age_rates=ages, **given)
        assert batch._output == (tmp_path / "cli.txt").read_bytes()
        report = without_revision(batch.report())
        for name in ("habitat_table", "age_rates"):
            assert (report[name]["file"], report[name]["sha256"]) == (None, None)
            report[name].update({k: expected[name][k] for k in ("file", "bytes", "sha256")})
        assert report == expected


@pytest.mark.parametrize("name, table, message", [
    ("habitat_table", dict(HABITAT, rep=[0.5, -1]),
     'habitat_table: the table line 3, column 2 (rep): "-1" is not a multiplier '
     '(a number, 0 or more)'),
    ("habitat_table", dict(HABITAT, code=[1, 300]),
     'habitat_table: the table line 3, column 1 (code): "300" is not a habitat code '
     '(a whole number from 0 to 255)'),
    ("age_rates", dict(AGES, sex=["f", "x", "m"]),
     'age_rates: the table line 3, column 2 (sex): "x" is not a sex (f, m or both)'),
])
def test_a_table_given_in_memory_is_refused_with_its_line(small_map, name, table, message):
    with pytest.raises(marlune.Error) as caught:
        marlune.run(small_map, seed=1, n_sim=1, **{name: table})
    assert str(caught.value) == message


def test_without_a_seed_the_batch_tells_the_seed_it_ran_with(small_map):
    first = marlune.run(str(small_map), n_sim=2, years=10)
    again = marlune.run(str(small_map), n_sim=2, years=10, seed=first.seed)
    assert np.array_equal(first.counts, again.counts)


def test_read_output_reads_back_the_counts(small_map, tmp_path):
    batch = marlune.run(small_map, seed=3, n_sim=4, years=25)
    batch.write_output(tmp_path / "out.txt")
    assert np.array_equal(marlune.read_output(tmp_path / "out.txt", years=25), batch.counts)


def test_params_take_numbers_or_texts_as_the_model_reads_them():
    p = marlune.params(n_ini=20, rep_prob=0.65, sink="0.5", max_age=np.int32(12),
                       betad=1e-20, alphas=0.1)
    assert (p["n_ini"], p["rep_prob"], p["sink"], p["max_age"]) == ("20", "0.65", "0.5", "12")
    assert (p["betad"], p["alphas"]) == ("1e-20", "0.1")
    assert p["surv_prob"] == "0.95"  # the window's default
    assert marlune.params(**{"n-ini": 5})["n_ini"] == "5"
    with pytest.warns(UserWarning) as caught:
        marlune.params(max_age="ten")
    assert str(caught[0].message).startswith('max_age: "ten" is not a number; it is read as 0')
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        marlune.params(max_age="10")


def test_without_pandas_the_summary_is_a_dict_of_arrays(small_map, monkeypatch):
    with_pandas = marlune.run(small_map, seed=4, n_sim=3, years=15, quasi=30).summary
    monkeypatch.setitem(__import__("sys").modules, "pandas", None)  # import fails
    summary = marlune.run(small_map, seed=4, n_sim=3, years=15, quasi=30).summary
    assert isinstance(summary, dict)
    assert list(summary) == list(with_pandas.columns)
    assert summary["year"].dtype == np.int64
    for name, values in summary.items():
        np.testing.assert_array_equal(values, with_pandas[name].to_numpy(), err_msg=name)


def test_without_numpy_the_package_imports_and_run_says_what_is_missing(small_map):
    # A Python without NumPy (numpy made unimportable before marlune is imported).
    code = ("import sys; sys.modules['numpy'] = None\n"
            "import marlune\n"
            "assert marlune.params(n_ini=5)['n_ini'] == '5'\n"
            "for call in (lambda: marlune.run(sys.argv[1], seed=1, n_sim=1),\n"
            "             lambda: marlune.read_output('output.txt')):\n"
            "    try:\n"
            "        call()\n"
            "    except ImportError as e:\n"
            "        print(e)\n")
    done = subprocess.run([sys.executable, "-c", code, str(small_map)], capture_output=True,
                          text=True, check=True)
    assert done.stdout.splitlines() == [
        "marlune.run needs NumPy (Debian's python3-numpy)",
        "marlune.read_output needs NumPy (Debian's python3-numpy)"]


def test_patches_and_occupancy_are_the_cli_files(small_map, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    args = ["--seed=5", "--n-sim=3", "--years=30", "--patches=cli.csv", "--occupancy=cli.asc",
            "--occupancy-years=10,20", "--report=cli.json"]
    assert run_cli(args, tmp_path).returncode == 0
    batch = marlune.run("map.txt", seed=5, n_sim=3, years=30, patches="py.csv",
                        occupancy=tmp_path / "py.asc", occupancy_years=[10, 20])
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    for suffix in ("", "_year10", "_year20"):
        assert ((tmp_path / f"py{suffix}.asc").read_bytes()
                == (tmp_path / f"cli{suffix}.asc").read_bytes())
    assert isinstance(batch.patches, pandas.DataFrame)
    assert list(batch.patches.columns[:6]) == ["patch", "year", "cells", "mean", "sd",
                                               "occupied_runs"]
    assert len(batch.patches) == 2 * 30  # the map's two patches, either side of the 0 column
    cli_patches = json.loads((tmp_path / "cli.json").read_text())["patches"]
    assert batch.report()["patches"] == cli_patches
    assert marlune.run("map.txt", seed=5, n_sim=3, years=30).patches is None


@pytest.mark.parametrize("given, message", [
    (dict(patch_grid="map.txt"), "patch_grid: needs patches"),
    (dict(occupancy="o.asc", occupancy_years=40), "occupancy_years: the year 40 is not one of "
                                                  "the years 1..30 of the batch"),
    (dict(occupancy_years=[5]), "occupancy_years: needs occupancy"),
])
def test_patch_and_occupancy_faults_name_the_argument(small_map, tmp_path, monkeypatch, given,
                                                      message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(marlune.Error) as caught:
        marlune.run("map.txt", seed=5, n_sim=3, years=30, **given)
    assert str(caught.value) == message
