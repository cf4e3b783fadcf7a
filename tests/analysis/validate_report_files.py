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
checked = 0


def check(folder, quasi, batch):
    global checked
    report = json.load(open(os.path.join(folder, "r.json")))
    validator.validate(report)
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
    # The defaults, and a start cell with a shorter horizon.
    for quasi, extra in (("0", []), ("25", []), ("0", ["--start", "2,3", "--years", "20"])):
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(os.path.join(golden, case, "map.txt"), work)
            files = ["--report", "r.json", "--summary", "s.csv", "--table", "t.csv", "--quasi", quasi]
            batch = subprocess.run([cli] + args + extra + files, cwd=work, capture_output=True)
            if batch.returncode != 0:
                assert not os.path.exists(os.path.join(work, "r.json"))
                continue
            check(work, quasi != "0", True)
            summarize = subprocess.run([cli, "summarize", "output.txt"] + extra[2:] + files,
                                       cwd=work, capture_output=True)
            assert summarize.returncode == 0, summarize.stderr
            check(work, quasi != "0", False)

assert checked >= 12, checked
print(f"{checked} passed, 0 failed")
