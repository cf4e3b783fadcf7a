\name{marlune_read_sweep}
\alias{marlune_read_sweep}
\title{Read a sweep's results and years}
\description{
Reads the results of a sweep back from its folder, as \code{\link{marlune_sweep}} returned
them.
}
\usage{
marlune_read_sweep(dir, years = FALSE)
}
\arguments{
  \item{dir}{the sweep's folder: the \code{out} of \code{\link{marlune_sweep}}, or the
    \code{--out} of the command line's \code{sweep}.}
  \item{years}{\code{TRUE} to read every scenario's per-year figures as well.}
}
\details{
The results are those of \code{results.csv} in the folder, which a sweep writes when it ends
(an interrupted one too, with the scenarios finished so far). Each scenario's folder holds its
\code{output.txt} for \code{\link{marlune_read_output}}.

The years are those of \code{summary.csv}, which \code{sweep --summary} and
\code{merge --summary} write; without it they are read from each scenario's
\code{report.json}, to the same table. A failed scenario has no years.
}
\value{
A data frame of class \code{marlune_sweep} as \code{\link{marlune_sweep}} returns it, with
the parameters under the names of \code{\link{marlune_params}}; the attribute \code{out} is
\code{dir}. \code{plot()} draws it (\code{\link{plot.marlune_sweep}}). With
\code{years = TRUE}, a list of class \code{marlune_sweep} (which \code{plot()} draws too) of
that data frame as \code{results} and, as \code{years}, a
data frame with one row per scenario and year: \code{scenario}, \code{year} and the
columns of a batch's per-year summary (\code{mean}, \code{sd}, \code{extant_runs}, ...,
\code{extinction_probability}, and the quasi-extinction columns for a sweep with a
threshold), in the table's order and then the years' order.
}
\seealso{\code{\link{marlune_sweep}}, \code{\link{marlune_read_output}},
  \code{\link{plot.marlune_sweep}}, \code{\link{marlune_sensitivity}}}
\examples{
map_file <- tempfile(fileext = ".txt")
writeLines(c("20 20", rep(paste(rep(2, 20), collapse = " "), 20)), map_file)
out <- file.path(tempdir(), "sweep-read")
marlune_sweep(data.frame(n_ini = c(20, 40), n_sim = 2, map = map_file), seed = 1, out = out)
results <- marlune_read_sweep(out)
results[, c("scenario", "n_ini", "extinction_probability")]
plot(results, "n_ini")
years <- marlune_read_sweep(out, years = TRUE)$years
years[years$year == 100, c("scenario", "mean", "extinction_probability")]
counts <- marlune_read_output(file.path(out, "row1", "output.txt"))
}
