# SPDX-License-Identifier: GPL-3.0-or-later
# Designs made from Python are the tables and records marlune-cli design writes, byte for byte.
import pytest

import marlune
from conftest import run_cli

# (Python's arguments, the command's words)
CASES = [
    (dict(vary={"n_ini": "10:40:4", "sink": [0.5, "0.75"]}, set={"max_age": 8}, n_sim=3),
     ["--vary", "n-ini=10:40:4", "--vary", "sink=0.5,0.75", "--set", "max-age=8",
      "--n-sim", "3"]),
    (dict(vary={"n_ini": [10, 40], "harvest": "5,10%"}, method="oat",
          base={"n_ini": 10, "harvest": 5}),
     ["--oat", "--vary", "n-ini=10,40", "--vary", "harvest=5,10%", "--base", "n-ini=10",
      "--base", "harvest=5"]),
    (dict(vary={"n_ini": "10:40", "surv_prob": "0.8:0.95"}, method="lhs", n=5, seed=3),
     ["--lhs", "5", "--vary", "n-ini=10:40", "--vary", "surv-prob=0.8:0.95", "--seed", "3"]),
    (dict(vary={"n_ini": "10:40", "target_width": "0.1:0.3"}, method="morris", n=2, levels=6,
          seed=9, set={"max_sim": 50}),
     ["--morris", "2", "--levels", "6", "--vary", "n-ini=10:40", "--vary",
      "target-width=0.1:0.3", "--seed", "9", "--set", "max-sim=50"]),
    (dict(vary={"rep_prob": "0.6:0.9", "ev_surv": "0:0.05"}, method="sobol", n=4, seed=1),
     ["--sobol", "4", "--vary", "rep-prob=0.6:0.9", "--vary", "ev-surv=0:0.05", "--seed", "1"]),
]


@pytest.mark.parametrize("case", range(len(CASES)))
def test_a_design_is_the_commands_table_and_record(case, tmp_path):
    given, words = CASES[case]
    done = run_cli(["design"] + words + ["--out", "cli.csv"], tmp_path)
    assert done.returncode == 0, done.stderr
    table = marlune.design(out=tmp_path / "py.csv", **given)
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    assert ((tmp_path / "py.csv.design.json").read_bytes() ==
            (tmp_path / "cli.csv.design.json").read_bytes())
    # The table returned holds the texts of the file.
    assert list(table.columns) == (tmp_path / "cli.csv").read_text().split("\n")[0].split(",")
    assert len(table) == len((tmp_path / "cli.csv").read_text().splitlines()) - 1
    assert marlune.design(**given).equals(table)


def test_a_drawn_design_without_a_seed_tells_the_seed_it_drew(tmp_path):
    table = marlune.design({"n_ini": "10:40"}, method="lhs", n=3)
    again = marlune.design({"n_ini": "10:40"}, method="lhs", n=3, seed=table.attrs["seed"])
    assert again.equals(table)
    assert "seed" not in again.attrs


@pytest.mark.parametrize("call, kind, message", [
    (lambda: marlune.design({"n_ini": "10:40"}, method="box"), ValueError,
     "method: give one of factorial, oat, lhs, morris, sobol"),
    (lambda: marlune.design({"n_ini": "10:40"}, method="lhs"), ValueError,
     "n: give a whole number, 1 or more, for method lhs"),
    (lambda: marlune.design({"n_ini": "10:40:3"}, n=3), ValueError,
     "n: only the methods lhs, morris and sobol take n"),
    (lambda: marlune.design(["n_ini"]), TypeError,
     'vary: give a dict of columns and their values, as {"n_ini": "10:40:4"}'),
    (lambda: marlune.design({"n_inii": "10:40:3"}), ValueError,
     '--vary "n-inii=10:40:3": unknown column "n-inii"; did you mean "n-ini"?'),
    (lambda: marlune.design({"n_ini": "10:40:3"}, seed=4), ValueError,
     "--seed requires --lhs, --morris or --sobol"),
])
def test_a_design_that_cannot_be_is_refused_as_the_command_refuses_it(call, kind, message):
    with pytest.raises(kind) as raised:
        call()
    assert str(raised.value) == message
    assert isinstance(raised.value, marlune.Error)
