\name{marlune_compare}
\alias{marlune_compare}
\title{Compare scenarios of a sweep}
\description{
Sets scenarios of a finished sweep side by side, as the command line's \code{compare} does
(by the same code), and returns the table as a data frame: the difference B - A of the
extinction probability, the expected minimum abundance and the mean final size of two
scenarios, with a 95 \% interval that uses the pairing of their runs and one that does not;
every scenario against a baseline; or the extinction probability of every scenario against a
parameter.
}
\usage{
marlune_compare(dir, a = NULL, b = NULL, baseline = NULL, plot_by = NULL, group = NULL,
                svg = NULL)
}
\arguments{
  \item{dir}{the sweep's folder: the \code{out} of \code{\link{marlune_sweep}}, or the
    \code{--out} of the command line's \code{sweep}.}
  \item{a, b}{the two scenarios to compare (B - A), by their names in the table.}
  \item{baseline}{instead of \code{a} and \code{b}: compare every other scenario with this
    one.}
  \item{plot_by}{instead: the parameter or option the scenarios vary (its name as in the
    table, e.g. \code{"rep-prob"}), whose values the extinction probability is shown
    against.}
  \item{group}{with \code{plot_by}: one line per value of this parameter or option.}
  \item{svg}{a file name to draw the figure into (the differences with their intervals, or
    the extinction probability by \code{plot_by}); \code{NULL} for none.}
}
\details{
Scenarios run on the same seed share their random stream until they diverge, so run i of one
is compared with run i of the other; the paired interval is then the narrower where the
scenarios' runs go together. Scenarios of different seeds get the unpaired intervals only.
docs/guide.md ("Comparing options") in the repository gives the formulas. A scenario that is
missing, unfinished or failed, scenarios of different horizons, and paired scenarios of
different numbers of runs are refused with the command's message (without its
\code{error: }).
}
\value{
For two scenarios or a baseline, a data frame of the columns \code{a}, \code{b},
\code{measure} (\code{extinction_probability}, \code{ema}, \code{final_mean}), \code{runs_a},
\code{runs_b}, \code{years}, \code{paired}, \code{a_value}, \code{b_value},
\code{difference}, \code{paired_lower}, \code{paired_upper}, \code{unpaired_lower} and
\code{unpaired_upper} (\code{NA} where there is no such interval). With \code{plot_by}, one
row per scenario: \code{group}, \code{value}, \code{scenario},
\code{extinction_probability}, \code{lower} and \code{upper} (the Wilson 95 \% interval).
}
\seealso{\code{\link{marlune_sweep}}, \code{\link{marlune_sensitivity}}}
\examples{
map_file <- tempfile(fileext = ".txt")
writeLines(c("20 20", rep(paste(rep(2, 20), collapse = " "), 20)), map_file)
# Two harvests on one seed.
table <- data.frame(scenario = c("none", "harvest"), n_ini = 10, rep_prob = 0.6,
                    harvest = c("", "2@5-20"), years = 20, n_sim = 20, seed = 3,
                    map = map_file)
out <- tempfile()
marlune_sweep(table, out = out)
marlune_compare(out, "none", "harvest")
}
