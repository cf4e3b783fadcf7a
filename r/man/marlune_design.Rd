\name{marlune_design}
\alias{marlune_design}
\title{The scenario table of a design}
\description{
Makes the scenario table of a design, as the command line's \code{design} writes it, byte for
byte and by the same code: a full factorial design, one factor at a time, a Latin hypercube, a
Morris design or the Saltelli design of Sobol' indices.
}
\usage{
marlune_design(vary, set = NULL, method = "factorial", n = NULL, base = NULL,
               levels = NULL, seed = NULL, n_sim = NULL, out = NULL)
}
\arguments{
  \item{vary}{a named list of the columns the design varies, under their R names
    (\code{n_ini}): each a text as \code{--vary} takes it after \code{NAME=}
    (\code{"10:40:4"} for four levels from 10 to 40, or \code{"10:40"}, a range, for the
    drawn designs), or a vector of levels.}
  \item{set}{a named list of columns held at one value in every row.}
  \item{method}{\code{"factorial"}, \code{"oat"} (one at a time around \code{base}),
    \code{"lhs"}, \code{"morris"} or \code{"sobol"}.}
  \item{n}{the rows of a Latin hypercube, the trajectories of a Morris design, or N of the
    Saltelli design (N(k + 2) rows).}
  \item{base}{with \code{method = "oat"}: a named list of the base of every varied column.}
  \item{levels}{the levels of a Morris grid, an even number; \code{NULL} for 4.}
  \item{seed}{the seed of a drawn design, a whole number (a text of digits up to
    18446744073709551615); \code{NULL} draws one from the clock.}
  \item{n_sim}{the number of simulations of every row: an \code{n-sim} column.}
  \item{out}{a file to write the table to, with the design's record beside it
    (\code{OUT.design.json}), which \code{\link{marlune_sensitivity}} reads after the sweep;
    \code{NULL} writes nothing.}
}
\value{
The table as a data frame of texts, its columns under the table's names (\code{scenario},
\code{n-ini}, ...), which \code{\link{marlune_sweep}} takes as it stands. A drawn design
seeded from the clock has the seed it drew in \code{attr(, "seed")}.
}
\seealso{\code{\link{marlune_sweep}}, \code{\link{marlune_sensitivity}}}
\examples{
marlune_design(list(n_ini = c(20, 40), sink = "0:1:3"), set = list(n_sim = 4))
marlune_design(list(n_ini = "10:40", sink = "0:1"), method = "lhs", n = 5, seed = 3)
}
