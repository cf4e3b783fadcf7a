scenarios <- data.frame(scenario = c("low", "mid", "high"), n_ini = c(20, 40, 60),
                        `rep-prob` = c(0.65, 0.7, "0.8"), n_sim = 3, check.names = FALSE)

test_that("a sweep runs every row as marlune_run runs it, whatever the threads", {
  local_map_folder()
  out <- tempfile()
  results <- marlune_sweep(scenarios, threads = 2, seed = 1, out = out)
  expect_identical(results$scenario, c("low", "mid", "high"))
  expect_identical(results$row, 1:3)
  expect_identical(results$rep_prob, c(0.65, 0.7, 0.8))
  expect_identical(results$map, rep(file.path(getwd(), "map.txt"), 3))
  expect_identical(results$error, rep("", 3))
  expect_identical(attr(results, "seed"), "1")
  expect_identical(attr(results, "out"), out)

  for (i in 1:3) {
    batch <- marlune_run(marlune_params(n_ini = scenarios$n_ini[i],
                                        rep_prob = scenarios$`rep-prob`[i], n_sim = 3),
                         "map.txt", seed = results$seed[i])
    expect_identical(read_bytes(file.path(out, scenarios$scenario[i], "output.txt")),
                     read_bytes(batch$output))
    expect_identical(results$extinction_probability[i], batch$extinction$p)
  }

  one_thread <- marlune_sweep(scenarios, threads = 1, seed = 1, out = tempfile())
  attr(one_thread, "out") <- out
  expect_identical(one_thread, results)
})

test_that("an interrupted sweep is finished by running it again", {
  local_map_folder()
  whole <- marlune_sweep(scenarios, threads = 1, seed = 5, out = tempfile())
  out <- tempfile()
  old <- options(marlune.test_interrupt_after = 1L)
  outcome <- tryCatch(marlune_sweep(scenarios, threads = 1, seed = 5, out = out),
                      interrupt = function(condition) "interrupted")
  options(old)
  expect_identical(outcome, "interrupted")
  expect_identical(sort(list.files(out)), "low")  # no results.csv for part of a study
  finished <- marlune_sweep(scenarios, threads = 2, out = out)
  attr(finished, "out") <- attr(whole, "out")
  expect_identical(finished, whole)
})

test_that("a failed scenario is reported in its row, the others run", {
  local_map_folder()
  table <- scenarios
  table$map <- c("map.txt", "missing.txt", "map.txt")
  expect_warning(results <- marlune_sweep(table, seed = 1, out = tempfile()),
                 "1 of 3 scenarios failed; see the error column", fixed = TRUE)
  expect_identical(results$error, c("", paste0(file.path(getwd(), "missing.txt"),
                                                ": File not found"), ""))
  expect_identical(results$runs, c(3L, NA, 3L))
  expect_identical(results$map, file.path(getwd(), table$map))
})

test_that("values the model runs with as they stand are warned about once a column and value", {
  local_map_folder()
  table <- scenarios
  table$sink <- c(1.5, 0.5, 1.5)
  expect_warning(marlune_sweep(table, seed = 1, out = tempfile()),
                 "table: column sink, rows 1, 3: \"1.5\" is outside 0..1; the model uses it as it stands",
                 fixed = TRUE)
})

test_that("a faulty table is refused before anything runs, in the data frame's terms", {
  local_map_folder()
  # The columns grow with the options table; its first ones stand as written.
  columns <- paste(marlune:::scenario_columns(), collapse = ", ")
  expect_true(startsWith(columns, paste(
    "n_ini, rep_prob, surv_prob, max_age, n_sim, alphas, betas, alphar, betar,",
    "sett_prob, alphad, betad, avg_steps, sink, map, seed, scenario, start, start_grid,",
    "years, landscape, target_width, max_sim, ev_surv, ev_rep, ev_corr, ev_autocorr,",
    "catastrophe, harvest, harvest_min_age, supplement")))
  cases <- list(
    list(within(scenarios, `rep-prob`[2] <- "0,8"),
         "table: column rep-prob, row 2: \"0,8\" is not a number"),
    list(data.frame(n_ini = c("20", "2.5")),
         "table: column n_ini, row 2: \"2.5\" is not an integer"),
    list(data.frame(seed = 1, sink = "1e400"),
         "table: column sink, row 1: \"1e400\" is out of range"),
    list(data.frame(seed = c(1, -1)), paste("table: column seed, row 2: \"-1\" is not a seed",
                                            "(a whole number from 0 to 4294967295)")),
    list(data.frame(map = c("map.txt", "")),
         "table: column map, row 2: the file name is empty"),
    list(data.frame(scenario = c("a", "b", "a")),
         "table: column scenario, row 3: the scenario name \"a\" is already used in row 1"),
    # A line break inside a cell: rows are still counted as rows, not as lines of text.
    list(data.frame(map = c("a\nb.txt", "map.txt"), n_ini = c("1", "x")),
         "table: column n_ini, row 2: \"x\" is not an integer"),
    list(data.frame(n_ini = 1, foo = 2), paste0("table: unknown column foo (the columns are ",
                                                 columns, ")")),
    list(data.frame(n_ini = 1, `n-ini` = 2, check.names = FALSE),
         "table: columns n_ini and n-ini name the same column"),
    list(data.frame(n_ini = numeric()), "table: the table has no scenarios"),
    list(data.frame(n_ini = 1, harvest = c("5", "5x")),
         paste0("table: column harvest, row 2: \"5x\" is not N or F% (animals or a ",
                "percentage), optionally @Y1-Y2 or @Y1-Y2/K")),
    list(data.frame(ev_surv = c(NA, "a")),
         "table: column ev_surv, row 2: \"a\" is not a standard deviation, 0 or more"))
  for (case in cases) {
    out <- tempfile()
    expect_identical(error_text(marlune_sweep(case[[1]], seed = 1, out = out)), case[[2]])
    expect_false(file.exists(out))
  }
  cases <- list(
    list(function() marlune_sweep(scenarios, threads = 0),
         "threads: give a whole number, 1 or more"),
    list(function() marlune_sweep(list(n_ini = 1)), "table: give a data frame"),
    list(function() marlune_sweep(data.frame(n_ini = c(1, NA))),
         "table: column n_ini, row 2: NA is not a value"),
    list(function() marlune_sweep(scenarios, seed = "18446744073709551616", out = tempfile()),
         "seed: \"18446744073709551616\" is not a whole number from 0 to 18446744073709551615"),
    list(function() marlune_sweep(scenarios, seed = "-1", out = tempfile()),
         "seed: \"-1\" is not a whole number from 0 to 18446744073709551615"),
    # The second argument was the number of threads; unnamed it could be read either way.
    list(function() marlune_sweep(scenarios, 2),
         "marlune_sweep: name the second argument (seed = ... or threads = ...)"))
  for (case in cases) expect_identical(error_text(case[[1]]()), case[[2]])
})

test_that("results name the parameters as marlune_params does, and read back the same", {
  local_map_folder()
  out <- tempfile()
  results <- marlune_sweep(scenarios, threads = 2, seed = 1, out = out)
  expect_identical(names(results)[1:18], c("scenario", "row", "seed", names(marlune_params()),
                                           "map"))
  expect_false(any(grepl("-", names(results), fixed = TRUE)))
  read <- marlune_read_sweep(out)
  expect_identical(attr(read, "out"), out)
  attr(results, "seed") <- NULL
  expect_identical(read, results)
  attr(read, "out") <- NULL
  expect_identical(marlune_read_output(file.path(out, "results.csv")), read)
})

test_that("a sweep's folder is the one given, or a temporary one it names", {
  local_map_folder()
  out <- tempfile()
  expect_silent(marlune_sweep(scenarios, seed = 1, out = out))
  expect_true(file.exists(file.path(out, "results.csv")))
  shown <- character()
  results <- withCallingHandlers(marlune_sweep(scenarios, seed = 1), message = function(m) {
    shown <<- c(shown, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  expect_identical(shown, paste0("marlune_sweep: the sweep's folder is ", attr(results, "out"),
                                 " (a temporary one; give out to keep it)\n"))
  expect_true(file.exists(file.path(attr(results, "out"), "results.csv")))
  missing <- tempfile()
  cases <- list(
    list(missing, paste0(missing, ": not a folder")),
    list(tempdir(), paste0(tempdir(), " holds no results.csv: not the folder of a sweep")),
    list(NA_character_, "dir: give a folder name"))
  for (case in cases) expect_identical(error_text(marlune_read_sweep(case[[1]])), case[[2]])
})

test_that("a sweep shows the scenarios done only in an interactive session, or when asked to", {
  local_map_folder()
  expect_silent(marlune_sweep(scenarios, seed = 1, out = tempfile()))
  local_progress()
  shown <- messages_of(marlune_sweep(scenarios, threads = 2, seed = 1, out = tempfile()))
  expect_match(shown, "^3 scenarios in ", all = FALSE)
  outcome <- withr::with_options(list(marlune.test_interrupt_after = 1L), tryCatch(
    messages_of(marlune_sweep(scenarios, threads = 1, seed = 1, out = tempfile())),
    interrupt = function(condition) "interrupted"))
  expect_identical(outcome, "interrupted")
  # A sweep finished before has nothing left to run and shows nothing.
  out <- tempfile()
  messages_of(marlune_sweep(scenarios, seed = 1, out = out))
  shown <- messages_of(marlune_sweep(scenarios, seed = 1, out = out))
  expect_identical(as.vector(shown), character())
})

test_that("the option columns of a sweep run each row as marlune_run runs its options", {
  local_map_folder()
  grid <- matrix(0L, nrow = 20, ncol = 24)
  grid[5, 6] <- 25L
  write_map(grid, "grid.txt")
  none <- matrix(0L, nrow = 20, ncol = 24)
  write_map(none, "none.txt")
  writeLines(c("year,map", "12,none.txt"), "schedule.csv")
  table <- data.frame(scenario = c("plain", "moved", "grid", "loss"), n_sim = 2,
                      start = c(NA, "3,4", NA, NA), years = c(NA, 30, NA, 40),
                      start_grid = c(NA, NA, "grid.txt", NA),
                      landscape = c(NA, NA, NA, "schedule.csv"))
  out <- tempfile()
  results <- marlune_sweep(table, seed = 6, out = out)
  expect_identical(results$error, rep("", 4))
  expected <- list(marlune_params(n_sim = 2),
                   marlune_params(n_sim = 2, start = c(3, 4), years = 30),
                   marlune_params(n_sim = 2, start_grid = "grid.txt"),
                   marlune_params(n_sim = 2, years = 40, landscape = list("12" = "none.txt")))
  for (i in 1:4) {
    batch <- marlune_run(expected[[i]], "map.txt", seed = results$seed[i])
    expect_identical(read_bytes(file.path(out, table$scenario[i], "output.txt")),
                     read_bytes(batch$output), label = table$scenario[i])
  }
})

test_that("a batch with events runs as a sweep's row with the same cells, and tells its events", {
  local_map_folder()
  params <- marlune_params(n_ini = 20, n_sim = 3, ev_surv = 0.05, ev_rep = 0.1, ev_corr = 0.5,
                           ev_autocorr = 0.3, catastrophe = c("0.1:0.5:0.8", "0.05:1:0"),
                           harvest = "10%@2-40/2", harvest_min_age = 1,
                           supplement = c("5@3,3", "2@8,8@1-20/4"))
  batch <- marlune_run(params, "map.txt", seed = 5)
  table <- data.frame(scenario = c("events", "none"), seed = 5, n_ini = 20, n_sim = 3,
                      ev_surv = c(0.05, NA), ev_rep = c(0.1, NA), ev_corr = c(0.5, NA),
                      ev_autocorr = c(0.3, NA), catastrophe = c("0.1:0.5:0.8;0.05:1:0", NA),
                      harvest = c("10%@2-40/2", ""), harvest_min_age = c(1, NA),
                      supplement = c("5@3,3;2@8,8@1-20/4", NA))
  out <- tempfile()
  results <- marlune_sweep(table, out = out)
  expect_identical(results$error, c("", ""))
  expect_identical(read_bytes(file.path(out, "events", "output.txt")), read_bytes(batch$output))
  plain <- marlune_run(marlune_params(n_ini = 20, n_sim = 3), "map.txt", seed = 5)
  expect_identical(read_bytes(file.path(out, "none", "output.txt")), read_bytes(plain$output))

  events <- batch$events
  added <- events$added[events$run == 1]
  expect_identical(added[1:5], c(7L, 5L, 5L, 5L, 7L))
  expect_true(all(events$harvested[events$year %% 2 == 1] == 0L))
  expect_gt(sum(events$harvested), 0L)
  expect_gt(length(unique(events$surv_max)), 10L)
})

test_that("the years of a sweep read alike from its reports and from its summary.csv", {
  local_map_folder()
  out <- tempfile()
  results <- marlune_sweep(scenarios, seed = 1, out = out)
  read <- marlune_read_sweep(out, years = TRUE)
  expect_identical(names(read), c("results", "years"))
  attr(results, "seed") <- NULL
  expect_identical(read$results, results)
  years <- read$years
  expect_identical(names(years)[1:4], c("scenario", "year", "mean", "sd"))
  expect_identical(years$scenario, rep(scenarios$scenario, each = 100))
  expect_identical(years$year, rep(1:100, 3))
  expect_false(file.exists(file.path(out, "summary.csv")))
  expect_identical(error_text(marlune_read_sweep(out, years = "yes")),
                   "years: give TRUE or FALSE")

  skip_without_cli()
  run_cli(c("merge", out, "--summary"))
  expect_identical(marlune_read_sweep(out, years = TRUE)$years, years)
  expect_identical(marlune_read_output(file.path(out, "summary.csv")), years)
})

test_that("a target width runs until the interval fits, as a sweep's row with the same cells", {
  local_map_folder()
  params <- marlune_params(n_ini = 4, n_sim = 3, surv_prob = 0.85, years = 20,
                           target_width = 0.35, max_sim = 80)
  batch <- marlune_run(params, "map.txt", seed = 5)
  runs <- batch$target$runs
  expect_gt(runs, 3L)
  expect_identical(batch$target[c("target_width", "max_sim", "width_reached")],
                   list(target_width = 0.35, max_sim = 80L, width_reached = runs < 80L))
  expect_identical(batch$extinction$n, runs)
  plain <- marlune_run(marlune_params(n_ini = 4, n_sim = runs, surv_prob = 0.85, years = 20),
                       "map.txt", seed = 5)
  expect_identical(read_bytes(batch$output), read_bytes(plain$output))
  expect_null(plain$target)

  table <- data.frame(scenario = c("target", "plain"), seed = 5, n_ini = 4, n_sim = 3,
                      surv_prob = 0.85, years = 20, target_width = c(0.35, NA),
                      max_sim = c(80, NA))
  out <- tempfile()
  results <- marlune_sweep(table, out = out)
  expect_identical(results$runs, c(runs, 3L))
  expect_identical(read_bytes(file.path(out, "target", "output.txt")), read_bytes(batch$output))

  expect_identical(error_text(marlune_params(target_width = 0.1)),
                   "target_width: give max_sim too, the most runs the batch makes")
  expect_identical(error_text(marlune_params(max_sim = 10)),
                   "max_sim: give target_width too; max_sim caps the runs of a batch with a target")
  expect_identical(error_text(marlune_params(target_width = 0, max_sim = 10)),
                   "target_width: give a number above 0, at most 1")
  expect_identical(error_text(marlune_params(target_width = 0.1, max_sim = 2.5)),
                   "max_sim: give a whole number, 1 or more")
  expect_identical(error_text(marlune_run(marlune_params(n_sim = 5, target_width = 0.1,
                                                         max_sim = 4), "map.txt", seed = 1)),
                   "max-sim is 4, below n-sim, 5; a batch with a target width makes n-sim runs at least")
})
