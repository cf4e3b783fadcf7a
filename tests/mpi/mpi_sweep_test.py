#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""marlune-mpi under mpirun writes the same sweep folder as the threaded sweep command.

Usage: mpi_sweep_test.py MPIRUN MARLUNE_MPI MARLUNE_CLI
"""
import os
import subprocess
import sys
import tempfile
import unittest

MPIRUN, MPI, CLI = sys.argv[1:4]
# Every rank on this machine: no other hosts to reach, more ranks than CPUs allowed.
LAUNCH = [MPIRUN, "--allow-run-as-root", "--oversubscribe"]

SMALL_MAP = "15 15\n" + "2 2 2 1 2 2 2 2 0 2 2 2 2 2 2\n" * 15
TABLE = """scenario,n-ini,rep-prob,n-sim,map
a,20,0.65,2,map.txt
b,40,0.8,3,map.txt
missing,20,0.65,2,nowhere.txt
c,10,0.9,2,map.txt
"""


def run(args):
    return subprocess.run(args, capture_output=True, text=True, timeout=300)


def tree(folder):
    """Every file under the folder, by relative path, with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class MpiSweep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="marlune-mpi-")
        os.chdir(cls.tmp.name)
        for name, text in [("map.txt", SMALL_MAP), ("scenarios.csv", TABLE),
                           ("bad.csv", 'scenario,rep-prob\nx,"0,8"\n')]:
            with open(name, "w") as f:
                f.write(text)
        threaded = run([CLI, "sweep", "scenarios.csv", "--out", "threads", "--seed", "7",
                        "--threads", "2"])
        assert threaded.returncode == 1, threaded.stderr
        cls.expected = tree("threads")

    @classmethod
    def tearDownClass(cls):
        os.chdir("/")
        cls.tmp.cleanup()

    def test_writes_what_the_threaded_sweep_writes(self):
        self.assertIn("results.csv", self.expected)
        self.assertIn(".sweep.json", self.expected)
        self.assertIn(os.path.join("missing", "scenario.json"), self.expected)
        for ranks in (1, 3):
            with self.subTest(ranks=ranks):
                out = f"mpi{ranks}"
                first = run(LAUNCH + ["-np", str(ranks), MPI, "scenarios.csv", "--out", out,
                                      "--seed", "7"])
                self.assertEqual(first.returncode, 1, first.stderr)
                self.assertTrue(first.stderr.startswith("seed: 7\n"), first.stderr)
                self.assertIn(" (missing failed: nowhere.txt: File not found), ", first.stderr)
                self.assertIn("4 scenarios: 3 run, 1 failed, 0 finished before; results in "
                              f"{out}/results.csv\n", first.stdout)
                self.assertEqual(tree(out), self.expected)

                again = run(LAUNCH + ["-np", str(ranks), MPI, "scenarios.csv", "--out", out])
                self.assertEqual(again.returncode, 1, again.stderr)
                self.assertIn("4 scenarios: 0 run, 1 failed, 3 finished before; results in "
                              f"{out}/results.csv\n", again.stdout)
                self.assertEqual(tree(out), self.expected)

    def test_rows_that_all_finish_end_with_status_0(self):
        result = run(LAUNCH + ["-np", "3", MPI, "scenarios.csv", "--out", "rows", "--seed", "7",
                               "--rows", "1:2"])
        self.assertEqual(result.returncode, 0, result.stderr)
        # Half the table has no results yet, so there is no results.csv.
        self.assertEqual(result.stdout, "2 scenarios: 2 run, 0 failed, 0 finished before; "
                         "2 of 4 scenarios of the table are unfinished, so results.csv is not "
                         "written (marlune-cli status rows lists them)\n")
        self.assertEqual(tree("rows"), {path: data for path, data in self.expected.items()
                                        if path.split(os.sep)[0] in ("a", "b", ".sweep.json")})
        status = run([CLI, "status", "rows"])
        self.assertEqual(status.returncode, 1, status.stderr)
        self.assertEqual(status.stdout, "4 scenarios in rows: 2 done, 0 failed, 0 partial, "
                         "2 missing\nmissing rows: 3:4\n")

    def test_option_columns_run_as_in_the_threaded_sweep(self):
        with open("years.csv", "w") as f:
            f.write("scenario,n-ini,n-sim,years,start\nshort,20,2,30,\"3,4\"\nlong,20,2,,\n")
        threaded = run([CLI, "sweep", "years.csv", "--out", "years-threads", "--seed", "5"])
        self.assertEqual(threaded.returncode, 0, threaded.stderr)
        result = run(LAUNCH + ["-np", "2", MPI, "years.csv", "--out", "years-mpi", "--seed", "5"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree("years-mpi"), tree("years-threads"))
        self.assertIn(b'"years": 30,', tree("years-mpi")[os.path.join("short", "report.json")])

    def test_event_columns_run_as_in_the_threaded_sweep(self):
        with open("events.csv", "w") as f:
            f.write("scenario,n-ini,n-sim,ev-surv,catastrophe,harvest,supplement\n"
                    "ev,20,2,0.05,0.1:0.5:0.5,5@2-20/2,\"3@4,4\"\n"
                    "wide,20,2,,,150%,\n"
                    "none,20,2,,,,\n")
        threaded = run([CLI, "sweep", "events.csv", "--out", "events-threads", "--seed", "3"])
        self.assertEqual(threaded.returncode, 1, threaded.stderr)
        result = run(LAUNCH + ["-np", "2", MPI, "events.csv", "--out", "events-mpi", "--seed",
                               "3"])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(" (wide failed: harvest: the percentage is 150; it lies in 0..100)",
                      result.stderr)
        self.assertEqual(tree("events-mpi"), tree("events-threads"))
        self.assertIn(b'"harvest": "5@2-20/2"', tree("events-mpi")[os.path.join("ev",
                                                                                "scenario.json")])

    def test_errors_stop_every_rank(self):
        cases = [
            (["bad.csv", "--out", "bad"],
             'error: bad.csv line 2, column 2 (rep-prob): "0,8" is not a number\n'),
            (["scenarios.csv", "--out", "foreign"],
             'error: foreign holds "notes", which is not a scenario of this table; give the '
             "sweep another --out folder\n"),
        ]
        os.makedirs(os.path.join("foreign", "notes"), exist_ok=True)
        for args, message in cases:
            with self.subTest(args=args):
                result = run(LAUNCH + ["-np", "3", MPI] + args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith(message), result.stderr)
                self.assertEqual(result.stdout, "")

    def test_rows_whose_map_changed_are_refused_on_every_number_of_ranks(self):
        with open("changing.txt", "w") as f:
            f.write(SMALL_MAP)
        with open("changing.csv", "w") as f:
            f.write("scenario,n-ini,n-sim,map\nx,20,2,changing.txt\ny,30,2,changing.txt\n")
        message = ("error: {out}: rows 1:2 ran on a map that has changed since; run the sweep "
                   "with --redo-changed to run them again\n")
        for ranks in (1, 2, 3):
            with self.subTest(ranks=ranks):
                out = f"changed{ranks}"
                with open("changing.txt", "w") as f:
                    f.write(SMALL_MAP)
                first = run(LAUNCH + ["-np", str(ranks), MPI, "changing.csv", "--out", out,
                                      "--seed", "4"])
                self.assertEqual(first.returncode, 0, first.stderr)
                done = tree(out)
                with open("changing.txt", "w") as f:
                    f.write(SMALL_MAP.replace("0", "1"))
                again = run(LAUNCH + ["-np", str(ranks), MPI, "changing.csv", "--out", out])
                self.assertEqual(again.returncode, 1, again.stderr)
                self.assertIn(message.format(out=out), again.stderr)
                self.assertEqual(again.stdout, "")
                self.assertEqual(tree(out), done)
                redo = run(LAUNCH + ["-np", str(ranks), MPI, "changing.csv", "--out", out,
                                     "--redo-changed"])
                self.assertEqual(redo.returncode, 0, redo.stderr)
                self.assertIn("2 scenarios: 2 run, 0 failed, 0 finished before", redo.stdout)
                self.assertNotEqual(tree(out), done)

    def test_seeds_are_decimal_and_in_range(self):
        message = "marlune-mpi: --seed: the seed is a whole number from 0 to 18446744073709551615\n"
        for seed in ["-1", "18446744073709551616", "99999999999999999999", "0x10"]:
            with self.subTest(seed=seed):
                result = run(LAUNCH + ["-np", "2", MPI, "scenarios.csv", "--out", "s",
                                       "--seed=" + seed])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith(message), result.stderr)
                self.assertFalse(os.path.exists("s"))
        result = run(LAUNCH + ["-np", "2", MPI, "scenarios.csv", "--out", "s", "--seed", "010",
                               "--rows", "1:1"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stderr.startswith("seed: 10\n"), result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
