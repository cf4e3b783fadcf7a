# SPDX-License-Identifier: GPL-3.0-or-later
"""Recomputes the expected minimum abundance and the risk curves of the golden batches from
their output.txt, read here line by line, and compares them with what `marlune-cli summarize`
writes into the report and the risk table: every figure must be the same double."""
import csv
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

cli, golden = sys.argv[1:3]
Z = 1.959963984540054
QUASI = 30
CHOSEN = [10, 50]


def counts_of(path):
    """Every run's yearly counts, from the run rows; the mean rows are left out."""
    runs = {}
    with open(path, newline="") as f:
        for line in f:
            fields = line.split()
            if fields[0] == "avg":
                continue
            run, year, n = (int(v) for v in fields)
            runs.setdefault(run, []).append(n)
            assert len(runs[run]) == year
    return [runs[r] for r in sorted(runs)]


def wilson(k, n):
    p = k / n
    z2 = Z * Z
    denominator = 1 + z2 / n
    centre = (p + z2 / (2 * n)) / denominator
    half = Z * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator
    lower = 0.0 if k == 0 else max(0.0, centre - half)
    upper = 1.0 if k == n else min(1.0, centre + half)
    return p, lower, upper


def thresholds(largest):
    if largest <= 100:
        return list(range(largest + 1))
    values = list(range(101))
    for i in range(1, 101):
        t = 100 + (largest - 100) * i // 100
        if t != values[-1]:
            values.append(t)
    return values


def expected_rows(runs):
    """The risk table's rows by (threshold, year): the curves and the --quasi series."""
    years = len(runs[0])
    largest = max(max(r) for r in runs)
    rows = {}
    for year in CHOSEN + [years]:
        for t in thresholds(largest):
            rows[(t, year)] = sum(min(r[:year]) < t for r in runs)
    for year in range(1, years + 1):
        rows[(QUASI, year)] = sum(min(r[:year]) < QUASI for r in runs)
    return rows


checked = 0
for case in sorted(os.listdir(golden)):
    output = os.path.join(golden, case, "output.txt")
    if not os.path.isfile(output) or os.path.getsize(output) == 0:
        continue
    runs = counts_of(output)
    n = len(runs)
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(output, work)
        subprocess.run([cli, "summarize", "output.txt", "--quasi", str(QUASI), "--report", "r.json",
                        "--risk", "r.csv", "--risk-years", ",".join(map(str, CHOSEN))],
                       cwd=work, check=True, capture_output=True)
        report = json.load(open(os.path.join(work, "r.json")))
        with open(os.path.join(work, "r.csv"), newline="") as f:
            table = list(csv.reader(f))

    lowest = [min(r) for r in runs]
    mean = sum(lowest) / n
    sd = math.sqrt(sum((v - mean) * (v - mean) for v in lowest) / (n - 1))
    half = Z * sd / math.sqrt(n)
    ema = report["expected_minimum_abundance"]
    assert (ema["runs"], ema["mean"], ema["sd"], ema["ci95_lower"], ema["ci95_upper"]) == \
        (n, mean, sd, mean - half, mean + half), (case, ema)

    assert table[0] == ["threshold", "year", "runs_below", "probability", "ci95_lower",
                        "ci95_upper"], table[0]
    rows = expected_rows(runs)
    keys = [(int(r[0]), int(r[1])) for r in table[1:]]
    assert keys == sorted(rows, key=lambda k: (k[1], k[0])), case
    for r in table[1:]:
        k = rows[(int(r[0]), int(r[1]))]
        assert int(r[2]) == k, (case, r)
        assert tuple(float(v) for v in r[3:]) == wilson(k, n), (case, r)

    curves = report["risk_curve"]
    assert curves["largest_count"] == max(max(r) for r in runs)
    assert curves["thresholds"] == thresholds(curves["largest_count"])
    assert [c["year"] for c in curves["curves"]] == CHOSEN + [len(runs[0])]
    for c in curves["curves"]:
        for i, t in enumerate(curves["thresholds"]):
            k = rows[(t, c["year"])]
            assert c["runs_below"][i] == k
            assert (c["probability"][i], c["ci95_lower"][i], c["ci95_upper"][i]) == wilson(k, n)
    checked += 1

assert checked >= 4, checked
print(f"{checked} passed, 0 failed")
