# SPDX-License-Identifier: GPL-3.0-or-later
# marlune.compare: the compare command's table, by its own code, as a DataFrame.
import pandas
import pytest

import marlune
from conftest import run_cli


def test_compare_gives_the_tables_of_the_command_line(small_map, tmp_path):
    (tmp_path / "map.txt").write_bytes(small_map.read_bytes())
    (tmp_path / "t.csv").write_text(
        "scenario,seed,n-sim,years,n-ini,rep-prob,harvest\n"
        "none,3,20,20,10,0.6,\n"
        "harvest,3,20,20,10,0.6,2@5-20\n"
        "other,4,20,20,10,0.6,\n")
    for args in (["sweep", "t.csv", "--out", "s"],
                 ["compare", "s", "--baseline", "none", "--csv", "expected.csv"]):
        done = run_cli(args, tmp_path)
        assert done.returncode == 0, done.stderr
    expected = pandas.read_csv(tmp_path / "expected.csv", float_precision="round_trip",
                               keep_default_na=False, na_values=["NA"])
    table = marlune.compare(tmp_path / "s", baseline="none", svg=tmp_path / "d.svg")
    pandas.testing.assert_frame_equal(table, expected, check_exact=True, check_dtype=False)
    assert list(table["paired"]) == [True] * 3 + [False] * 3
    assert (tmp_path / "d.svg").read_text().startswith("<svg ")

    pair = marlune.compare(tmp_path / "s", "none", "harvest")
    assert list(pair["measure"]) == ["extinction_probability", "ema", "final_mean"]
    pandas.testing.assert_frame_equal(pair, expected.iloc[:3], check_exact=True,
                                      check_dtype=False)

    by = marlune.compare(tmp_path / "s", plot_by="seed", group="harvest")
    assert list(by.columns) == ["group", "value", "scenario", "extinction_probability", "lower",
                                "upper"]
    assert list(by["scenario"]) == ["none", "other", "harvest"]

    with pytest.raises(marlune.Error) as raised:
        marlune.compare(tmp_path / "s", "none", "lost")
    assert str(raised.value) == str(tmp_path / "s") + ': the sweep has no scenario "lost"'
    with pytest.raises(marlune.Error) as raised:
        marlune.compare(tmp_path / "s", "none")
    assert str(raised.value) == ("compare takes two scenarios A B, or --baseline A, or --plot-by "
                                 "PARAMETER, one of them")
