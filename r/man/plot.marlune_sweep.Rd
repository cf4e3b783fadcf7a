\name{plot.marlune_sweep}
\alias{plot.marlune_sweep}
\alias{print.marlune_sweep}
\title{Draw a sweep's results against its parameters}
\description{
Draws a response of a sweep's scenarios against one parameter, with its 95 \% interval, or
as a heat map over the grid of two parameters. Base graphics only.
}
\usage{
\method{plot}{marlune_sweep}(x, parameter, parameter2 = NULL,
     response = "extinction_probability", ...)
\method{print}{marlune_sweep}(x, ...)
}
\arguments{
  \item{x}{the results of \code{\link{marlune_sweep}} or \code{\link{marlune_read_sweep}}
    (with or without the years).}
  \item{parameter}{the name of a numeric column of the results: a parameter under its R name
    (\code{"n_ini"}), \code{"seed"}, or any figure.}
  \item{parameter2}{a second such column for a heat map, or \code{NULL}.}
  \item{response}{the numeric column drawn.}
  \item{...}{arguments of \code{\link[graphics]{plot}} (one parameter) or
    \code{\link[graphics]{image}} (two), which take the place of those chosen here
    (\code{xlab}, \code{ylab}, \code{main}, \code{col}, \code{zlim}, ...).}
}
\details{
With one parameter each scenario is a point at the parameter's value; scenarios sharing a
value stand side by side around it, within a quarter of the smallest gap between the values.
A probability has the bars of its 95 \% interval, from the columns of results.csv that go
with it: \code{extinction_ci95_lower} and \code{extinction_ci95_upper} for
\code{extinction_probability}, \code{quasi_ci95_lower} and \code{quasi_ci95_upper} for
\code{quasi_probability}.

With two parameters each cell of the grid of their values (\code{parameter} across,
\code{parameter2} up) is coloured by the mean of the response over the scenarios in it, with
a colour key in the right margin; a cell without a scenario is left blank. Probabilities are
coloured on the scale from 0 to 1, other responses from their least to their greatest mean.

Rows without a value (failed scenarios, \code{NA}) are left out. A column that is not a
number, or not in the results, is refused with an error naming the argument.
}
\value{
\code{x}, invisibly. \code{print} shows the results as the data frame they are, or the list
of results and years as a plain list.
}
\seealso{\code{\link{marlune_sweep}}, \code{\link{marlune_read_sweep}},
  \code{\link{marlune_sensitivity}}}
\examples{
map_file <- tempfile(fileext = ".txt")
writeLines(c("20 20", rep(paste(rep(2, 20), collapse = " "), 20)), map_file)
scenarios <- expand.grid(n_ini = c(10, 20, 40), rep_prob = c(0.7, 0.8))
scenarios$n_sim <- 4
scenarios$map <- map_file
results <- marlune_sweep(scenarios, seed = 1, out = tempfile())
plot(results, "n_ini")
plot(results, "n_ini", "rep_prob")
plot(results, "n_ini", response = "final_mean", ylab = "animals in the last year")
}
