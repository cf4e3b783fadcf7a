test_that("a batch writes what the command line writes, byte for byte", {
  skip_without_cli()
  map <- write_map(test_codes())
  folder <- tempfile()
  dir.create(folder)
  output <- file.path(folder, "output.txt")
  run_cli(c("--seed", "7", "--map", map, "--n-ini=20", "--rep-prob=0.65", "--n-sim=8",
            "--sink=0.3", "--alphas=1e-3", "--quasi", "10", "--output", output,
            "--summary", file.path(folder, "summary.csv"),
            "--report", file.path(folder, "report.json")))

  params <- marlune_params(n_ini = 20, rep_prob = 0.65, n_sim = 8, sink = 0.3, alphas = 1e-3)
  batch <- marlune_run(params, map, seed = 7, quasi = 10)
  expect_identical(read_bytes(batch$output), read_bytes(output))
  expect_identical(batch$summary, read.csv(file.path(folder, "summary.csv")))

  report <- report_numbers(file.path(folder, "report.json"), "extinction")
  x <- batch$extinction
  expect_equal(c(x$k, x$p, x$lower, x$upper, x$se, x$mean_time, x$median_time),
               unname(report[c("runs_extinct", "probability", "ci95_lower", "ci95_upper",
                               "standard_error", "mean", "median")]), tolerance = 1e-15)
  expect_identical(x$n, 8L)
  quasi <- report_numbers(file.path(folder, "report.json"), "quasi_extinction")
  expect_equal(batch$quasi$p, quasi[["probability"]], tolerance = 1e-15)

  texts <- marlune_run(marlune_params(n_ini = "20", rep_prob = "0.65", n_sim = "8",
                                      sink = "0.3", alphas = "1e-3"), map, seed = 7)
  expect_identical(read_bytes(texts$output), read_bytes(output))
})

test_that("a matrix of codes runs as the same map in a file", {
  params <- marlune_params(n_ini = 30, n_sim = 3, sink = 0.5)
  from_file <- marlune_run(params, write_map(test_codes()), seed = 11)
  output <- tempfile()
  from_matrix <- marlune_run(params, test_codes() + 0, seed = 11, output = output)
  expect_identical(from_matrix$output, output)
  expect_identical(read_bytes(output), read_bytes(from_file$output))
  expect_identical(from_matrix$counts, from_file$counts)
})

test_that("a batch holds the counts, the figures and the seed that repeats it", {
  params <- marlune_params(n_ini = 20, rep_prob = 0.65, n_sim = 6)
  batch <- marlune_run(params, test_codes(), quasi = 15)
  expect_s3_class(batch, "marlune_batch")
  expect_identical(names(batch$counts), c("run", "year", "N"))
  expect_identical(batch$counts$run, rep(1:6, each = 100))
  expect_identical(batch$counts$year, rep(1:100, 6))
  expect_identical(batch$params, params)
  expect_identical(nrow(batch$summary), 100L)
  expect_identical(tail(names(batch$summary), 4),
                   c("quasi_runs", "quasi_probability", "quasi_ci95_lower", "quasi_ci95_upper"))
  expect_identical(batch$summary$mean, as.vector(tapply(batch$counts$N, batch$counts$year, mean)))

  final <- batch$counts$N[batch$counts$year == 100]
  first_zero <- tapply(batch$counts$N == 0, batch$counts$run, function(z) match(TRUE, z))
  died <- first_zero[!is.na(first_zero)]
  expect_identical(batch$extinction$k, sum(final == 0L))
  expect_identical(batch$extinction$p, sum(final == 0L) / 6)
  expect_equal(batch$extinction$mean_time, if (length(died)) mean(died) else NA_real_)
  expect_identical(batch$quasi$k,
                   sum(tapply(batch$counts$N < 15, batch$counts$run, any)))

  again <- marlune_run(params, test_codes(), seed = batch$seed, quasi = 15)
  expect_identical(again$counts, batch$counts)
  expect_null(marlune_run(params, test_codes(), seed = 1)$quasi)

  shown <- capture.output(print(batch))
  expect_match(shown[1], paste0("^marlune batch: seed ", batch$seed,
                                ", map a matrix of 20 rows and 24 columns, output "))
  expect_identical(shown[-1], strsplit(batch$report, "\n")[[1]])
  expect_match(tail(shown, 1), "^extinction probability: [01]\\.[0-9][0-9]$")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(batch), batch)
})

test_that("the model's errors reach R with its message", {
  params <- marlune_params(n_ini = 20, n_sim = 2)
  missing <- tempfile()
  bad <- tempfile()
  writeLines(c("20 20", "2 2 sixty"), bad)
  cases <- list(
    list(function() marlune_run(params, missing), paste0(missing, ": File not found")),
    list(function() marlune_run(params, bad),
         paste0(bad, " line 2, column 3 of row 1: \"sixty\" is not a number (Invalid input)")),
    list(function() marlune_run(params, matrix(2L, 13, 20)),
         paste("the map has 20 columns and 13 rows; the start cell (column 11, row 14) needs",
               "at least 11 columns and 14 rows (Range check error)")),
    list(function() marlune_run(marlune_params(rep_prob = "1e400"), test_codes()),
         "Floating point overflow"),
    list(function() marlune_run(params, test_codes(), seed = 4294967296),
         "seed: \"4294967296\" is not a whole number from 0 to 4294967295"),
    list(function() marlune_run(params, test_codes(), seed = "010x"),
         "seed: \"010x\" is not a whole number from 0 to 4294967295"),
    list(function() marlune_run(params, test_codes(), seed = "-1"),
         "seed: \"-1\" is not a whole number from 0 to 4294967295"),
    list(function() marlune_run(params, strrep("m", 256)),
         "map: the name is 256 characters long; a map name has at most 255"),
    list(function() marlune_run(params, matrix(256L, 20, 20)),
         "map: the habitat codes must be whole numbers from 0 to 255"),
    list(function() marlune_run(params, 3),
         "map: give a map file name or a matrix of habitat codes"),
    list(function() marlune_run(params, test_codes(), quasi = -1),
         "quasi: give a whole number, 0 or more"))
  for (case in cases) expect_identical(error_text(case[[1]]()), case[[2]])

  error <- tryCatch(marlune_run(params, "no-such-map.txt"), error = identity)
  expect_s3_class(error, "marlune_error")
  expect_identical(conditionCall(error), quote(marlune_run(params, "no-such-map.txt")))
})

test_that("an interrupt ends a batch after the run in progress, with its rows written", {
  params <- marlune_params(n_ini = 20, n_sim = 5)
  whole <- marlune_run(params, test_codes(), seed = 3)
  output <- tempfile()
  old <- options(marlune.test_interrupt_after = 2L)
  on.exit(options(old))
  outcome <- tryCatch(marlune_run(params, test_codes(), seed = 3, output = output),
                      interrupt = function(condition) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_identical(readLines(output), readLines(whole$output)[1:200])
})

test_that("a raster map runs as the same map in the map text", {
  skip_if_not(marlune:::cpp_reads_rasters(), "the package reads maps as text only")
  codes <- test_codes()
  raster <- tempfile(fileext = ".asc")
  writeLines(c(sprintf("ncols %d", ncol(codes)), sprintf("nrows %d", nrow(codes)),
               "xllcorner 500000", "yllcorner 4000000", "cellsize 25", "NODATA_value -9999",
               apply(codes, 1, paste, collapse = " ")), raster)
  params <- marlune_params(n_ini = 30, n_sim = 2)
  from_raster <- marlune_run(params, raster, seed = 5)
  from_text <- marlune_run(params, write_map(codes), seed = 5)
  expect_identical(read_bytes(from_raster$output), read_bytes(from_text$output))
})

test_that("a batch shows the runs done only in an interactive session, or when asked to", {
  params <- marlune_params(n_ini = 20, n_sim = 3)
  # Tests run outside an interactive session: nothing is shown.
  expect_silent(marlune_run(params, test_codes(), seed = 1))
  local_progress()
  shown <- messages_of(marlune_run(params, test_codes(), seed = 1))
  expect_match(shown, "^3 runs in ", all = FALSE)
  expect_identical(attr(shown, "value")$counts, marlune_run(params, test_codes(), seed = 1)$counts)
  # An interrupt while the bar is shown ends the batch as it does without one.
  outcome <- withr::with_options(list(marlune.test_interrupt_after = 2L), tryCatch(
    messages_of(marlune_run(params, test_codes(), seed = 1)),
    interrupt = function(condition) "interrupted"))
  expect_identical(outcome, "interrupted")
  withr::local_options(marlune.progress = FALSE)
  expect_silent(marlune_run(params, test_codes(), seed = 1))
})

test_that("a batch with a start cell and a horizon writes what the command line writes", {
  skip_without_cli()
  map <- write_map(test_codes())
  folder <- tempfile()
  dir.create(folder)
  output <- file.path(folder, "output.txt")
  run_cli(c("--seed", "5", "--map", map, "--n-ini=20", "--n-sim=4", "--start", "20,5",
            "--years", "30", "--output", output, "--summary", file.path(folder, "summary.csv")))
  batch <- marlune_run(marlune_params(n_ini = 20, n_sim = 4, start = c(20, 5), years = 30), map,
                       seed = 5)
  expect_identical(read_bytes(batch$output), read_bytes(output))
  expect_identical(batch$summary, read.csv(file.path(folder, "summary.csv")))
})

test_that("counts, figures and the output file follow the horizon", {
  params <- marlune_params(n_ini = 20, n_sim = 3, start = c(20, 5), years = 30)
  batch <- marlune_run(params, test_codes(), seed = 8, quasi = 10)
  expect_identical(batch$counts$run, rep(1:3, each = 30))
  expect_identical(batch$counts$year, rep(1:30, 3))
  expect_identical(batch$summary$year, 1:30)
  expect_identical(batch$extinction$k, sum(batch$counts$N[batch$counts$year == 30] == 0L))
  expect_match(batch$report, "extinct by year 30: ")
  expect_identical(batch$params, params)
  listed <- list(n_ini = 20, n_sim = 3, start = c(20, 5), years = 30)
  expect_identical(marlune_run(listed, test_codes(), seed = 8)$counts, batch$counts)
  expect_identical(marlune_read_output(batch$output, years = 30), batch$counts)
  expect_identical(error_text(marlune_read_output(batch$output, years = 0)),
                   "years: give a whole number from 1 to 10000")

  # A shorter horizon is the beginning of a longer one; the start cell is where the animals
  # are (here in the sink habitat of the western columns).
  longer <- marlune_run(marlune_params(n_ini = 20, n_sim = 1, start = c(3, 5), years = 60),
                        test_codes(), seed = 8)
  shorter <- marlune_run(marlune_params(n_ini = 20, n_sim = 1, start = c(3, 5), years = 30),
                         test_codes(), seed = 8)
  expect_identical(shorter$counts$N, longer$counts$N[1:30])
  elsewhere <- marlune_run(marlune_params(n_ini = 20, n_sim = 1, years = 60), test_codes(),
                           seed = 8)
  expect_false(identical(elsewhere$counts$N, longer$counts$N))
})

test_that("a start grid of n_ini animals on the start cell runs as the default batch", {
  params <- marlune_params(n_ini = 30, n_sim = 3)
  default <- marlune_run(params, test_codes(), seed = 12)
  grid <- matrix(0L, 20, 24)
  grid[14, 11] <- 30L
  from_matrix <- marlune_run(marlune_params(n_sim = 3, start_grid = grid), test_codes(), seed = 12)
  expect_identical(read_bytes(from_matrix$output), read_bytes(default$output))
  from_file <- marlune_run(marlune_params(n_sim = 3, start_grid = write_map(grid)), test_codes(),
                           seed = 12)
  expect_identical(from_file$counts, default$counts)

  # Animals on several cells: not the batch of one cell, and the same from a file or a matrix.
  grid[3, 20] <- 15L
  spread <- marlune_run(marlune_params(n_sim = 3, start_grid = grid), test_codes(), seed = 12)
  expect_false(identical(spread$counts, default$counts))
  expect_identical(marlune_run(marlune_params(n_sim = 3, start_grid = write_map(grid)),
                               write_map(test_codes()), seed = 12)$counts, spread$counts)
})

test_that("the landscape changes from the start of a scheduled year", {
  codes <- test_codes()
  params <- marlune_params(n_ini = 40, n_sim = 1, sink = 0.4)
  unchanged <- marlune_run(params, codes, seed = 6)
  # No habitat from year 15 on: no animal settles, and the population dies out.
  bare <- matrix(0L, 20, 24)
  lost <- marlune_run(marlune_params(n_ini = 40, n_sim = 1, sink = 0.4,
                                     landscape = list("15" = bare)), codes, seed = 6)
  expect_identical(lost$counts$N[1:14], unchanged$counts$N[1:14])
  expect_false(identical(lost$counts$N[15:100], unchanged$counts$N[15:100]))
  expect_identical(tail(lost$counts$N, 1), 0L)
  from_file <- marlune_run(marlune_params(n_ini = 40, n_sim = 1, sink = 0.4,
                                          landscape = list("15" = write_map(bare))),
                           write_map(codes), seed = 6)
  expect_identical(from_file$counts, lost$counts)

  # A change in year 1 is the batch on that map; every run starts on the batch's own map.
  all_sink <- matrix(1L, 20, 24)
  params <- marlune_params(n_ini = 40, n_sim = 3, sink = 0.4)
  on_sink <- marlune_run(params, all_sink, seed = 6)
  changed <- marlune_run(marlune_params(n_ini = 40, n_sim = 3, sink = 0.4,
                                        landscape = list("1" = all_sink)), codes, seed = 6)
  expect_identical(read_bytes(changed$output), read_bytes(on_sink$output))
  back <- marlune_run(marlune_params(n_ini = 40, n_sim = 3, sink = 0.4,
                                     landscape = list("1" = all_sink, "50" = codes)), codes,
                      seed = 6)
  expect_identical(back$counts$N[back$counts$year < 50], on_sink$counts$N[on_sink$counts$year < 50])
})

test_that("a batch records the files it read with their size and SHA-256", {
  map <- write_map(test_codes())
  grid <- matrix(0L, 20, 24)
  grid[14, 11] <- 20L
  grid_file <- write_map(grid)
  gain <- write_map(matrix(2L, 20, 24))
  params <- marlune_params(n_sim = 1, start_grid = grid_file,
                           landscape = list("40" = gain, "20" = test_codes()))
  files <- marlune_run(params, map, seed = 1)$files
  expect_identical(files[c("input", "year", "file")], data.frame(
    input = c("map", "start_grid", "landscape"), year = c(NA, NA, 40L),
    file = c(map, grid_file, gain)))
  expect_identical(files$bytes, file.size(c(map, grid_file, gain)))
  skip_if(Sys.which("sha256sum") == "", "no sha256sum to compare with")
  sums <- system2("sha256sum", c(map, grid_file, gain), stdout = TRUE)
  expect_identical(files$sha256, sub(" .*", "", sums))

  # Matrices are no files.
  none <- marlune_run(marlune_params(n_sim = 1, start_grid = grid), test_codes(), seed = 1)$files
  expect_identical(nrow(none), 0L)
  expect_identical(names(none), c("input", "year", "file", "bytes", "sha256"))
})

test_that("start cells, start grids and maps that do not fit the map are refused before any output", {
  params <- marlune_params(n_ini = 20, n_sim = 2)
  map <- write_map(test_codes())
  small <- matrix(2L, 5, 4)
  bad <- tempfile()
  writeLines(c("24 20", "0 0 x"), bad)
  long <- strrep("g", 256)
  cases <- list(
    list(marlune_params(start = c(25, 3)), test_codes(),
         paste("start: the map has 24 columns and 20 rows; the start cell (column 25, row 3)",
               "needs at least 25 columns and 3 rows")),
    list(marlune_params(start = c(2, 21), n_ini = 0), map,
         paste0("start: ", map, ": the map has 24 columns and 20 rows; the start cell ",
                "(column 2, row 21) needs at least 2 columns and 21 rows")),
    list(marlune_params(start_grid = small), map,
         paste0("start_grid: the grid has 4 columns and 5 rows; ", map,
                " has 24 columns and 20 rows")),
    list(marlune_params(start_grid = write_map(small, file.path(tempdir(), "g.txt"))),
         test_codes(),
         paste0(file.path(tempdir(), "g.txt"), ": the grid has 4 columns and 5 rows; ",
                "the batch's map has 24 columns and 20 rows")),
    list(marlune_params(start_grid = bad), test_codes(),
         paste0(bad, " line 2, column 3 of row 1: \"x\" is not a number (Invalid input)")),
    list(marlune_params(start_grid = long), test_codes(),
         "start_grid: the name is 256 characters long; a map name has at most 255"),
    list(marlune_params(landscape = list("30" = small)), map,
         paste0("landscape[[\"30\"]]: the map has 4 columns and 5 rows; ", map,
                " has 24 columns and 20 rows")),
    list(marlune_params(landscape = list("40" = long)), map,
         "landscape: year 40: the name is 256 characters long; a map name has at most 255"),
    list(marlune_params(landscape = list("30" = "no-such-map.txt")), test_codes(),
         "no-such-map.txt: File not found"))
  for (case in cases) {
    output <- tempfile()
    expect_identical(error_text(marlune_run(case[[1]], case[[2]], output = output)), case[[3]])
    expect_false(file.exists(output))
  }
})

test_that("a catastrophe that always strikes and spares nobody ends every run in year 1", {
  batch <- marlune_run(marlune_params(n_ini = 30, n_sim = 4, catastrophe = "1:0:1"),
                       test_codes(), seed = 3)
  expect_identical(batch$counts$N[batch$counts$year == 1], rep(0L, 4))
  expect_identical(batch$extinction$k, 4L)
  expect_equal(batch$extinction$mean_time, 1)
  expect_identical(names(batch$events),
                   c("run", "year", "surv_max", "rep_max", "catastrophes", "harvested", "added"))
  first <- batch$events[batch$events$year == 1, ]
  expect_identical(first$run, 1:4)
  expect_identical(first$catastrophes, rep(1L, 4))
  expect_identical(first$surv_max, rep(0.95, 4))
  expect_null(marlune_run(marlune_params(n_sim = 1), test_codes(), seed = 3)$events)
})

test_that("the report of a batch with events is the command line's, with the events' totals", {
  skip_without_cli()
  map <- write_map(test_codes())
  batch <- marlune_run(marlune_params(n_ini = 40, n_sim = 3, harvest = "5"), map, seed = 8)
  shown <- system2(cli_path(), c("--seed=8", "--n-ini=40", "--n-sim=3", "--harvest=5",
                                 paste0("--map=", map), paste0("--output=", tempfile())),
                   stdout = TRUE, stderr = FALSE)
  expect_identical(strsplit(batch$report, "\n")[[1]], shown)
  expect_true(any(grepl("animals harvested", shown)))
})

test_that("the map comes first, as in Python, and a call with the parameters first runs alike", {
  params <- marlune_params(n_ini = 20, n_sim = 2)
  first <- marlune_run(test_codes(), params, seed = 5)
  expect_identical(marlune_run(params, test_codes(), seed = 5)$counts, first$counts)
  expect_identical(marlune_run(params = params, map = test_codes(), seed = 5)$counts,
                   first$counts)
})

test_that("a habitat table and rates by age run as the command line's files, or as data frames", {
  skip_without_cli()
  map <- write_map(test_codes())
  habitat <- data.frame(code = c(1, 2), rep = c(0.5, 1.25), surv = c(0.9, 1), sett = c(0.5, 1),
                        capacity = c(NA, 6))
  ages <- data.frame(age = c(3, 5, 7), sex = c("f", "both", "m"), rep = c(0.5, 1, 1),
                     surv = c(1, 0.8, 0.6))
  habitat_file <- tempfile(fileext = ".csv")
  ages_file <- tempfile(fileext = ".csv")
  writeLines(c("code,rep,surv,sett,capacity", "1,0.5,0.9,0.5,", "2,1.25,1,1,6"), habitat_file)
  writeLines(c("age,sex,rep,surv", "3,f,0.5,1", "5,both,1,0.8", "7,m,1,0.6"), ages_file)
  output <- tempfile()
  shown <- system2(cli_path(), c("--seed=9", "--n-ini=40", "--n-sim=4", "--years=30",
                                 paste0("--habitat-table=", habitat_file),
                                 paste0("--age-rates=", ages_file), paste0("--map=", map),
                                 paste0("--output=", output)), stdout = TRUE, stderr = FALSE)
  given <- list(n_ini = 40, n_sim = 4, years = 30)
  from_files <- marlune_run(do.call(marlune_params, c(given, list(habitat_table = habitat_file,
                                                                  age_rates = ages_file))),
                            map, seed = 9)
  from_frames <- marlune_run(do.call(marlune_params, c(given, list(habitat_table = habitat,
                                                                   age_rates = ages))),
                             map, seed = 9)
  for (batch in list(from_files, from_frames)) {
    expect_identical(read_bytes(batch$output), read_bytes(output))
    expect_identical(strsplit(batch$report, "\n")[[1]], shown)
  }
  expect_identical(from_files$files$input, c("map", "habitat_table", "age_rates"))
  expect_identical(from_frames$files$input, "map")
  plain <- marlune_run(do.call(marlune_params, given), map, seed = 9)
  expect_false(identical(read_bytes(plain$output), read_bytes(output)))

  ages$rep[2] <- -1
  expect_identical(
    error_text(marlune_run(marlune_params(n_sim = 1, age_rates = ages), map, seed = 1)),
    "age_rates: the data frame line 3, column 3 (rep): \"-1\" is not a multiplier (a number, 0 or more)")
})

test_that("the minimum abundance and the risk curves are the command line's", {
  skip_without_cli()
  map <- write_map(test_codes())
  folder <- tempfile()
  dir.create(folder)
  run_cli(c("--seed", "3", "--map", map, "--n-ini=20", "--rep-prob=0.65", "--n-sim=6",
            "--years", "40", "--quasi", "10", "--risk-years", "10,20",
            "--output", file.path(folder, "output.txt"),
            "--risk", file.path(folder, "risk.csv"), "--risk-svg", file.path(folder, "risk.svg"),
            "--report", file.path(folder, "report.json")))
  batch <- marlune_run(marlune_params(n_ini = 20, rep_prob = 0.65, n_sim = 6, years = 40), map,
                       seed = 3, quasi = 10, risk_years = c(20, 10))
  expect_identical(batch$risk_curve, read.csv(file.path(folder, "risk.csv")))
  expect_identical(batch$risk_svg, rawToChar(read_bytes(file.path(folder, "risk.svg"))))
  ema <- report_numbers(file.path(folder, "report.json"), "expected_minimum_abundance")
  expect_equal(c(batch$ema$mean, batch$ema$sd, batch$ema$lower, batch$ema$upper),
               unname(ema[c("mean", "sd", "ci95_lower", "ci95_upper")]), tolerance = 1e-15)
  expect_identical(batch$ema$n, 6L)
  picture <- tempfile(fileext = ".png")
  grDevices::png(picture)
  plot(batch, risk = TRUE)
  grDevices::dev.off()
  expect_gt(file.size(picture), 0)

  expect_identical(error_text(marlune_run(map, seed = 1, risk_years = 0)),
                   "risk_years: give whole numbers, 1 or more")
  expect_identical(
    error_text(marlune_run(map, marlune_params(n_sim = 1, years = 40), seed = 1,
                           risk_years = 50)),
    "risk_years: year 50 lies outside the years 1..40 of the runs")
})

test_that("patches and occupancy maps are the command line's files, the table a data frame", {
  skip_without_cli()
  map <- write_map(test_codes())
  folder <- tempfile()
  dir.create(folder)
  at <- function(name) file.path(folder, name)
  run_cli(c("--seed", "7", "--map", map, "--n-sim=4", "--years=30", "--output", at("o.txt"),
            "--patches", at("cli.csv"), "--occupancy", at("cli.asc"),
            "--occupancy-years", "10,20"))

  params <- marlune_params(n_sim = 4, years = 30)
  batch <- marlune_run(map, params, seed = 7, patches = at("r.csv"), occupancy = at("r.asc"),
                       occupancy_years = c(10, 20))
  expect_identical(read_bytes(at("r.csv")), read_bytes(at("cli.csv")))
  for (suffix in c("", "_year10", "_year20")) {
    expect_identical(read_bytes(at(paste0("r", suffix, ".asc"))),
                     read_bytes(at(paste0("cli", suffix, ".asc"))))
  }
  expect_identical(batch$patches, read.csv(at("cli.csv")))
  expect_identical(names(batch$patches)[1:6],
                   c("patch", "year", "cells", "mean", "sd", "occupied_runs"))
  expect_null(marlune_run(map, params, seed = 7)$patches)

  expect_error(marlune_run(map, params, seed = 7, patch_grid = map), "^patch_grid: needs patches$",
               class = "marlune_error")
  expect_error(marlune_run(map, params, seed = 7, occupancy = at("x.asc"), occupancy_years = 31),
               "^occupancy_years: the year 31 is not one of the years 1\\.\\.30 of the batch$",
               class = "marlune_error")
})
