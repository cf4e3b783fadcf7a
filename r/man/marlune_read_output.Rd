\name{marlune_read_output}
\alias{marlune_read_output}
\title{Read the files of a batch}
\description{
Reads a batch's output file, or one of the CSV files the command line and the sweeps write,
into a data frame.
}
\usage{
marlune_read_output(path, years = 100)
}
\arguments{
  \item{path}{the file's name.}
  \item{years}{the number of years each run of the batch lasted, from 1 to 10000 (the
    \code{years} of its parameters); used for an output file only.}
}
\details{
The kind of file is told by its first line. An output file (\code{output.txt}) is read with the
model's own reader, which checks that runs are numbered 1, 2, ... with years 1 to
\code{years} each,
that a run that reached 0 stays at 0 and that each mean row reads exactly as the batch writes
it; anything else is an error of class \code{marlune_error} naming the line. The count table
(\code{--table}), the per-year summary (\code{--summary}) and a sweep's \code{results.csv} are
read by their header.
}
\value{
For an output file or a count table, a data frame with the columns \code{run}, \code{year}
and \code{N}; for a summary or results file, its columns.
}
\seealso{\code{\link{marlune_run}}}
\examples{
map <- matrix(2L, nrow = 20, ncol = 20)
batch <- marlune_run(map, marlune_params(n_ini = 20, n_sim = 2), seed = 3)
counts <- marlune_read_output(batch$output)
identical(counts, batch$counts)
}
