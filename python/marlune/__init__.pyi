# SPDX-License-Identifier: GPL-3.0-or-later
# Type hints of the package marlune.
import os
from typing import Any, Callable, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

class Error(Exception): ...
class OptionError(Error, ValueError): ...
class OptionTypeError(Error, TypeError): ...

Number = Union[int, float, str]
MapLike = Union[str, os.PathLike[str], npt.ArrayLike]

class Params:
    texts: dict[str, str]
    options: dict[str, Any]
    def __getitem__(self, name: str) -> Any: ...

def params(
    start: Optional[Sequence[int]] = ...,
    years: Optional[int] = ...,
    start_grid: Optional[MapLike] = ...,
    landscape: Optional[Mapping[Union[int, str], MapLike]] = ...,
    ev_surv: Optional[Number] = ...,
    ev_rep: Optional[Number] = ...,
    ev_corr: Optional[Number] = ...,
    ev_autocorr: Optional[Number] = ...,
    catastrophe: Optional[Union[str, Sequence[str]]] = ...,
    harvest: Optional[Number] = ...,
    harvest_min_age: Optional[Number] = ...,
    supplement: Optional[Union[str, Sequence[str]]] = ...,
    target_width: Optional[float] = ...,
    max_sim: Optional[int] = ...,
    habitat_table: Optional[Union[str, os.PathLike[str], Mapping[str, Any], Any]] = ...,
    age_rates: Optional[Union[str, os.PathLike[str], Mapping[str, Any], Any]] = ...,
    **texts: Number,
) -> Params: ...

class Extinction:
    runs: int
    extinct: int
    probability: float
    se: float
    lower: float
    upper: float
    mean_time: Optional[float]
    median_time: Optional[float]
    @property
    def interval(self) -> Tuple[float, float]: ...

class MinimumAbundance:
    runs: int
    mean: float
    sd: float
    lower: float
    upper: float
    @property
    def interval(self) -> Tuple[float, float]: ...

class Batch:
    counts: npt.NDArray[np.int32]
    summary: Any  # pandas.DataFrame, or dict[str, numpy.ndarray] without pandas
    extinction: Extinction
    quasi: Optional[Extinction]
    events: Any  # None without events; else as summary
    patches: Any  # None without patches=FILE; else as summary
    seed: int
    params: Params
    ema: MinimumAbundance
    risk_curve: Any  # as summary
    def report(self) -> dict[str, Any]: ...
    def risk_svg(self, path: Optional[Union[str, os.PathLike[str]]] = ...) -> str: ...
    def write_output(self, path: Union[str, os.PathLike[str]]) -> None: ...

def run(
    map: MapLike,
    params: Optional[Union[Params, Mapping[str, Any]]] = ...,
    seed: Optional[Union[int, str]] = ...,
    quasi: int = ...,
    *,
    n_sim: Optional[Number] = ...,
    progress: Optional[Callable[[int, int], object]] = ...,
    risk_years: Optional[Union[int, Sequence[int]]] = ...,
    patches: Optional[Union[str, os.PathLike[str]]] = ...,
    patch_grid: Optional[Union[str, os.PathLike[str]]] = ...,
    occupancy: Optional[Union[str, os.PathLike[str]]] = ...,
    occupancy_years: Optional[Union[int, Sequence[int]]] = ...,
    **params_given: Any,
) -> Batch: ...

def read_output(
    path: Union[str, os.PathLike[str]], years: Optional[int] = ...
) -> npt.NDArray[np.int32]: ...

def sweep(
    table: Any,  # pandas.DataFrame or a list of dicts
    seed: Optional[Union[int, str]] = ...,
    threads: Optional[int] = ...,
    out: Optional[Union[str, os.PathLike[str]]] = ...,
    quasi: int = ...,
    progress: Optional[Callable[[int, int], object]] = ...,
) -> Any: ...  # pandas.DataFrame

def read_sweep(
    dir: Union[str, os.PathLike[str]], years: bool = ...
) -> Any: ...  # pandas.DataFrame, or (results, years) with years=True

def sensitivity(
    dir: Union[str, os.PathLike[str]],
    responses: Optional[Union[str, Sequence[str]]] = ...,
    design: Optional[Union[str, os.PathLike[str]]] = ...,
    seed: Optional[Union[int, str]] = ...,
    svg: bool = ...,
    png: bool = ...,
) -> Any: ...  # pandas.DataFrame

def compare(
    dir: Union[str, os.PathLike[str]],
    a: Optional[str] = ...,
    b: Optional[str] = ...,
    baseline: Optional[str] = ...,
    plot_by: Optional[str] = ...,
    group: Optional[str] = ...,
    svg: Optional[Union[str, os.PathLike[str]]] = ...,
) -> Any: ...  # pandas.DataFrame

def design(
    vary: Mapping[str, Union[Number, Sequence[Number]]],
    set: Optional[Mapping[str, Number]] = ...,
    method: str = ...,
    n: Optional[int] = ...,
    base: Optional[Mapping[str, Number]] = ...,
    levels: Optional[int] = ...,
    seed: Optional[int] = ...,
    n_sim: Optional[Number] = ...,
    out: Optional[Union[str, os.PathLike[str]]] = ...,
) -> Any: ...
