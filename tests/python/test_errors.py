# SPDX-License-Identifier: GPL-3.0-or-later
# What the package refuses and how: arguments it checks itself (ValueError, TypeError), the
# model's errors (marlune.Error with the model's message), and Ctrl-C between runs.
import shutil
import threading

import numpy as np
import pytest

import marlune
from conftest import GOLDEN, golden_params

ARRAY = np.full((10, 10), 2)

CASES = [
    # The model's own checks.
    (lambda m: marlune.run("nofile.txt"), marlune.Error, "nofile.txt: File not found"),
    (lambda m: marlune.run(m, seed=4294967296), marlune.Error,
     'seed: "4294967296" is not a whole number from 0 to 4294967295'),
    (lambda m: marlune.run(m, seed="x1"), marlune.Error,
     'seed: "x1" is not a whole number from 0 to 4294967295'),
    (lambda m: marlune.run(m, start=(16, 1)), marlune.Error,
     "start: map.txt: the map has 15 columns and 15 rows; the start cell (column 16, row 1) "
     "needs at least 16 columns and 1 rows"),
    (lambda m: marlune.run(ARRAY, start=(11, 1)), marlune.Error,
     "start: the map has 10 columns and 10 rows; the start cell (column 11, row 1) needs at "
     "least 11 columns and 1 rows"),
    (lambda m: marlune.run(m, landscape={5: "nothere.txt"}), marlune.Error,
     "nothere.txt: File not found"),
    (lambda m: marlune.read_output(m, years=100), marlune.Error,
     'map.txt line 1: "15 15" is neither a run row "RUN YEAR COUNT" nor a mean row '
     '"avg YEAR MEAN"'),
    # The package's checks of its arguments.
    (lambda m: marlune.params(n_inii=5), TypeError,
     "unknown parameter: n_inii; did you mean n_ini? (the parameters are n_ini, rep_prob, "
     "surv_prob, max_age, n_sim, alphas, betas, alphar, betar, sett_prob, alphad, betad, "
     "avg_steps, sink; the options beside them are start, start_grid, years, landscape, "
     "target_width, max_sim, ev_surv, ev_rep, ev_corr, ev_autocorr, catastrophe, harvest, "
     "harvest_min_age, supplement, step_mortality, step_cost, harvest_sex, avg_distance, "
     "habitat_table, age_rates)"),
    (lambda m: marlune.params(elephant=5), TypeError,
     "unknown parameter: elephant (the parameters are n_ini, rep_prob, "
     "surv_prob, max_age, n_sim, alphas, betas, alphar, betar, sett_prob, alphad, betad, "
     "avg_steps, sink; the options beside them are start, start_grid, years, landscape, "
     "target_width, max_sim, ev_surv, ev_rep, ev_corr, ev_autocorr, catastrophe, harvest, "
     "harvest_min_age, supplement, step_mortality, step_cost, harvest_sex, avg_distance, "
     "habitat_table, age_rates)"),
    (lambda m: marlune.run(m, n_ini=[1, 2]), TypeError, "n_ini: give a number or a text"),
    (lambda m: marlune.run(m, sink=float("nan")), ValueError, "sink: nan is not a finite number"),
    (lambda m: marlune.run(m, params=3), TypeError,
     "params: give the result of marlune.params() or a dict"),
    (lambda m: marlune.run(m, years=0), ValueError, "years: give a whole number from 1 to 10000"),
    (lambda m: marlune.run(m, start=(0, 1)), ValueError,
     "start: give the column and the row, two whole numbers, 1 or more"),
    (lambda m: marlune.run(m, start=(1, 1), start_grid="g.txt"), ValueError,
     "start_grid: the grid places every animal; give start or start_grid, not both"),
    (lambda m: marlune.run(m, start_grid=np.array([[-1]])), ValueError,
     "start_grid: the counts must be whole numbers from 0 to 2147483647"),
    (lambda m: marlune.run(np.array([[1, 300]])), ValueError,
     "map: the habitat codes must be whole numbers from 0 to 255"),
    (lambda m: marlune.run(np.array([[1.5]])), ValueError,
     "map: the habitat codes must be whole numbers from 0 to 255"),
    (lambda m: marlune.run(np.array([1, 2])), TypeError,
     "map: give a map file name or a 2-D array of habitat codes"),
    (lambda m: marlune.run(np.zeros((0, 3))), ValueError, "map: the array has no cells"),
    (lambda m: marlune.run(""), ValueError, "map: the file name is empty"),
    (lambda m: marlune.run(m, quasi=-1), ValueError, "quasi: give a whole number, 0 or more"),
    (lambda m: marlune.run(m, harvest="x"), ValueError,
     'harvest: "x" is not N or F% (animals or a percentage), optionally @Y1-Y2 or @Y1-Y2/K'),
    (lambda m: marlune.run(m, target_width=0.1), ValueError,
     "target_width: give max_sim too, the most runs the batch makes"),
    (lambda m: marlune.run(m, target_width=1.5, max_sim=9), ValueError,
     "target_width: give a number above 0, at most 1"),
    (lambda m: marlune.run(m, max_sim=3), ValueError,
     "max_sim: give target_width too; max_sim caps the runs of a batch with a target"),
    (lambda m: marlune.run(m, landscape=["a.txt"]), TypeError,
     'landscape: give a dict of maps keyed by their years, as {30: "loss.txt"}'),
    (lambda m: marlune.run(m, landscape={200: "a.txt"}), ValueError,
     "landscape: year 200 (a.txt) is past the last year, 100"),
    (lambda m: marlune.run(m, landscape={"x": "a.txt"}), ValueError,
     "landscape: 'x' is not a year, a whole number 1 or more"),
    (lambda m: marlune.run(m, landscape={150: np.full((15, 15), 2)}), ValueError,
     "landscape: year 150 (an array) is past the last year, 100"),
    (lambda m: marlune.run(m, harvest="150%"), ValueError,
     "harvest: the percentage is 150; it lies in 0..100"),
    # The imaginary part would be dropped; a NUL byte would cut the name to another file's.
    (lambda m: marlune.run(np.full((15, 15), 2 + 1j)), TypeError,
     "map: give a map file name or a 2-D array of habitat codes"),
    (lambda m: marlune.run(m + "\0evil"), marlune.Error, "map: the file name holds a NUL byte"),
    (lambda m: marlune.run(m, start_grid="grid.txt\0"), marlune.Error,
     "start_grid: the file name holds a NUL byte"),
]


@pytest.mark.parametrize("case", range(len(CASES)))
def test_refusals_say_what_is_wrong(case, small_map, monkeypatch):
    monkeypatch.chdir(small_map.parent)
    call, kind, message = CASES[case]
    with pytest.raises(kind) as raised:
        call("map.txt")
    assert str(raised.value) == message
    # Every refusal is the package's own error too, whatever Python kind it also has.
    assert isinstance(raised.value, marlune.Error)


def test_a_model_error_in_a_run_carries_the_model_message(tmp_path, monkeypatch):
    shutil.copy(GOLDEN / "map-too-small" / "map.txt", tmp_path / "map.txt")
    monkeypatch.chdir(tmp_path)
    seed, given = golden_params("map-too-small")
    with pytest.raises(marlune.Error) as raised:
        marlune.run("map.txt", seed=seed, **given)
    assert str(raised.value) == (
        "map.txt: the map has 10 columns and 30 rows; the start cell (column 11, row 14) needs "
        "at least 11 columns and 14 rows (Range check error)")
    assert issubclass(marlune.Error, Exception)


def test_ctrl_c_stops_a_batch_between_runs(small_map, monkeypatch):
    monkeypatch.setattr(marlune, "_interrupt_after", 2)
    with pytest.raises(KeyboardInterrupt):
        marlune.run(small_map, seed=1, n_sim=5, years=20)
    monkeypatch.setattr(marlune, "_interrupt_after", 0)
    # Nothing is left pending: the next batch runs whole.
    assert marlune.run(small_map, seed=1, n_sim=5, years=20).counts.shape == (5, 20)


class Stop(Exception):
    pass


def test_progress_is_told_every_run_and_scenario_and_its_exception_stops_the_work(small_map,
                                                                                  tmp_path):
    seen = []
    marlune.run(small_map, seed=1, n_sim=3, years=10, progress=lambda *a: seen.append(a))
    assert seen == [(1, 3), (2, 3), (3, 3)]

    def stop_at_two(done, total):
        if done == 2:
            raise Stop("enough")
    with pytest.raises(Stop, match="enough"):
        marlune.run(small_map, seed=1, n_sim=5, years=10, progress=stop_at_two)

    table = [{"n_ini": n, "n_sim": 1, "years": 10, "map": str(small_map)} for n in (5, 6, 7)]
    seen = []
    marlune.sweep(table, seed=1, threads=1, out=tmp_path / "s",
                  progress=lambda *a: seen.append(a))
    assert seen == sorted(set(seen)) and seen[-1] == (3, 3)
    # The sweep's progress is polled: the first call may come with any count.
    with pytest.raises(Stop):
        marlune.sweep(table, seed=1, threads=1, out=tmp_path / "t",
                      progress=lambda done, total: stop_at_two(2, total))
    for call in (lambda: marlune.run(small_map, progress=3),
                 lambda: marlune.sweep(table, progress="bar")):
        with pytest.raises(TypeError) as raised:
            call()
        assert str(raised.value) == "progress: give a function of (done, total) or None"


def test_write_output_leaves_no_file_where_it_cannot_write(small_map, tmp_path):
    batch = marlune.run(small_map, seed=1, n_sim=1, years=5)
    with pytest.raises(FileNotFoundError):
        batch.write_output(tmp_path / "missing" / "output.txt")
    batch.write_output(tmp_path / "output.txt")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["map.txt", "output.txt"]


def test_batches_run_in_threads_at_once(small_map):
    # Without the interpreter's lock each thread's batch is its own model: the results equal
    # those of the batches run one after the other.
    alone = [marlune.run(small_map, seed=s, n_sim=3, years=30).counts for s in (1, 2, 3, 4)]
    together = [None] * 4

    def work(i):
        together[i] = marlune.run(small_map, seed=i + 1, n_sim=3, years=30).counts

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert np.array_equal(a, b)
