# SPDX-License-Identifier: GPL-3.0-or-later
# What the Python package's tests share: the golden batches and marlune-cli, run in a folder of
# the test's own.
import os
import pathlib
import shlex
import subprocess

import numpy as np
import pytest

GOLDEN = pathlib.Path(os.environ.get("MARLUNE_GOLDEN_DIR", ""))
CLI = os.environ.get("MARLUNE_CLI", "marlune-cli")

# The golden batches that end with their result; map-too-small ends with an error.
GOLDEN_BATCHES = ["defaults-5-runs", "fractional-exponents", "short-walks",
                  "sink-heavy-extinctions"]


def golden_args(name):
    """The command-line options of a golden batch, as words."""
    return shlex.split((GOLDEN / name / "args").read_text())


def golden_params(name):
    """The seed and the parameters of a golden batch, as run() takes them; the map is left out."""
    seed = None
    given = {}
    words = golden_args(name)
    i = 0
    while i < len(words):
        word = words[i]
        if word == "--seed":
            seed = int(words[i + 1])
            i += 2
            continue
        option, _, value = word[2:].partition("=")
        if option != "map":
            given[option.replace("-", "_")] = value
        i += 1
    return seed, given


def map_array(path):
    """The habitat codes of a map text as a 2-D array, the text's first row first."""
    lines = pathlib.Path(path).read_text().split("\n")[1:]
    return np.array([[int(v) for v in line.split()] for line in lines if line.strip()],
                    dtype=np.uint8)


def run_cli(args, cwd):
    return subprocess.run([CLI] + list(args), cwd=cwd, capture_output=True, text=True)


@pytest.fixture
def small_map(tmp_path):
    """A 15 x 15 map text with a column of poor habitat and one of non-habitat."""
    rows = ["2 2 2 1 2 2 2 2 0 2 2 2 2 2 2"] * 15
    path = tmp_path / "map.txt"
    path.write_text("15 15\n" + "\n".join(rows) + "\n")
    return path
