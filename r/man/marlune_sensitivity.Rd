\name{marlune_sensitivity}
\alias{marlune_sensitivity}
\title{Sensitivity indices of a sweep}
\description{
Computes the sensitivity indices of a finished sweep of a design's table, as the command
line's \code{analyze} does (by the same code), and returns them as a data frame.
}
\usage{
marlune_sensitivity(dir, responses = NULL, design = NULL, seed = NULL, svg = FALSE,
                    png = FALSE)
}
\arguments{
  \item{dir}{the sweep's folder: the \code{out} of \code{\link{marlune_sweep}}, or the
    \code{--out} of the command line's \code{sweep}. Every row must have its results.}
  \item{responses}{columns of results.csv to analyse, under their names there;
    \code{NULL} for \code{extinction_probability}, \code{final_mean} and
    \code{mean_time_to_extinction}.}
  \item{design}{the record of the design that made the sweep's table,
    \code{TABLE.design.json}, which \code{marlune-cli design --out TABLE} writes beside the
    table; \code{NULL} for \code{design.json} in \code{dir}, the copy a sweep of the table as
    the design wrote it keeps.}
  \item{seed}{the seed of the bootstrap intervals of a Saltelli design, a whole number (a
    text of digits up to 18446744073709551615); \code{NULL} for the design's seed.}
  \item{svg}{\code{TRUE} to draw the indices into \code{sensitivity.svg} in \code{dir} too.}
  \item{png}{\code{TRUE} to draw the same picture into \code{sensitivity.png} in \code{dir}
    too (refused by a build without librsvg).}
}
\details{
The method follows the design: Morris screening (\code{mu}, \code{mu_star}, \code{sigma} of
each factor), Sobol' indices of a Saltelli design (\code{S1}, \code{ST} with bootstrap
intervals), partial rank correlations of a Latin hypercube (\code{PRCC}) and, one factor at
a time, the \code{change} of each response from the base row (\code{factor} then reads
\code{NAME=LEVEL}). docs/sensitivity.md in the repository gives the formulas.

Like the command, it writes \code{sensitivity.csv} and \code{sensitivity.json} into
\code{dir}, each whole or not at all. Give every row of the table the same \code{seed}
(\code{design --set seed=S}, or a \code{seed} column) so that rows differ only by their factors: a factor that cannot change
a run then has an effect of 0 exactly. A sweep or record that cannot be analysed is refused
with the command's message (without its \code{error: }).
}
\value{
\code{sensitivity.csv} as a data frame of the columns \code{method}, \code{response},
\code{factor}, \code{index}, \code{value}, \code{lower} and \code{upper} (\code{NA} where an
index has no interval, or where the responses cannot give it), \code{rows} and
\code{rows_total} (what the index was computed from, of how many the design has: an index
from too few is \code{NA}, its reason in \code{sensitivity.json}), one row per index.
}
\seealso{\code{\link{marlune_sweep}}, \code{\link{plot.marlune_sweep}}}
\examples{
map_file <- tempfile(fileext = ".txt")
writeLines(c("20 20", rep(paste(rep(2, 20), collapse = " "), 20)), map_file)
# One factor at a time around n_ini = 20 and sink = 0, every row on seed 3; the record is
# the one marlune-cli design --oat --vary n-ini=20,40 --vary sink=0,1 --base n-ini=20
# --base sink=0 --out table.csv writes as table.csv.design.json.
out <- tempfile()
marlune_sweep(data.frame(scenario = c("s1", "s2", "s3"), n_ini = c(20, 40, 20),
                         sink = c(0, 0, 1), n_sim = 4, seed = 3, map = map_file),
              out = out)
record <- tempfile(fileext = ".design.json")
writeLines(c('{"method": "one-at-a-time", "rows": 3,',
             ' "factors": [{"name": "n-ini"}, {"name": "sink"}],',
             ' "row_roles": [{"scenario": "s1", "role": "base"},',
             '               {"scenario": "s2", "role": "oat", "factor": "n-ini"},',
             '               {"scenario": "s3", "role": "oat", "factor": "sink"}]}'), record)
marlune_sensitivity(out, design = record)
}
