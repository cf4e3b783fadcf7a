#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web build's command line under node against the native one, in one run: the same
typical batch (the window's defaults on the bundled map, 100 runs) by each, alternately, several
times; prints the CPU time (user + system) of each and their ratio, and checks that both wrote
the same output.txt.

Usage: bench/web_vs_native.py NATIVE_MARLUNE_CLI WEB_MARLUNE_CLI_JS [REPEATS]
"""
import filecmp
import os
import resource
import shutil
import subprocess
import sys
import tempfile

ARGS = ["--seed", "1", "--n-sim=100", "--map=map.txt"]


def cpu_seconds(command, folder):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command + ARGS, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    native, web = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "map.txt")
    with tempfile.TemporaryDirectory() as work:
        folders = {}
        for name in ("native", "web"):
            folders[name] = os.path.join(work, name)
            os.mkdir(folders[name])
            shutil.copy(source, os.path.join(folders[name], "map.txt"))
        commands = {"native": [native], "web": ["node", "--no-experimental-fetch", web]}
        best = {}
        for _ in range(repeats):
            for name, command in commands.items():
                seconds = cpu_seconds(command, folders[name])
                best[name] = min(best.get(name, seconds), seconds)
        same = filecmp.cmp(os.path.join(folders["native"], "output.txt"),
                           os.path.join(folders["web"], "output.txt"), shallow=False)
    print(f"native: {best['native']:.3f} s CPU, node: {best['web']:.3f} s CPU "
          f"(best of {repeats}); node / native: {best['web'] / best['native']:.2f}")
    print("output.txt: " + ("the same" if same else "DIFFERENT"))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
