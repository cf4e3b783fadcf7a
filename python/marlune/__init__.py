# SPDX-License-Identifier: GPL-3.0-or-later
"""marlune: batches of replicate runs of the population model, from Python.

    import marlune
    p = marlune.params(n_ini=20, rep_prob=0.65, n_sim=100)
    batch = marlune.run("map.txt", p, seed=42)
    batch.counts           # runs x years, NumPy
    batch.summary          # the per-year figures (pandas DataFrame when pandas is installed)
    batch.extinction       # probability, interval and times of extinction
    batch.write_output("output.txt")

The model's errors raise marlune.Error with the model's message; Ctrl-C stops a batch after
the run in progress with KeyboardInterrupt.
"""

import csv
import io
import json
import math
import numbers
import os
import tempfile

try:
    import numpy as np
except ImportError:  # import marlune still works; what returns arrays says what is missing
    np = None

from . import _marlune
from ._marlune import Error, __version__


class OptionError(Error, ValueError):
    """A value given to a function of the package that it cannot take: the message names the
    argument (or the table's column and row) and says what is wrong."""


class OptionTypeError(Error, TypeError):
    """An argument of a type the function cannot take: the message names it and says what to
    give."""



__all__ = ["Error", "OptionError", "OptionTypeError", "Params", "Batch", "Extinction",
           "MinimumAbundance", "params",
           "run", "read_output", "design", "sweep", "read_sweep", "sensitivity", "compare"]

# The tests interrupt a batch after this many runs (0: never), as Ctrl-C would.
_interrupt_after = 0


def _need_numpy(what):
    if np is None:
        raise ImportError("marlune.%s needs NumPy (Debian's python3-numpy)" % what)


def _is_numpy_scalar(x):
    return np is not None and isinstance(x, np.generic)


def _dash_to_underscore(name):
    return name.replace("-", "_")


def _underscore_to_dash(name):
    return name.replace("_", "-")


def _parameter_defaults():
    """The model's parameters under their Python names ("n_ini"), with the window's texts."""
    return {_dash_to_underscore(name): text for name, text in _marlune.parameter_defaults()}


def _number_text(x):
    """The shortest text that reads back to the number: whole numbers without an exponent."""
    if isinstance(x, numbers.Integral):
        return str(int(x))
    x = float(x)
    if x == math.trunc(x) and abs(x) < 1e15:
        return "%.0f" % x
    return repr(x)


def _value_text(x, what):
    """The text of one value: a text as it is, a number as its shortest text."""
    if _is_numpy_scalar(x):
        x = x.item()
    if isinstance(x, bool):
        raise OptionTypeError("%s: give a number or a text" % what)
    if isinstance(x, str):
        return x
    if isinstance(x, numbers.Real):
        if not math.isfinite(x):
            raise OptionError("%s: %s is not a finite number" % (what, x))
        return _number_text(x)
    raise OptionTypeError("%s: give a number or a text" % what)


def _whole(x):
    """x as an int when it is a whole number (not a bool), else None."""
    if _is_numpy_scalar(x):
        x = x.item()
    if isinstance(x, bool) or not isinstance(x, numbers.Real):
        return None
    if isinstance(x, numbers.Integral):
        return int(x)
    if math.isfinite(x) and x == math.trunc(x):
        return int(x)
    return None


_INT_MAX = 2147483647

# The event and management options, from the program's table of options: an option added
# there is taken here by its name, as its text.
_EVENT_OPTIONS = tuple(o["package_name"] for o in json.loads(_marlune.options_json())
                       if o["kind"] == "event")
# The options given several times (catastrophe, supplement, ...): a list of texts, joined by ";"
# as a table's cell joins them.
_REPEATABLE = {o["package_name"]: o["example"] for o in json.loads(_marlune.options_json())
               if o["repeatable"]}
_OPTIONS = ("start", "years", "start_grid", "landscape") + _EVENT_OPTIONS + (
    "target_width", "max_sim", "habitat_table", "age_rates")


def _start_cell(start):
    try:
        cell = tuple(_whole(v) for v in start)
    except TypeError:
        cell = ()
    if len(cell) != 2 or any(v is None or v < 1 or v > _INT_MAX for v in cell):
        raise OptionError("start: give the column and the row, two whole numbers, 1 or more")
    return cell


def _horizon(years):
    most = _marlune.batch_limits()["max_years"]
    value = _whole(years)
    if value is None or value < 1 or value > most:
        raise OptionError("years: give a whole number from 1 to %d" % most)
    return value


def _grid_array(x, what, low, high, form):
    """A 2-D array of whole numbers from low to high, rows x columns, as int64."""
    _need_numpy("%s as an array" % what)
    a = np.asarray(x)
    # Complex numbers are numbers to NumPy, but their imaginary parts would be dropped.
    if (a.ndim != 2 or not (np.issubdtype(a.dtype, np.number) or a.dtype == np.bool_) or
            np.iscomplexobj(a)):
        raise OptionTypeError(form)
    if a.size == 0:
        raise OptionError("%s: the array has no cells" % what)
    f = a.astype(np.float64)
    if not (np.all(np.isfinite(f)) and np.all(f == np.trunc(f)) and f.min() >= low and
            f.max() <= high):
        raise OptionError("%s: the %s must be whole numbers from %d to %d" %
                         (what, "habitat codes" if high == 255 else "counts", low, high))
    return np.ascontiguousarray(a, dtype=np.int64)


def _map_codes(map, what="map"):
    return _grid_array(map, what, 0, 255,
                       "%s: give a map file name or a 2-D array of habitat codes" % what)


def _file_name(x):
    if isinstance(x, os.PathLike):
        x = os.fspath(x)
    return x if isinstance(x, str) and x else None


# The columns of the tables that scale the rates that hold whole numbers: a float column of
# pandas (one with a missing capacity) gives them as 3.0, which the table's reader refuses.
_WHOLE_COLUMNS = ("code", "capacity", "age")


def _table_cell(value, whole):
    if _is_numpy_scalar(value):
        value = value.item()
    if _missing(value):
        return ""
    if isinstance(value, float):
        if whole and math.isfinite(value) and value == math.trunc(value):
            return str(int(value))
        # The shortest text that reads back to the same number.
        return repr(value)
    return str(value)


def _rate_table(x, name):
    """A habitat table or rates by age: a file name, or a pandas DataFrame or dict of columns
    (lists or arrays, names as the file's header has them) as the CSV text the file would hold,
    marked as such by a tuple ("csv", text)."""
    file = _file_name(x)
    if file is not None:
        return file
    form = "%s: give a CSV file name, a pandas DataFrame or a dict of columns" % name
    if isinstance(x, dict):
        columns = dict(x)
    elif hasattr(x, "columns") and hasattr(x, "iloc"):
        columns = {c: x[c].tolist() for c in x.columns}
    else:
        raise OptionTypeError(form)
    if not columns:
        raise OptionError("%s: the table has no columns" % name)
    try:
        columns = {str(c): list(v) for c, v in columns.items()}
    except TypeError:
        raise OptionTypeError(form) from None
    if len({len(v) for v in columns.values()}) != 1:
        raise OptionError("%s: the columns differ in length" % name)
    lines = [",".join(_csv_cell(c) for c in columns)]
    for i in range(len(next(iter(columns.values())))):
        lines.append(",".join(_csv_cell(_table_cell(v[i], c in _WHOLE_COLUMNS))
                              for c, v in columns.items()))
    return ("csv", "\n".join(lines) + "\n")


def _landscape(landscape, years):
    form = "landscape: give a dict of maps keyed by their years, as {30: \"loss.txt\"}"
    if not isinstance(landscape, dict):
        raise OptionTypeError(form)
    changes = []
    for key, map in landscape.items():
        year = _whole(key) if not isinstance(key, str) else (
            int(key) if key.isdigit() and key.isascii() else None)
        if year is None or year < 1:
            raise OptionError("landscape: %r is not a year, a whole number 1 or more" % (key,))
        if year > years:
            # Named as the batch names a map past the horizon.
            name = _file_name(map)
            raise OptionError("landscape: year %d (%s) is past the last year, %d" %
                              (year, name if name is not None else "an array", years))
        if any(year == y for y, _ in changes):
            raise OptionError("landscape: year %d is given twice" % year)
        what = "landscape: year %d" % year
        name = _file_name(map)
        if name is None:
            if isinstance(map, str):
                raise OptionError("%s: the file name is empty" % what)
            map = _map_codes(map, what)
        else:
            map = name
        changes.append((year, map))
    changes.sort(key=lambda change: change[0])
    return changes


def _event_text(x, name):
    if name in _REPEATABLE:
        form = {"catastrophe": '"P:S:R"', "supplement": '"N@COL,ROW"',
                "translocate": '"N@SOURCE->COL,ROW"'}.get(name, '"%s"' % _REPEATABLE[name])
        if isinstance(x, str):
            x = [x]
        if not isinstance(x, (list, tuple)) or not all(isinstance(v, str) for v in x):
            raise OptionTypeError("%s: give a text or a list of texts %s" % (name, form))
        text = ";".join(x)
    else:
        text = _value_text(x, name)
    problem = _marlune.event_problem(_underscore_to_dash(name), text)
    if problem:
        raise OptionError("%s: %s" % (name, problem))
    return text


class Params:
    """The parameters of a batch: the texts the model reads, as the window's edit boxes hold
    them, and the options beside them (start, years, start_grid, landscape, the events,
    target_width, max_sim, habitat_table and age_rates) where they were given. Made by marlune.params()."""

    def __init__(self, texts, options):
        self.texts = texts
        self.options = options

    def __getitem__(self, name):
        if name in self.texts:
            return self.texts[name]
        return self.options[name]

    def __eq__(self, other):
        return (isinstance(other, Params) and self.texts == other.texts and
                repr(self.options) == repr(other.options))

    def __repr__(self):
        given = ", ".join("%s=%r" % (k, v) for k, v in self.texts.items())
        for k, v in self.options.items():
            if np is not None and isinstance(v, np.ndarray):
                v = "array of %d rows and %d columns" % v.shape
            given += ", %s=%r" % (k, v)
        return "marlune.params(%s)" % given


def _unknown_parameter(given_name, parameters):
    """The message for a name params() does not know: the nearest name when one is near, the
    parameters and the options beside them."""
    options = [n for n in _marlune.option_names() if n not in parameters and n not in ("map",
                                                                                       "seed")]
    text = "unknown parameter: %s" % given_name
    near = _marlune.nearest_name(given_name, parameters + options)
    if near is not None:
        text += "; did you mean %s?" % near
    return "%s (the parameters are %s; the options beside them are %s)" % (
        text, ", ".join(parameters), ", ".join(options))


def params(start=None, years=None, start_grid=None, landscape=None, ev_surv=None, ev_rep=None,
           ev_corr=None, ev_autocorr=None, catastrophe=None, harvest=None,
           harvest_min_age=None, supplement=None, target_width=None, max_sim=None,
           habitat_table=None, age_rates=None, **texts):
    """The parameters of a batch, as marlune.Params.

    Every parameter of the model is given under its name with underscores (n_ini, rep_prob,
    surv_prob, max_age, n_sim, alphas, betas, alphar, betar, sett_prob, alphad, betad,
    avg_steps, sink), as a number or as a text the model reads as the window does; the others
    keep the window's defaults. A name the model does not know is refused with the list of
    those it knows. A text the model would read as 0, or a probability outside 0..1, gives a
    warning.

    Beside them: start (column, row), years (the horizon), start_grid (a grid file name or a
    2-D array of counts), landscape (a dict of maps keyed by the year from which each holds,
    each a map file name or a 2-D array of habitat codes), the events ev_surv, ev_rep,
    ev_corr, ev_autocorr, catastrophe, harvest, harvest_min_age and supplement (texts as the
    command line's options take them; catastrophe and supplement may be lists), and
    target_width with max_sim (runs until the extinction probability's 95 % interval is that
    narrow, making at most max_sim runs). habitat_table (columns code, rep, surv, sett and
    optionally capacity) and age_rates (columns age, sex, rep, surv) are each a CSV file name,
    or a pandas DataFrame or dict of columns holding what the file would.
    """
    import warnings

    result = _parameter_defaults()
    given_events = dict(ev_surv=ev_surv, ev_rep=ev_rep, ev_corr=ev_corr,
                        ev_autocorr=ev_autocorr, catastrophe=catastrophe, harvest=harvest,
                        harvest_min_age=harvest_min_age, supplement=supplement)
    # Event options of the table beyond those named above come by their names too.
    for given_name in list(texts):
        if _dash_to_underscore(given_name) in _EVENT_OPTIONS:
            given_events[_dash_to_underscore(given_name)] = texts.pop(given_name)
    for given_name, value in texts.items():
        name = _dash_to_underscore(given_name)
        if name not in result:
            raise OptionTypeError(_unknown_parameter(given_name, list(result)))
        result[name] = _value_text(value, name)
        # The window reads a text that is not a number as 0, and runs with any value; here such
        # a text is almost always a typo.
        problem = _marlune.parameter_warning(_underscore_to_dash(name), result[name])
        if problem:
            warnings.warn("%s: %s" % (name, problem), stacklevel=2)
    options = {}
    if start is not None and start_grid is not None:
        raise OptionError("start_grid: the grid places every animal; give start or start_grid, "
                         "not both")
    if start is not None:
        options["start"] = _start_cell(start)
    if years is not None:
        options["years"] = _horizon(years)
    if start_grid is not None:
        name = _file_name(start_grid)
        options["start_grid"] = name if name is not None else _grid_array(
            start_grid, "start_grid", 0, _INT_MAX,
            "start_grid: give a grid file name or a 2-D array of counts")
    if landscape is not None:
        changes = _landscape(landscape, options.get("years",
                                                    _marlune.batch_limits()["years"]))
        if changes:
            options["landscape"] = changes
    if habitat_table is not None:
        options["habitat_table"] = _rate_table(habitat_table, "habitat_table")
    if age_rates is not None:
        options["age_rates"] = _rate_table(age_rates, "age_rates")
    if max_sim is not None and target_width is None:
        raise OptionError("max_sim: give target_width too; max_sim caps the runs of a batch with "
                         "a target")
    if target_width is not None:
        width = target_width.item() if _is_numpy_scalar(target_width) else target_width
        if (isinstance(width, bool) or not isinstance(width, numbers.Real) or
                not (0 < width <= 1)):
            raise OptionError("target_width: give a number above 0, at most 1")
        if max_sim is None:
            raise OptionError("target_width: give max_sim too, the most runs the batch makes")
        runs = _whole(max_sim)
        if runs is None or runs < 1 or runs > _INT_MAX:
            raise OptionError("max_sim: give a whole number, 1 or more")
        options["target_width"] = float(width)
        options["max_sim"] = runs
    for name in _EVENT_OPTIONS:
        if given_events.get(name) is not None:
            text = _event_text(given_events[name], name)
            if text:
                options[name] = text
    return Params(result, options)


def _read_csv(path, **kwargs):
    import pandas

    # The figures are written as the shortest texts that read back to them; pandas' own parser
    # would be off in the last bit.
    return pandas.read_csv(path, keep_default_na=False, na_values=["NA"],
                           float_precision="round_trip", **kwargs)


def _csv_table(text):
    """A table the batch wrote as CSV (the per-year figures, the events): a pandas DataFrame,
    or a dict of NumPy arrays without pandas. "NA" is NaN."""
    try:
        import pandas
    except ImportError:
        pandas = None
    if pandas is not None:
        return _read_csv(io.StringIO(text))
    rows = list(csv.reader(io.StringIO(text)))
    table = {}
    for i, name in enumerate(rows[0]):
        values = [row[i] for row in rows[1:]]
        if name == "year" or all(v.lstrip("-").isdigit() for v in values):
            table[name] = np.array([int(v) for v in values], dtype=np.int64)
        else:
            table[name] = np.array([math.nan if v == "NA" else float(v) for v in values])
    return table


class Extinction:
    """The extinction of a batch's runs by its last year: the runs, how many died out, the
    probability with its standard error and 95 % interval (lower, upper), and the mean and
    median of the year of extinction over the runs that died out (None when none did)."""

    def __init__(self, d):
        self.runs = d["runs"]
        self.extinct = d["extinct"]
        self.probability = d["probability"]
        self.se = d["se"]
        self.lower = d["lower"]
        self.upper = d["upper"]
        self.mean_time = d["mean_time"]
        self.median_time = d["median_time"]

    @property
    def interval(self):
        """The 95 % interval of the probability, (lower, upper)."""
        return (self.lower, self.upper)

    def __repr__(self):
        return ("Extinction(runs=%d, extinct=%d, probability=%r, interval=(%r, %r), "
                "mean_time=%r, median_time=%r)" %
                (self.runs, self.extinct, self.probability, self.lower, self.upper,
                 self.mean_time, self.median_time))


class MinimumAbundance:
    """The expected minimum abundance of a batch: each run's smallest count over years 1 to the
    horizon, averaged over the runs (mean), with its standard deviation (sd) and normal 95 %
    interval (lower, upper; NaN below two runs), as the report's expected_minimum_abundance."""

    def __init__(self, d):
        self.runs = d["runs"]
        self.mean = d["mean"]
        self.sd = d["sd"]
        self.lower = d["lower"]
        self.upper = d["upper"]

    @property
    def interval(self):
        """The 95 % interval of the mean, (lower, upper)."""
        return (self.lower, self.upper)

    def __repr__(self):
        return ("MinimumAbundance(runs=%d, mean=%r, sd=%r, interval=(%r, %r))" %
                (self.runs, self.mean, self.sd, self.lower, self.upper))


class Batch:
    """One batch of replicate runs, made by marlune.run().

    counts: the population of every run in every year, a NumPy int array of runs x years.
    summary: the per-year figures over the runs (a pandas DataFrame, or a dict of arrays
    without pandas). extinction: marlune.Extinction. quasi: the same for the fall below the
    quasi-extinction threshold (None without one). events: with environmental variation,
    catastrophes or management, what they did in every year of every run (run, year, surv_max,
    rep_max, catastrophes, harvested, added: the table of marlune-cli --events), else None.
    seed: the seed in force. params: the marlune.Params the batch ran with. ema:
    marlune.MinimumAbundance. risk_curve: the quasi-extinction risk curves as marlune-cli --risk
    writes them (threshold, year, runs_below, probability, ci95_lower, ci95_upper; as summary);
    risk_svg() draws them. patches: for a batch run with patches=FILE, the patch table (patch,
    year, cells, mean, sd, occupied_runs, occupancy, ..., extinction, ...: the table of
    marlune-cli --patches), else None.
    """

    def __init__(self, result, params, output):
        self.counts = result["counts"]
        self.summary = _csv_table(result["summary_csv"])
        events = result["events_csv"]
        self.events = _csv_table(events) if events is not None else None
        patches = result["patches_csv"]
        self.patches = _csv_table(patches) if patches is not None else None
        self.extinction = Extinction(result["extinction"])
        self.quasi = Extinction(result["quasi"]) if result["quasi"] is not None else None
        self.seed = result["seed"]
        self.params = params
        self.ema = MinimumAbundance(result["ema"])
        self.risk_curve = _csv_table(result["risk_csv"])
        self._risk_svg = result["risk_svg"]
        self._report = result["report"]
        self._text = result["text"]
        self._output = output

    def report(self):
        """The batch's report, as marlune-cli --report writes it, as a dict."""
        return json.loads(self._report)

    def risk_svg(self, path=None):
        """The risk curves drawn as SVG, as marlune-cli --risk-svg draws them: the text, also
        written to path unless it is None (whole or not at all)."""
        if path is not None:
            _write_whole(os.fspath(path), self._risk_svg.encode())
        return self._risk_svg

    def write_output(self, path):
        """Writes the batch's output file, the output.txt marlune-cli writes, to path. The file
        appears whole or not at all."""
        _write_whole(os.fspath(path), self._output)

    def __str__(self):
        return self._text

    def __repr__(self):
        return "<marlune.Batch: %d runs, seed %d>\n%s" % (self.counts.shape[0], self.seed,
                                                         self._text)


def _write_whole(path, data):
    """Writes data to path through a temporary file beside it: whole or not at all."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(prefix=".marlune-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _risk_years(years):
    """The years of the risk curves besides the horizon: a list of whole numbers, 1 or more."""
    if years is None:
        return []
    if isinstance(years, (str, bytes)) or not hasattr(years, "__iter__"):
        years = [years]
    values = [_whole(y) for y in years]
    if any(v is None or v < 1 or v > _INT_MAX for v in values):
        raise OptionError("risk_years: give whole numbers, 1 or more")
    return values


def _count_value(x, what):
    value = _whole(x)
    if value is None or value < 0 or value > _INT_MAX:
        raise OptionError("%s: give a whole number, 0 or more" % what)
    return value


def _progress_function(progress):
    if progress is not None and not callable(progress):
        raise OptionTypeError("progress: give a function of (done, total) or None")
    return progress


def _where_they_persist(patches, patch_grid, occupancy, occupancy_years):
    """The files of run()'s patches and occupancy maps, checked: names, and whole years."""
    files = {}
    for name, value in (("patches", patches), ("patch_grid", patch_grid),
                        ("occupancy", occupancy)):
        if value is None:
            files[name] = ""
            continue
        file = _file_name(value)
        if file is None:
            raise OptionTypeError("%s: give a file name or None" % name)
        files[name] = file
    years = []
    if occupancy_years is not None:
        given = [occupancy_years] if _whole(occupancy_years) is not None else occupancy_years
        try:
            given = list(given)
        except TypeError:
            raise OptionTypeError("occupancy_years: give a year or a list of years") from None
        for year in given:
            value = _whole(year)
            if value is None or value < 1 or value > _INT_MAX:
                raise OptionError("occupancy_years: give whole numbers, 1 or more")
            years.append(value)
    files["occupancy_years"] = years
    return files


def run(map, params=None, seed=None, quasi=0, *, n_sim=None, progress=None, risk_years=None,
        patches=None, patch_grid=None, occupancy=None, occupancy_years=None, **more):
    """Runs one batch, as marlune-cli does, and returns a marlune.Batch.

    map: a map file name (any format the model reads), or a 2-D NumPy array of habitat codes
    (rows x columns, the first row being the map text's first row). params: a marlune.Params,
    a dict of parameters, or None for the defaults; parameters given here by name (n_sim and
    any other) are added to it. seed: a whole number from 0 to 4294967295, or None for a seed
    from the clock (batch.seed tells it). quasi: the quasi-extinction threshold, 0 for none.
    risk_years: years besides the last with a risk curve (batch.risk_curve), e.g. [10, 50].
    progress: None, or a function called after every run with the runs done and the runs of
    the batch; an exception it raises stops the batch. patches, occupancy: files to write the
    patch table (CSV) and the occupancy map (an ESRI ASCII grid, .asc) to, as marlune-cli
    --patches and --occupancy do; batch.patches has the table. patch_grid: a grid file naming
    the patches (--patch-grid). occupancy_years: a year or a list of years whose occupancy maps
    are written beside the last year's (--occupancy-years).

    The batch runs without the interpreter lock. Ctrl-C stops it after the run in progress with
    KeyboardInterrupt; an error of the model raises marlune.Error with the model's message.
    """
    _need_numpy("run")
    progress = _progress_function(progress)
    persist = _where_they_persist(patches, patch_grid, occupancy, occupancy_years)
    make = globals()["params"]
    if n_sim is not None:
        more["n_sim"] = n_sim
    if params is None:
        chosen = make(**more)
    elif isinstance(params, dict):
        chosen = make(**dict(params, **more))
    elif isinstance(params, Params):
        # The parameters given here replace those of `params`; they are checked alone.
        extra = make(**more)
        texts = dict(params.texts)
        for name in more:
            name = _dash_to_underscore(name)
            if name in texts:
                texts[name] = extra.texts[name]
        options = dict(params.options)
        options.update(extra.options)
        if "start" in extra.options:
            options.pop("start_grid", None)
        if "start_grid" in extra.options:
            options.pop("start", None)
        chosen = Params(texts, options)
    else:
        raise OptionTypeError("params: give the result of marlune.params() or a dict")

    codes = None
    map_file = _file_name(map)
    if map_file is None:
        if isinstance(map, str):
            raise OptionError("map: the file name is empty")
        codes = _map_codes(map)
        map_file = ""
    quasi = _count_value(quasi, "quasi")
    risk_years = _risk_years(risk_years)
    seed_text = "" if seed is None else _value_text(seed, "seed")
    texts = {_underscore_to_dash(k): v for k, v in chosen.texts.items()}
    o = chosen.options
    options = dict(start=o.get("start"), years=o.get("years",
                                                     _marlune.batch_limits()["years"]),
                   start_grid=o.get("start_grid"), landscape=o.get("landscape", []),
                   events=[(_underscore_to_dash(n), o[n]) for n in _EVENT_OPTIONS if n in o],
                   target_width=o.get("target_width", 0.0), max_sim=o.get("max_sim", 0),
                   habitat_table=o.get("habitat_table"), age_rates=o.get("age_rates"),
                   risk_years=risk_years, **persist)
    with tempfile.TemporaryDirectory(prefix="marlune-") as folder:
        output = os.path.join(folder, "output.txt")
        result = _marlune.run_batch(texts, map_file, codes, seed_text, quasi, output, options,
                                    _interrupt_after, progress)
        with open(output, "rb") as f:
            written = f.read()
    return Batch(result, chosen, written)


def read_output(path, years=None):
    """The counts of an output file of runs of `years` years (the default horizon when None),
    read back with the model's checks: a NumPy int array of runs x years."""
    _need_numpy("read_output")
    if years is None:
        years = _marlune.batch_limits()["years"]
    return _marlune.read_output(os.fspath(path), _horizon(years))


def _scenario_columns():
    """The columns a table of scenarios may have, under Python's names, as the options table
    gives them (the parameters first; "landscape" is a schedule file), "scenario" after
    "seed"."""
    columns = [_dash_to_underscore(c) for c in _marlune.table_columns()]
    columns.insert(columns.index("seed") + 1, "scenario")
    return columns


def _csv_cell(text):
    return '"' + text.replace('"', '""') + '"'


def _missing(value):
    if value is None:
        return True
    try:
        return bool(value != value)  # NaN, pandas.NA
    except (TypeError, ValueError):
        return False


def _rows_of(table):
    """The columns and rows of a pandas DataFrame or a list of dicts."""
    if isinstance(table, (list, tuple)):
        if not all(isinstance(row, dict) for row in table):
            raise OptionTypeError("table: give a pandas DataFrame or a list of dicts")
        columns = []
        for row in table:
            columns += [c for c in row if c not in columns]
        return columns, [[row.get(c) for c in columns] for row in table]
    if hasattr(table, "columns") and hasattr(table, "itertuples"):
        columns = [str(c) for c in table.columns]
        return columns, [list(row) for row in table.itertuples(index=False, name=None)]
    raise OptionTypeError("table: give a pandas DataFrame or a list of dicts")


def _table_message(fault, columns):
    """A fault of the table reader (message, problem, column, row) in the terms of the table:
    its column names and row numbers."""
    message, problem, column, row = fault
    if not problem:
        return message
    where = []
    if column > 0:
        where.append("column %s" % columns[column - 1])
    if row > 0:
        where.append("row %d" % row)
    return "table: %s: %s" % (", ".join(where), problem)


_DESIGN_METHODS = ("factorial", "oat", "lhs", "morris", "sobol")


def _design_texts(given, what):
    """{name: value} as the design command's NAME=VALUE texts: a value is a text as the command
    takes it after "NAME=", a number, or a list of levels (written a,b,c)."""
    if given is None:
        return []
    if not isinstance(given, dict):
        raise OptionTypeError("%s: give a dict of columns and their values, as {\"n_ini\": "
                              "\"10:40:4\"}" % what)
    texts = []
    for name, value in given.items():
        if not isinstance(name, str) or not name:
            raise OptionTypeError("%s: every column must be named" % what)
        if isinstance(value, (list, tuple)) or (np is not None and isinstance(value, np.ndarray)):
            value = ",".join(_value_text(v, "%s: %s" % (what, name)) for v in value)
        else:
            value = _value_text(value, "%s: %s" % (what, name))
        texts.append("%s=%s" % (_underscore_to_dash(name), value))
    return texts


def design(vary, set=None, method="factorial", n=None, base=None, levels=None, seed=None,
           n_sim=None, out=None):
    """A scenario table of a design, as marlune-cli design writes it, byte for byte.

    vary: {column: levels} for the columns the design varies, under Python's names (n_ini):
    a text as the command's --vary takes it after "NAME=" ("10:40:4", or "10:40" for a drawn
    design), or a list of levels. set: {column: value} for columns held at one value. method:
    "factorial" (every combination), "oat" (one at a time around `base`, {column: value}),
    "lhs" (a Latin hypercube of n rows), "morris" (n trajectories on a grid of `levels`) or
    "sobol" (the Saltelli design of N = n). seed: the seed of a drawn design (default: the
    clock). n_sim: an n-sim column. out: the file to write, with the design's record beside
    it (out + ".design.json"), which marlune.sensitivity() reads after the sweep.

    Returns the table as a pandas DataFrame of texts (a list of dicts without pandas), with
    the drawn seed in .attrs["seed"] when it came from the clock.
    """
    if method not in _DESIGN_METHODS:
        raise OptionError("method: give one of %s" % ", ".join(_DESIGN_METHODS))
    count = 0
    if method in ("lhs", "morris", "sobol"):
        count = _whole(n)
        if count is None or count < 1:
            raise OptionError("n: give a whole number, 1 or more, for method %s" % method)
    elif n is not None:
        raise OptionError("n: only the methods lhs, morris and sobol take n")
    levels_value = 0
    if levels is not None:
        levels_value = _whole(levels)
        if levels_value is None or levels_value < 1:
            raise OptionError("levels: give a whole number, 2 or more")
    seed_text = "" if seed is None else _value_text(seed, "seed")
    n_sim_text = "" if n_sim is None else _value_text(n_sim, "n_sim")
    out_text = ""
    if out is not None:
        out_text = _file_name(out)
        if out_text is None:
            raise OptionError("out: give a file name")
    ok, text, clock_seed = _marlune.design(
        _design_texts(vary, "vary"), _design_texts(set, "set"), method, count,
        _design_texts(base, "base"), levels_value, seed_text, n_sim_text, out_text)
    if not ok:
        raise OptionError(text)
    try:
        import pandas
    except ImportError:
        rows = list(csv.DictReader(io.StringIO(text)))
        return rows
    table = pandas.read_csv(io.StringIO(text), dtype=str, keep_default_na=False)
    if clock_seed is not None:
        table.attrs["seed"] = clock_seed
    return table


def sweep(table, seed=None, threads=None, out=None, quasi=0, progress=None):
    """Runs every scenario of a table, as marlune-cli sweep does, and returns its results.

    table: a pandas DataFrame or a list of dicts, one row per scenario, with a column for each
    parameter that varies (n_ini, rep_prob, ...), and optionally map, seed, scenario, start,
    start_grid, years, landscape, target_width, max_sim and the events (ev_surv, ...). A
    missing value (None, NaN) in an option's or event's column leaves it out for that row. Map
    names are relative to the working directory. seed: the sweep's seed, from which rows
    without a seed of their own get one (a whole number from 0 to 18446744073709551615).
    threads: how many scenarios run at once (default: the CPUs this process may use). out: the
    sweep's folder (default: a new temporary folder, kept). quasi: the quasi-extinction
    threshold. progress: None, or a function called with the scenarios finished and the
    scenarios to run whenever the first changed; an exception it raises stops the sweep.

    Returns the table of results (results.csv) as a pandas DataFrame, with the sweep's folder
    and seed in its attrs ("out", "seed"). Ctrl-C stops the sweep from taking further rows with
    KeyboardInterrupt once the scenarios in progress have finished; the folder keeps the
    finished ones and a later sweep into it runs the rest.
    """
    import warnings

    columns, rows = _rows_of(table)
    if not columns:
        raise OptionError("table: the table has no columns")
    known = _scenario_columns()
    names = []
    for given in columns:
        name = _dash_to_underscore(given)
        if name not in known:
            raise OptionError("table: unknown column %s (the columns are %s)" %
                             (given, ", ".join(known)))
        if name in names:
            raise OptionError("table: columns %s and %s name the same column" %
                             (columns[names.index(name)], given))
        names.append(name)
    if threads is None:
        threads = _marlune.available_cpus()
    threads_value = _whole(threads)
    if threads_value is None or threads_value < 1 or threads_value > _INT_MAX:
        raise OptionError("threads: give a whole number, 1 or more")
    quasi = _count_value(quasi, "quasi")
    seed_text = "" if seed is None else _value_text(seed, "seed")
    progress = _progress_function(progress)

    # An empty cell leaves an option out; a parameter, the map and the seed need a value.
    optional = set(_scenario_columns()) - set(_parameter_defaults()) - {"map", "seed", "scenario"}
    cells = {}
    for j, name in enumerate(names):
        column = []
        for i, row in enumerate(rows, start=1):
            value = row[j]
            if name in optional and (_missing(value) or value == ""):
                column.append("")
                continue
            if name in _REPEATABLE and isinstance(value, (list, tuple)):
                value = ";".join(value)
            column.append(_value_text(value, "table: column %s, row %d" % (columns[j], i)))
        cells[_underscore_to_dash(name)] = column
    # The sweep finds files relative to its table, which lies in its folder: the table gets
    # them as absolute names, relative to the working directory as for run().
    cells["map"] = [os.path.abspath(m) if m else m
                    for m in cells.get("map", ["map.txt"] * len(rows))]
    for name in ("start-grid", "landscape", "habitat-table", "age-rates"):
        if name in cells:
            cells[name] = [os.path.abspath(f) if f else f for f in cells[name]]
    header = ",".join(_csv_cell(c) for c in cells)
    lines = [",".join(_csv_cell(cells[c][i]) for c in cells) for i in range(len(rows))]
    text = "\n".join([header] + lines) + "\n"
    fault = _marlune.check_scenarios(text)
    if fault is not None:
        shown = columns + [c for c in cells if c == "map" and "map" not in names]
        raise OptionError(_table_message(fault, shown))

    if out is None:
        out = tempfile.mkdtemp(prefix="marlune-sweep-")
    out = os.fspath(out)
    if not out:
        raise OptionError("out: give a folder name")
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, ".scenarios.csv")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    outcome = _marlune.run_sweep(path, out, seed_text, quasi, threads_value, _interrupt_after,
                                 progress)
    results = read_sweep(out)
    parameters = list(_parameter_defaults())
    for name in names:
        if name not in parameters:
            continue
        for value in dict.fromkeys(cells[_underscore_to_dash(name)]):
            problem = _marlune.parameter_warning(_underscore_to_dash(name), value)
            if problem:
                at = [str(i + 1) for i, v in enumerate(cells[_underscore_to_dash(name)])
                      if v == value]
                warnings.warn("table: column %s, %s %s: %s" %
                              (name, "row" if len(at) == 1 else "rows", ", ".join(at), problem),
                              stacklevel=2)
    if outcome["failed"] > 0:
        warnings.warn("%d of %d scenarios failed; see the error column" %
                      (outcome["failed"], outcome["run"]), stacklevel=2)
    results.attrs["seed"] = int(outcome["seed"])
    return results


def _sweep_folder(dir):
    if not isinstance(dir, (str, os.PathLike)) or not os.fspath(dir):
        raise OptionTypeError("dir: give a folder name")
    dir = os.fspath(dir)
    if not os.path.isdir(dir):
        raise FileNotFoundError("%s: not a folder" % dir)
    return dir


def read_sweep(dir, years=False):
    """The results of the sweep in the folder dir (its results.csv) as a pandas DataFrame, the
    parameters under their Python names (n_ini).

    years=True returns the pair (results, years): years has the per-year figures of every
    scenario, one row per scenario and year (the sweep's summary.csv, or for a sweep run
    without --summary the same table made from the scenarios' reports); the sweep must be
    finished.
    """
    dir = _sweep_folder(dir)
    if not isinstance(years, bool):
        raise OptionTypeError("years: give True or False")
    path = os.path.join(dir, "results.csv")
    if not os.path.exists(path):
        raise FileNotFoundError("%s holds no results.csv: not the folder of a sweep" % dir)
    results = _read_csv(path, dtype={"scenario": str, "map": str, "error": str})
    results.columns = [_dash_to_underscore(c) for c in results.columns]
    results.attrs["out"] = dir
    if not years:
        return results
    path = os.path.join(dir, "summary.csv")
    if os.path.exists(path):
        return results, _read_csv(path, dtype={"scenario": str})
    with tempfile.TemporaryDirectory(prefix="marlune-") as folder:
        path = os.path.join(folder, "summary.csv")
        _marlune.sweep_summary(dir, path)
        return results, _read_csv(path, dtype={"scenario": str})


def sensitivity(dir, responses=None, design=None, seed=None, svg=False, png=False):
    """The sensitivity indices of the finished sweep in the folder dir, as marlune-cli analyze
    computes them, as a pandas DataFrame (columns method, response, factor, index, value,
    lower, upper, rows, rows_total: what each index was computed from, of how many the design
    has); the folder gets sensitivity.csv and sensitivity.json (and the figure as
    sensitivity.svg with svg=True, as sensitivity.png with png=True).

    responses: columns of the results to analyse (default: extinction_probability, final_mean,
    mean_time_to_extinction). design: the design's record (default: the sweep's design.json).
    seed: the bootstrap's seed (default: the design's).
    """
    dir = _sweep_folder(dir)
    if responses is None:
        responses = []
    elif isinstance(responses, str):
        responses = [responses]
    if not all(isinstance(r, str) and r for r in responses):
        raise OptionTypeError("responses: give names of columns of the results")
    if design is not None and (not isinstance(design, (str, os.PathLike)) or
                               not os.fspath(design)):
        raise OptionTypeError("design: give a file name")
    if not isinstance(svg, bool):
        raise OptionTypeError("svg: give True or False")
    if not isinstance(png, bool):
        raise OptionTypeError("png: give True or False")
    seed_text = "" if seed is None else _value_text(seed, "seed")
    _marlune.analyze(dir, list(responses), "" if design is None else os.fspath(design), seed_text,
                     svg, png)
    indices = _read_csv(os.path.join(dir, "sensitivity.csv"),
                        dtype={"method": str, "response": str, "factor": str, "index": str})
    # Factors under Python's names, as the sweep's results name the columns ("n_ini",
    # "n_ini=40").
    indices["factor"] = [_factor_name(f) for f in indices["factor"]]
    return indices


def compare(dir, a=None, b=None, baseline=None, plot_by=None, group=None, svg=None):
    """Scenarios of the finished sweep in the folder dir side by side, as marlune-cli compare
    sets them, as a pandas DataFrame.

    compare(dir, a, b): the difference b - a of the extinction probability, the expected minimum
    abundance and the mean final size (one row per measure: columns a, b, measure, runs_a,
    runs_b, years, paired, a_value, b_value, difference, paired_lower, paired_upper,
    unpaired_lower, unpaired_upper). Runs of scenarios on one seed are paired by their number;
    scenarios of different seeds have no paired interval (NaN). compare(dir, baseline=a): every
    other scenario against a. compare(dir, plot_by=name, group=name): the extinction probability
    of every scenario with its Wilson interval (columns group, value, scenario,
    extinction_probability, lower, upper). svg: a file to draw the figure into.
    """
    dir = _sweep_folder(dir)

    def text(value, what):
        if value is None:
            return ""
        if not isinstance(value, str) or not value:
            raise OptionTypeError("%s: give a name" % what)
        return value

    if svg is not None and (not isinstance(svg, (str, os.PathLike)) or not os.fspath(svg)):
        raise OptionTypeError("svg: give a file name")
    with tempfile.TemporaryDirectory(prefix="marlune-") as folder:
        path = os.path.join(folder, "compare.csv")
        _marlune.compare(dir, text(a, "a"), text(b, "b"), text(baseline, "baseline"),
                         text(plot_by, "plot_by"), text(group, "group"), path,
                         "" if svg is None else os.fspath(svg))
        # Figures as floats even where every one is whole, as in the other tables.
        if plot_by is None:
            figures = ["a_value", "b_value", "difference", "paired_lower", "paired_upper",
                       "unpaired_lower", "unpaired_upper"]
            return _read_csv(path, dtype=dict({"a": str, "b": str, "measure": str,
                                               "paired": bool},
                                              **{f: float for f in figures}))
        figures = ["value", "extinction_probability", "lower", "upper"]
        return _read_csv(path, dtype=dict({"group": str, "scenario": str},
                                          **{f: float for f in figures}))


def _factor_name(text):
    """A factor's name with underscores, its level ("=40") as it stands."""
    name, eq, level = text.partition("=")
    return _dash_to_underscore(name) + eq + level
