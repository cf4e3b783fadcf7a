# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs marlune-cli on the golden batches and on summarize, then checks that every report
validates against the report schema and that the CSV files load with their headers."""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

cli, schema_path, golden = sys.argv[1:4]
with open(schema_path) as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

SUMMARY_COLUMNS = ["year", "mean", "sd", "extant_runs", "extant_mean", "extant_sd", "p05", "p25",
                   "p50", "p75", "p95", "extinct_runs", "extinction_probability",
                   "extinction_ci95_lower", "extinction_ci95_upper"]
QUASI_COLUMNS = ["quasi_runs", "quasi_probability", "quasi_ci95_lower", "quasi_ci95_upper"]
EVENT_COLUMNS = ["run", "year", "surv_max", "rep_max", "catastrophes", "harvested", "added",
                 "translocated", "short"]
EVENT_OPTIONS = ["--ev-surv", "0.05", "--ev-rep", "0.1", "--ev-corr", "0.5", "--ev-autocorr",
                 "0.3", "--catastrophe", "0.1:0.5:0.5", "--catastrophe", "0.02:0:1",
                 "--catastrophe", "0.05:0:0.5@5,5-9,9", "--harvest", "5%@1-100/2",
                 "--harvest-min-age", "1", "--harvest-sex", "f", "--supplement", "5@11,14@1-100/10",
                 "--step-mortality", "0.001", "--avg-distance", "9.6",
                 "--translocate", "4@5,5-20,20->11,14@1-100/7", "--events", "e.csv"]
PATCH_COLUMNS = ["patch", "year", "cells", "mean", "sd", "occupied_runs", "occupancy",
                 "occupancy_ci95_lower", "occupancy_ci95_upper", "empty_runs", "extinction",
                 "extinction_ci95_lower", "extinction_ci95_upper"]
PATCH_OPTIONS = ["--patches", "p.csv", "--occupancy", "o.asc"]
checked = 0
checked_events = 0
checked_patches = 0


def check_patches(folder, report):
    """The patch table has every patch and year, its last year is the report's patches, and the
    occupancy map has a share of the runs in every cell; a batch without them has neither."""
    global checked_patches
    if not os.path.exists(os.path.join(folder, "p.csv")):
        assert "patches" not in report
        return
    with open(os.path.join(folder, "p.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    patches = report["patches"]
    assert list(rows[0].keys()) == PATCH_COLUMNS, rows[0].keys()
    assert len(rows) == len(patches["patches"]) * report["years"]
    last = [r for r in rows if int(r["year"]) == report["years"]]
    for row, patch in zip(last, patches["patches"]):
        assert int(row["patch"]) == patch["patch"] and int(row["cells"]) == patch["cells"]
        assert int(row["occupied_runs"]) == patch["occupancy"]["runs_occupied"]
        assert int(row["empty_runs"]) == patch["extinction"]["runs_empty"]
        assert int(row["occupied_runs"]) + int(row["empty_runs"]) == report["runs"]
    with open(os.path.join(folder, "o.asc")) as f:
        grid = f.read().split("\n")
    assert grid[0].startswith("ncols ") and grid[1].startswith("nrows ")
    shares = [float(v) for line in grid[5:] for v in line.split()]
    assert len(shares) == int(grid[0].split()[1]) * int(grid[1].split()[1])
    assert all(0 <= v <= 1 and round(v * report["runs"], 6).is_integer() for v in shares)
    checked_patches += 1


def check_events(folder, report):
    """The events file holds every run and year, and the report the same records and their
    totals; a batch without events has no events in its report."""
    global checked_events
    if not os.path.exists(os.path.join(folder, "e.csv")):
        assert "events" not in report
        return
    events = report["events"]
    with open(os.path.join(folder, "e.csv"), newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == EVENT_COLUMNS, rows[0]
    assert len(rows) - 1 == report["years"] * report["runs"]
    assert [[float(v) for v in r] for r in rows[1:]] == events["per_year"]
    assert events["harvested"] == sum(int(r[5]) for r in rows[1:])
    assert events["added"] == sum(int(r[6]) for r in rows[1:])
    assert events["catastrophe_years"] == sum(int(r[4]) > 0 for r in rows[1:])
    assert events["translocated"] == sum(int(r[7]) for r in rows[1:])
    assert events["translocation_short"] == sum(int(r[8]) for r in rows[1:])
    assert all(int(r[7]) + int(r[8]) == (4 if (int(r[1]) - 1) % 7 == 0 else 0) for r in rows[1:])
    split = events["extinction_struck"], events["extinction_never_struck"]
    assert sum(s["runs"] for s in split) == report["runs"]
    assert sum(s["runs_extinct"] for s in split) == report["extinction"]["runs_extinct"]
    assert events["options"]["catastrophe"]["text"] == ["0.1:0.5:0.5", "0.02:0:1",
                                                        "0.05:0:0.5@5,5-9,9"]
    assert events["options"]["catastrophe"]["value"][2]["area"]["last_row"] == 9
    checked_events += 1


def check(folder, quasi, batch):
    global checked
    report = json.load(open(os.path.join(folder, "r.json")))
    validator.validate(report)
    if batch:
        check_events(folder, report)
        check_patches(folder, report)
    with open(os.path.join(folder, "s.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    expected = SUMMARY_COLUMNS + (QUASI_COLUMNS if quasi else [])
    assert list(rows[0].keys()) == expected, rows[0].keys()
    years = report["years"]
    assert [int(r["year"]) for r in rows] == list(range(1, years + 1))
    for r in rows:
        for key, value in r.items():
            assert value == "NA" or float(value) == float(value), (key, value)
    with open(os.path.join(folder, "t.csv"), newline="") as f:
        table = list(csv.DictReader(f))
    assert list(table[0].keys()) == ["run", "year", "N"]
    assert len(table) == years * report["runs"]
    # Every animal counted in a year is one animal-year; a summary of output.txt has no map.
    use = report["habitat_use"]
    if batch:
        assert use["animal_years"] == sum(int(r["N"]) for r in table), use
    else:
        assert use is None, use
    checked += 1


for case in sorted(c for c in os.listdir(golden) if os.path.isdir(os.path.join(golden, c))):
    args = open(os.path.join(golden, case, "args")).read().split()
    # The defaults, a start cell with a shorter horizon, and every event option.
    for quasi, extra in (("0", []), ("25", []), ("0", ["--start", "2,3", "--years", "20"]),
                         ("0", ["--years", "30"] + EVENT_OPTIONS),
                         ("0", ["--years", "20"] + PATCH_OPTIONS)):
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(os.path.join(golden, case, "map.txt"), work)
            files = ["--report", "r.json", "--summary", "s.csv", "--table", "t.csv", "--quasi", quasi]
            batch = subprocess.run([cli] + args + extra + files, cwd=work, capture_output=True)
            if batch.returncode != 0:
                assert not os.path.exists(os.path.join(work, "r.json"))
                continue
            check(work, quasi != "0", True)
            years = extra[extra.index("--years"):][:2] if "--years" in extra else []
            summarize = subprocess.run([cli, "summarize", "output.txt"] + years + files,
                                       cwd=work, capture_output=True)
            # A run that died out may be brought back by supplements, which an output file
            # read back does not allow.
            if summarize.returncode != 0 and b"after dying out" in summarize.stderr:
                assert "--supplement" in extra
                continue
            assert summarize.returncode == 0, summarize.stderr
            check(work, quasi != "0", False)

assert checked >= 20, checked
assert checked_patches >= 4, checked_patches
assert checked_events >= 4, checked_events
print(f"{checked} passed, 0 failed")
