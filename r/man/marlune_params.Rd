\name{marlune_params}
\alias{marlune_params}
\alias{print.marlune_params}
\title{Parameters of a batch}
\description{
The fourteen parameters of a batch of the population model, as the texts the model reads.
Each one not given keeps the default of the program's window. Beside them, the start cell, the
number of years a run lasts, a start grid, the changes of the landscape and the events:
environmental variation, catastrophes, harvest and supplementation.
}
\usage{
marlune_params(..., start = NULL, years = NULL, start_grid = NULL, landscape = NULL,
               ev_surv = NULL, ev_rep = NULL, ev_corr = NULL, ev_autocorr = NULL,
               catastrophe = NULL, harvest = NULL, harvest_min_age = NULL,
               supplement = NULL, target_width = NULL, max_sim = NULL,
               habitat_table = NULL, age_rates = NULL)

\method{print}{marlune_params}(x, ...)
}
\arguments{
  \item{...}{parameters by name, each a number or a text:
    \code{n_ini} (initial population size, default 100),
    \code{rep_prob} (maximum reproduction probability, 0.8),
    \code{surv_prob} (maximum survival probability, 0.95),
    \code{max_age} (maximum age, 10),
    \code{n_sim} (number of runs, 1),
    \code{alphas}, \code{betas} (density dependence of survival, 0.001 and 1.5),
    \code{alphar}, \code{betar} (of reproduction, 0.0001 and 3),
    \code{sett_prob} (maximum settlement probability, 1),
    \code{alphad}, \code{betad} (density dependence of settlement, 0.01 and 2),
    \code{avg_steps} (average number of steps per year, 10) and
    \code{sink} (factor of the rates in sink habitat, 0.75).
    Names may be written with dashes as well (\code{"n-ini"}).}
  \item{start}{the cell every run's animals start on: the column and the row, two whole
    numbers from 1 (\code{c(20, 30)}); \code{NULL} for column 11, row 14.}
  \item{years}{the number of years each run lasts, a whole number from 1 to 10000;
    \code{NULL} for 100.}
  \item{start_grid}{the start population cell by cell, in place of \code{n_ini} animals on the
    start cell: the name of a grid file (the map text's layout, holding counts from 0 to
    2147483647), or a matrix of such counts with the map's rows and columns, row 1 the top
    (northern) row. Animals are made cell by cell, row 1 first, within a row column 1 first.
    Not with \code{start}.}
  \item{landscape}{the changes of the habitat map during a run: a list of maps named by the
    year from whose start each holds until the next change, each the name of a map file or a
    matrix of habitat codes of the map's size, as the \code{map} of \code{\link{marlune_run}}:
    \code{list("30" = "loss.txt", "60" = codes)}. The years are whole numbers from 1 to the
    last year of a run, each once, in any order. Every run starts on the batch's own map.}
  \item{ev_surv, ev_rep}{environmental variation: the standard deviation of each year's
    maximum survival (reproduction) probability, drawn from a beta distribution around
    \code{surv_prob} (\code{rep_prob}); a number, 0 or more.}
  \item{ev_corr}{the correlation of a year's two maxima, from -1 to 1 (default 0).}
  \item{ev_autocorr}{the correlation of a year's maxima with the year before's, greater than
    -1 and less than 1 (default 0).}
  \item{catastrophe}{a character vector, one text \code{"P:S:R"} for each kind of
    catastrophe: each year it strikes with probability P and multiplies the year's maximum
    survival probability by S and reproduction by R (\code{c("0.1:0.5:0.5", "0.02:0:1")}).
    A text \code{"P:S:R@AREA"} strikes only the animals of an area: a rectangle
    \code{"C1,R1-C2,R2"} of cells or a grid file of 0 and 1 the map's size
    (\code{"0.1:0.3:1@1,1-10,20"}); S and R are then at most 1.}
  \item{harvest}{animals removed at random after each year's survival: a number of animals,
    or a text \code{"N"} or \code{"F\%"} (a percentage of those old enough), optionally
    followed by \code{"@Y1-Y2"} or \code{"@Y1-Y2/K"} (years Y1 to Y2, every K-th):
    \code{10}, \code{"10\%@5-50/5"}.}
  \item{harvest_min_age}{the harvest takes only animals of this age or older, a whole number
    (default 0).}
  \item{supplement}{a character vector, one text \code{"N@COL,ROW"} for each supplement: N
    animals added on cell COL,ROW at the start of each year, optionally followed by
    \code{"@Y1-Y2"} or \code{"@Y1-Y2/K"} (\code{c("5@20,30", "10@12,4@1-20/5")}).}
  \item{target_width}{the batch goes on past \code{n_sim} runs until the Wilson 95\% interval
    of its extinction probability is at most this wide: a number above 0, at most 1; with
    \code{max_sim}. The runs continue the batch's random stream, so the first \code{n_sim}
    are those of the batch without a target.}
  \item{max_sim}{the most runs a batch with \code{target_width} makes, a whole number, 1 or
    more (at least \code{n_sim}, which \code{\link{marlune_run}} checks).}
  \item{habitat_table}{the qualities of the habitat codes: a CSV file name, or a data frame
    with the file's columns \code{code}, \code{rep}, \code{surv}, \code{sett} and optionally
    \code{capacity} (\code{NA}: no ceiling), read as the file would be.}
  \item{age_rates}{multipliers of the reproduction and survival maxima by age and sex: a CSV
    file name, or a data frame with the file's columns \code{age}, \code{sex} (\code{"f"},
    \code{"m"} or \code{"both"}), \code{rep} and \code{surv}.}
  \item{x}{a \code{marlune_params} object.}
}
\details{
A text is handed to the model as it is and read by the model's own number syntax, as the
window's edit boxes and the command line's options read it. A number is turned into the
shortest text that reads back to it in R: whole numbers without an exponent, others with 15
significant digits, or 16 or 17 when fewer do not read back to the same number. So
\code{sink = 0.3}, \code{sink = "0.3"} and the command line's \code{--sink=0.3} run the same
batch.

The model reads a text that is not a number as 0, and so do these functions; a warning names
the parameter and the text (\code{n_ini: "1e3" is not a number; it is read as 0}: the four
integer parameters take whole numbers only).

Each event option is given as the command line's option of the same name with dashes
(\code{--ev-surv}, ..., \code{--supplement}) takes its text, and is read by the same code; a
number is turned into its text as a parameter's is. A text it does not read is refused here,
with the command line's words (\code{harvest: "x" is not N or F\% ...}); a value out of its
range (a probability above 1, a cell off the map) is refused by \code{\link{marlune_run}},
before anything is written. The events draw from a random stream of their own, so that a
batch without them runs exactly as before.

The other event and management options of the program's table of options are given through
\code{...} by their names, with underscores:
\describe{
  \item{\code{step_mortality}}{each step of a disperser's walk kills it with this
    probability, 0 to 1.}
  \item{\code{step_cost}}{a CSV file of the mortality of a step into a cell of each habitat
    code, columns \code{code,mortality} (codes not listed: 0).}
  \item{\code{avg_distance}}{the mean distance of a disperser's walk in a year, in the map's
    units: \code{avg_steps} becomes the nearest whole number of steps of the map's cell size.}
  \item{\code{harvest_sex}}{\code{"f"} or \code{"m"}: the harvest takes only animals of that
    sex.}
  \item{\code{translocate}}{a character vector, one text \code{"N@SOURCE->COL,ROW"} for each
    move: at the start of the year N animals chosen at random from the cells of SOURCE (a
    rectangle \code{"C1,R1-C2,R2"} or a grid file of 0 and 1 the map's size) are moved to cell
    COL,ROW, where they settle; optionally followed by \code{"@Y1-Y2"} or \code{"@Y1-Y2/K"}
    (\code{c("10@1,1-5,5->30,12@10-40/5")}). The animals a source lacks are reported, not
    made up.}
  \item{\code{uncertain}}{a character vector of texts \code{"NAME=normal(SD)"},
    \code{"NAME=uniform(HALF)"} or \code{"NAME=beta(SD)"}: each run draws parameter NAME once
    around its value (\code{c("surv-prob=beta(0.02)", "n-ini=uniform(10)")}), from a stream of
    its own.}
}
A data frame is not taken for these; \code{habitat_table} and \code{age_rates} take one.
}
\value{
A named character vector of class \code{marlune_params}, one text per parameter. The options
given beside them are its attributes \code{start}, \code{years}, \code{start_grid} and
\code{landscape} (in the order of the years, matrices as integers), and \code{events}, the
texts of the event options under the command line's names (\code{"ev-surv"}, several
catastrophes or supplements joined by \code{";"}), \code{target_width}, \code{max_sim},
\code{habitat_table} and \code{age_rates} (a file name, or a data frame's CSV text of class
\code{marlune_table}); those not given are absent.
Printed, it shows the start cell (unless a start grid replaces it) and the years as well.
}
\seealso{\code{\link{marlune_run}}}
\examples{
p <- marlune_params(n_ini = 40, rep_prob = 0.65, sink = "0.6", n_sim = 10)
p
loss <- matrix(2L, nrow = 20, ncol = 20)
loss[, 11:20] <- 0L  # the eastern half lost
marlune_params(n_ini = 40, start = c(5, 8), years = 60, landscape = list("30" = loss))
marlune_params(n_ini = 40, ev_surv = 0.05, catastrophe = "0.05:0.5:0.5",
               harvest = "10\%@10-60/10", harvest_min_age = 2)
marlune_params(n_ini = 40, step_mortality = 0.01, harvest_sex = "m",
               translocate = "10@1,1-5,5->15,12@10-40/5",
               uncertain = c("surv-prob=beta(0.02)", "n-ini=uniform(10)"))
}
