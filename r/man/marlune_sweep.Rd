\name{marlune_sweep}
\alias{marlune_sweep}
\title{Run a sweep over a table of scenarios}
\description{
Runs one batch per row of a table of scenarios on the model's own threads, as the command
line's \code{sweep} does, and returns one row of results per scenario.
}
\usage{
marlune_sweep(table, seed = NULL, threads = NULL, out = NULL, quasi = 0, scenarios = NULL)
}
\arguments{
  \item{table}{a data frame in the columns of a scenario table (those of
    \code{marlune-cli options --json} that are table columns): any of the parameters
    (\code{n_ini} or \code{n-ini}, ..., \code{sink}; see \code{\link{marlune_params}}),
    \code{map}, \code{seed} and \code{scenario} (the names of the scenarios' folders). Cells
    are numbers or texts; a missing column takes the window's default (\code{map.txt} for the
    map). The options of a batch are columns too: \code{start} (\code{"COL,ROW"}),
    \code{years}, \code{start_grid} (a grid file), \code{landscape} (a schedule file with
    the columns \code{year} and \code{map}), \code{target_width} and \code{max_sim} (given
    together in a row); \code{NA} or \code{""} leaves an option out for
    a row. Map, grid and schedule names are relative to the working directory. So are the
    event options of \code{\link{marlune_params}} (\code{ev_surv} or \code{ev-surv}, ...,
    \code{supplement}), each cell a text as the command line's option takes it or a number;
    a cell gives several catastrophes or supplements separated by \code{";"}
    (\code{"0.1:0.5:0.5;0.02:0:1"}), and \code{NA} or \code{""} leaves the option out.}
  \item{seed}{the sweep's seed, from which every row without a \code{seed} cell gets its own;
    a whole number (a text of digits up to 18446744073709551615). \code{NULL} takes the seed
    of an earlier sweep in \code{out}, or else draws one from the clock.}
  \item{threads}{the number of threads; \code{NULL} for every CPU the process may use.}
  \item{out}{the sweep's folder; \code{NULL} for a temporary one, which a message names.}
  \item{quasi}{a quasi-extinction threshold, 0 to leave it out.}
  \item{scenarios}{the table's earlier name: \code{table} under it. The second argument, the
    number of threads in earlier versions, must be given by name.}
}
\details{
The table is checked with the model's checks, which report every fault before anything runs,
naming the data frame's column and row (\code{scenarios: column rep_prob, row 2: "0,8" is not a
number}). It is then written to \code{.scenarios.csv} in \code{out}, with map names made
absolute. Each scenario gets a folder in \code{out} with its \code{output.txt},
\code{report.json} and \code{scenario.json}; \code{results.csv} holds the results, and
\code{\link{marlune_read_sweep}} reads them back. The rows give the same results whatever the
number of threads. An interrupt (Ctrl-C) stops the sweep once the scenarios in progress are
finished, and leaves no \code{results.csv}, which is written only once every scenario has its
results; calling the function again with the same table and \code{out} finishes the sweep. A
scenario that fails (a missing map, say) is reported in the \code{error} column, with a
warning.

In an interactive session a progress bar counts the scenarios done;
\code{options(marlune.progress = FALSE)} turns it off, \code{TRUE} shows it outside
interactive sessions too.
}
\value{
\code{results.csv} as a data frame: per scenario its name, row, seed, parameters as typed
(under the names of \code{\link{marlune_params}}: \code{n_ini}, \code{rep_prob}, ...), the
map file read (its absolute name), and the figures of its batch report (\code{runs},
\code{extinct}, \code{extinction_probability} with its interval, times to extinction,
quasi-extinction, the final extant runs and the growth rate), with \code{error} for a failed
scenario. The attributes \code{seed} (the sweep's seed, as text) and \code{out} give the
sweep's seed and folder. Its class, \code{marlune_sweep}, lets \code{plot()} draw it
(\code{\link{plot.marlune_sweep}}); \code{\link{marlune_sensitivity}} computes the
sensitivity indices of a design's sweep.
}
\seealso{\code{\link{marlune_run}}, \code{\link{marlune_read_sweep}},
  \code{\link{marlune_read_output}}}
\examples{
map_file <- tempfile(fileext = ".txt")
writeLines(c("20 20", rep(paste(rep(2, 20), collapse = " "), 20)), map_file)
scenarios <- data.frame(n_ini = c(20, 40), rep_prob = c(0.65, 0.8), n_sim = 2,
                        map = map_file)
out <- file.path(tempdir(), "sweep")
results <- marlune_sweep(scenarios, threads = 1, seed = 1, out = out)
results[, c("scenario", "n_ini", "rep_prob", "extinction_probability")]
list.files(out)
}
