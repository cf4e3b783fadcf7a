# SPDX-License-Identifier: GPL-3.0-or-later
# Every option of the program's table of options (marlune-cli options --json) is taken where the
# table says it may be given: on the command line, as a column of a scenario table, as a factor
# of a design, and as an argument of marlune.run(); each way, its example value reaches the
# batch's report the same.
import json
import os
import pathlib
import shutil
import subprocess

import pytest

import marlune
from conftest import CLI, run_cli

SOURCE = pathlib.Path(os.environ["MARLUNE_SOURCE_DIR"])
OPTIONS = json.loads(subprocess.run([CLI, "options", "--json"], capture_output=True,
                                    text=True, check=True).stdout)
# Options that need another to run: a target width comes with the most runs.
COMPANIONS = {"target-width": "max-sim", "max-sim": "target-width"}
SEED = 5


def example(name):
    return next(o["example"] for o in OPTIONS if o["name"] == name)


def given(option):
    """The option and its companions, name -> example text."""
    texts = {option["name"]: option["example"]}
    companion = COMPANIONS.get(option["name"])
    if companion:
        texts[companion] = example(companion)
    return texts


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """A folder with the bundled map and the files the examples name."""
    work = tmp_path_factory.mktemp("options")
    shutil.copy(SOURCE / "map.txt", work / "map.txt")
    columns, rows = 60, 50
    grid = [[0] * columns for _ in range(rows)]
    grid[11][9] = 12
    grid[20][30] = 8
    (work / "start-grid.txt").write_text(
        "%d %d\n" % (columns, rows) + "".join(" ".join(map(str, r)) + "\n" for r in grid))
    (work / "schedule.csv").write_text("year,map\n20,map.txt\n")
    (work / "habitat.csv").write_text("code,rep,surv,sett,capacity\n1,0.5,0.7,0.6,\n2,1,1,1,4\n")
    (work / "age-rates.csv").write_text("age,sex,rep,surv\n3,f,0.5,1\n8,both,1,0.8\n")
    (work / "step-cost.csv").write_text("code,mortality\n0,0.1\n1,0.02\n")
    return work


def with_base(texts):
    """The seed, two runs and the bundled map, unless the option is one of them."""
    return dict({"seed": str(SEED), "n-sim": "2", "map": "map.txt"}, **texts)


def cli_report(folder, texts, name):
    words = ["--output=%s.txt" % name, "--report=%s.json" % name]
    words += ["--%s=%s" % (n, t) for n, t in with_base(texts).items()]
    done = run_cli(words, folder)
    assert done.returncode == 0, done.stderr
    return json.loads((folder / ("%s.json" % name)).read_text())


def python_value(name, text):
    if name == "start":
        return tuple(int(v) for v in text.split(","))
    if name == "landscape":
        year, _, file = text.partition(":")
        return {int(year): file}
    if name in ("years", "max-sim", "seed"):
        return int(text)
    if name == "target-width":
        return float(text)
    return text


@pytest.mark.parametrize("option", OPTIONS, ids=[o["name"] for o in OPTIONS])
def test_every_option_reaches_the_report_the_same_everywhere(option, folder, monkeypatch):
    monkeypatch.chdir(folder)
    name = option["name"]
    texts = given(option)
    assert option["command_line"]
    expected = cli_report(folder, texts, "cli-" + name)

    if option["table_column"]:
        table = {}
        for n, t in with_base(texts).items():
            column = next(o["table_column"] for o in OPTIONS if o["name"] == n)
            table[column] = t
        (folder / ("t-%s.csv" % name)).write_text(
            ",".join(table) + "\n" + ",".join('"%s"' % t for t in table.values()) + "\n")
        done = run_cli(["sweep", "t-%s.csv" % name, "--out", "s-" + name, "--seed", "1"], folder)
        assert done.returncode == 0, done.stderr
        report = json.loads((folder / ("s-" + name) / "row1" / "report.json").read_text())
        assert report == expected, "as a table column"

    if option["design"]:
        words = ["design", "--vary", "%s=%s" % (name, option["example"]), "--out",
                 "d-%s.csv" % name]
        for n, t in with_base(texts).items():
            if n != name:
                words += ["--set", "%s=%s" % (n, t)]
        done = run_cli(words, folder)
        assert done.returncode == 0, done.stderr
        done = run_cli(["sweep", "d-%s.csv" % name, "--out", "ds-" + name], folder)
        assert done.returncode == 0, done.stderr
        report = json.loads((folder / ("ds-" + name) / "s1" / "report.json").read_text())
        assert report == expected, "as a design factor"

    if option["package"]:
        arguments = {}
        for n, t in with_base(texts).items():
            if n != "map":
                arguments[n.replace("-", "_")] = python_value(n, t)
        batch = marlune.run(with_base(texts)["map"], **arguments)
        assert batch.report() == expected, "as a Python argument"


def test_the_parameters_come_first_under_the_packages_names():
    names = [o["package_name"] for o in OPTIONS]
    assert names[:14] == list(marlune.params().texts)
    for option in OPTIONS:
        assert option["package_name"] == option["name"].replace("-", "_")


# A second text of each option given several times; the example again where it may repeat.
SECOND = {"uncertain": "n-ini=uniform(10)"}


@pytest.mark.parametrize("option", [o for o in OPTIONS if o["repeatable"] and o["package"]
                                    and o["kind"] == "event"],
                         ids=lambda o: o["name"])
def test_an_option_given_several_times_takes_a_list_of_texts(option, folder, monkeypatch):
    monkeypatch.chdir(folder)
    name = option["name"]
    texts = [option["example"], SECOND.get(name, option["example"])]
    words = ["--output=twice-%s.txt" % name, "--report=twice-%s.json" % name]
    words += ["--%s=%s" % (n, t) for n, t in with_base({}).items()]
    words += ["--%s=%s" % (name, t) for t in texts]
    done = run_cli(words, folder)
    assert done.returncode == 0, done.stderr
    expected = json.loads((folder / ("twice-%s.json" % name)).read_text())
    batch = marlune.run("map.txt", seed=SEED, n_sim="2", **{option["package_name"]: texts})
    assert batch.report() == expected
