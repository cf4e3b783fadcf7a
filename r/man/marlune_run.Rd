\name{marlune_run}
\alias{marlune_run}
\alias{marlune_batch}
\alias{print.marlune_batch}
\alias{plot.marlune_batch}
\title{Run a batch of the population model}
\description{
Runs a batch of replicate runs of 100 years (or the \code{years} of the parameters), exactly
as the command-line tool does, and returns the yearly counts with the batch's summary.
}
\usage{
marlune_run(map, params = marlune_params(), seed = NULL, quasi = 0, output = NULL,
            risk_years = NULL, patches = NULL, patch_grid = NULL, occupancy = NULL,
            occupancy_years = NULL)

\method{print}{marlune_batch}(x, ...)

\method{plot}{marlune_batch}(x, risk = FALSE, ...)
}
\arguments{
  \item{map}{the habitat map: the name of a map file in any format the model reads (the map
    text; GIS rasters where the package was built with GDAL), relative to the working
    directory; or a matrix of habitat codes, whole numbers from 0 (no habitat) through 1 (sink
    habitat) to 255, with row 1 the top (northern) row, as in the map text. The population
    starts in column 11, row 14, unless the parameters give another \code{start} or a
    \code{start_grid}.}
  \item{params}{the parameters, from \code{\link{marlune_params}} (a named list is passed
    to it). A call in the order of earlier versions, the parameters first, runs alike.}
  \item{seed}{the generator's seed, a whole number from 0 to 4294967295; \code{NULL} draws one
    from the clock. The seed in force is returned, to repeat the batch.}
  \item{quasi}{a quasi-extinction threshold: a run counts once its count falls below it in some
    year; 0 leaves it out.}
  \item{output}{the file the batch writes its yearly counts to (\code{output.txt} of the
    command line); \code{NULL} for a temporary file.}
  \item{risk_years}{years besides the last with a quasi-extinction risk curve, e.g.
    \code{c(10, 50)}: whole numbers within the horizon; \code{NULL} for the last year's
    alone.}
  \item{patches}{a CSV file to write the patch table to, as \code{marlune-cli --patches}: per
    patch (connected habitat cells, side or corner, of the starting map) and year the mean
    animals, the runs with animals (occupancy) and the runs without (extinction) with Wilson
    intervals; returned as \code{patches} too. \code{NULL}: none.}
  \item{patch_grid}{a grid file of the map's size naming the patches instead (0 no patch, k
    patch k), as \code{--patch-grid}; needs \code{patches}.}
  \item{occupancy}{an ESRI ASCII grid file (\code{.asc}) to write the share of runs in which
    each cell held animals at the end to, as \code{--occupancy}.}
  \item{occupancy_years}{years whose occupancy maps are written beside \code{occupancy}, named
    \code{NAME_yearY.asc}, as \code{--occupancy-years}.}
  \item{x}{a \code{marlune_batch} object.}
  \item{risk}{\code{TRUE} to draw the risk curves instead.}
  \item{...}{ignored.}
}
\details{
The same seed, parameters and map give the same output file, byte for byte, as
\code{marlune-cli --seed} with those parameters, and the same figures as its \code{--summary}
and \code{--report} files. The model's run-time errors (\code{"File not found"},
\code{"Range check error"}, ...) are signalled as R errors of class \code{marlune_error} with
the model's message. An interrupt (Ctrl-C) ends the batch once the run in progress is written.
A start cell, start grid or scheduled map that the map does not fit (\code{start: the map has
24 columns and 20 rows; the start cell (column 25, row 3) needs at least 25 columns and 3
rows}) is an error before the output file is begun; a start grid or scheduled map given as a
matrix is named \code{start_grid} or \code{landscape[["30"]]} in messages.
In an interactive session a progress bar counts the runs done;
\code{options(marlune.progress = FALSE)} turns it off, \code{TRUE} shows it outside
interactive sessions too.

\code{plot} draws every run's trajectory in grey with the mean over all runs in red, and the
cumulative extinction probability by year with its 95\% Wilson interval (dashed). With
\code{risk = TRUE} it draws the risk curves: for each threshold the share of runs that fell
below it, one line per curve with its interval as a band; \code{png()} or \code{svg()} before
it make a picture file, and \code{writeLines(batch$risk_svg, "risk.svg", sep = "")} writes the
picture of \code{marlune-cli --risk-svg}.
}
\value{
A list of class \code{marlune_batch}:
  \item{counts}{a data frame with columns \code{run}, \code{year} and \code{N}: every yearly
    count, years 1 to the last year of a run.}
  \item{summary}{a data frame of the per-year figures, as in the command line's
    \code{--summary} file: mean and SD, the same over extant runs, percentiles (R's type 7),
    runs extinct by each year with probability and interval, and the quasi-extinction columns
    when \code{quasi} > 0.}
  \item{extinction}{a list: \code{n} runs, \code{k} extinct after the last year, probability
    \code{p}, its standard error \code{se}, the Wilson 95\% interval \code{lower} and
    \code{upper}, and the \code{mean_time} and \code{median_time} of extinction (\code{NA}
    when no run died out).}
  \item{quasi}{the same for quasi-extinction, or \code{NULL} when \code{quasi} is 0.}
  \item{seed}{the seed in force.}
  \item{params}{the parameters, with the start cell, years, start grid, landscape and events
    given.}
  \item{map}{the map file's name, or a description of the matrix.}
  \item{output}{the name of the output file.}
  \item{report}{the command line's report, as text.}
  \item{files}{a data frame of the files the batch read, as the command line's
    \code{--report} records them: \code{input} (\code{"map"}, \code{"start_grid"} or
    \code{"landscape"}), \code{year} (from which a scheduled map held), \code{file},
    \code{bytes} and \code{sha256} (the SHA-256 of its bytes). A map or grid given as a matrix
    has no row.}
  \item{events}{with event options (see \code{\link{marlune_params}}), a data frame of the
    events of every year of every run: \code{run}, \code{year}, \code{surv_max} and
    \code{rep_max} (the year's maximum survival and reproduction probabilities as drawn,
    before any catastrophe), \code{catastrophes} (the kinds that struck), \code{harvested}
    and \code{added} (the animals removed and supplemented); \code{NULL} without events.}
  \item{ema}{the expected minimum abundance: each run's smallest count over years 1 to the
    last, averaged over the runs: a list of \code{n} runs, \code{mean}, \code{sd} and the
    normal 95\% interval \code{lower} and \code{upper} (\code{NA} below two runs).}
  \item{risk_curve}{a data frame of the risk curves, as in the command line's \code{--risk}
    file: \code{threshold}, \code{year}, \code{runs_below}, \code{probability},
    \code{ci95_lower} and \code{ci95_upper}; a curve for the last year and each of
    \code{risk_years}, and with \code{quasi} > 0 the runs below it by every year.}
  \item{risk_svg}{the risk curves drawn as SVG, the text of \code{marlune-cli --risk-svg}.}
  \item{target}{with a target width, a list of \code{target_width}, \code{max_sim},
    \code{runs} (the runs the batch made) and \code{width_reached}; \code{NULL} without
    one.}
  \item{patches}{with \code{patches}, a data frame of the patch table: \code{patch},
    \code{year}, \code{cells}, \code{mean}, \code{sd}, \code{occupied_runs},
    \code{occupancy} and its interval, \code{empty_runs}, \code{extinction} and its interval;
    \code{NULL} without.}
}
\seealso{\code{\link{marlune_params}}, \code{\link{marlune_sweep}},
  \code{\link{marlune_read_output}}}
\examples{
map <- matrix(2L, nrow = 20, ncol = 20)  # habitat everywhere
map[, 1:5] <- 1L                         # sink habitat in the western columns
output <- file.path(tempdir(), "output.txt")
batch <- marlune_run(map, marlune_params(n_ini = 20, n_sim = 3), seed = 1, quasi = 10,
                     output = output)
batch
batch$extinction$p
plot(batch)
head(marlune_read_output(output))
}
