test_that("an output file reads back into the batch's counts", {
  batch <- marlune_run(marlune_params(n_ini = 20, n_sim = 4), test_codes(), seed = 2)
  expect_identical(marlune_read_output(batch$output), batch$counts)
})

test_that("the command line's tables and a sweep's results are read by their header", {
  skip_without_cli()
  map <- write_map(test_codes())
  folder <- tempfile()
  dir.create(folder)
  run_cli(c("--seed", "9", "--map", map, "--n-ini=25", "--n-sim=3", "--quasi", "20",
            "--output", file.path(folder, "output.txt"),
            "--table", file.path(folder, "table.csv"),
            "--summary", file.path(folder, "summary.csv")))
  batch <- marlune_run(marlune_params(n_ini = 25, n_sim = 3), map, seed = 9, quasi = 20)
  expect_identical(marlune_read_output(file.path(folder, "output.txt")), batch$counts)
  expect_identical(marlune_read_output(file.path(folder, "table.csv")), batch$counts)
  expect_identical(marlune_read_output(file.path(folder, "summary.csv")), batch$summary)

  results <- marlune_sweep(data.frame(n_ini = c(20, 30), n_sim = 2, map = map), seed = 4,
                           out = tempfile())
  read <- marlune_read_output(file.path(attr(results, "out"), "results.csv"))
  attributes(results)[c("seed", "out")] <- NULL
  expect_identical(read, results)

  # The command line's sweep of the same table reads back as the same results.
  table <- file.path(folder, "scenarios.csv")
  writeLines(c("n-ini,n-sim,map", paste0(c(20, 30), ",2,", map)), table)
  run_cli(c("sweep", table, "--out", file.path(folder, "sweep"), "--seed", "4"))
  from_cli <- marlune_read_sweep(file.path(folder, "sweep"))
  attr(from_cli, "out") <- NULL
  expect_identical(from_cli, results)
})

test_that("a faulty output file is refused with the reader's message", {
  batch <- marlune_run(marlune_params(n_ini = 20, n_sim = 2), test_codes(), seed = 2)
  lines <- readLines(batch$output)
  write_lines <- function(text) {
    path <- tempfile(fileext = ".txt")
    writeLines(text, path)
    path
  }
  cases <- list(
    list(lines[1:150], " line 151: the file ends inside run 2, after year 50"),
    list(lines[1:200], " line 201: the file ends before the mean rows"),
    list(c(lines[1:100], "x y z"),
         paste(" line 101: \"x y z\" is neither a run row \"RUN YEAR COUNT\"",
               "nor a mean row \"avg YEAR MEAN\"")),
    list(character(), ": the file is empty"))
  for (case in cases) {
    path <- write_lines(case[[1]])
    expect_identical(error_text(marlune_read_output(path)), paste0(path, case[[2]]))
  }
  missing <- tempfile()
  expect_identical(error_text(marlune_read_output(missing)), paste0(missing, ": File not found"))
})
