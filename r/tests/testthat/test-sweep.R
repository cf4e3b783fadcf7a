# Runs the test's sweeps in a folder holding map.txt, as names relative to it.
local_map_folder <- function(env = parent.frame()) {
  folder <- tempfile()
  dir.create(folder)
  write_map(test_codes(), file.path(folder, "map.txt"))
  old <- setwd(folder)
  withr::defer(setwd(old), envir = env)
  folder
}

scenarios <- data.frame(scenario = c("low", "mid", "high"), n_ini = c(20, 40, 60),
                        `rep-prob` = c(0.65, 0.7, "0.8"), n_sim = 3, check.names = FALSE)

test_that("a sweep runs every row as marlune_run runs it, whatever the threads", {
  local_map_folder()
  out <- tempfile()
  results <- marlune_sweep(scenarios, threads = 2, seed = 1, out = out)
  expect_identical(results$scenario, c("low", "mid", "high"))
  expect_identical(results$row, 1:3)
  expect_identical(results$`rep-prob`, c(0.65, 0.7, 0.8))
  expect_identical(results$map, rep("map.txt", 3))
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

  one_thread <- marlune_sweep(scenarios, threads = 1, seed = 1)
  attr(one_thread, "out") <- out
  expect_identical(one_thread, results)
})

test_that("an interrupted sweep is finished by running it again", {
  local_map_folder()
  whole <- marlune_sweep(scenarios, threads = 1, seed = 5)
  out <- tempfile()
  old <- options(marlune.test_interrupt_after = 1L)
  outcome <- tryCatch(marlune_sweep(scenarios, threads = 1, seed = 5, out = out),
                      interrupt = function(condition) "interrupted")
  options(old)
  expect_identical(outcome, "interrupted")
  expect_identical(sort(list.files(out)), c("low", "results.csv"))
  finished <- marlune_sweep(scenarios, threads = 2, out = out)
  attr(finished, "out") <- attr(whole, "out")
  expect_identical(finished, whole)
})

test_that("a failed scenario is reported in its row, the others run", {
  local_map_folder()
  table <- scenarios
  table$map <- c("map.txt", "missing.txt", "map.txt")
  expect_warning(results <- marlune_sweep(table, seed = 1),
                 "1 of 3 scenarios failed; see the error column", fixed = TRUE)
  expect_identical(results$error, c("", "File not found", ""))
  expect_identical(results$runs, c(3L, NA, 3L))
  expect_identical(results$map, table$map)
})

test_that("a faulty table is refused before anything runs", {
  local_map_folder()
  out <- tempfile()
  table <- scenarios
  table$`rep-prob`[2] <- "0,8"
  expect_identical(error_text(marlune_sweep(table, seed = 1, out = out)),
                   paste0(file.path(out, ".scenarios.csv"),
                          " line 3, column 3 (rep-prob): \"0,8\" is not a number"))
  expect_identical(list.files(out), character())
  cases <- list(
    list(function() marlune_sweep(scenarios, threads = 0),
         "threads: give a whole number, 1 or more"),
    list(function() marlune_sweep(list(n_ini = 1)), "scenarios: give a data frame"),
    list(function() marlune_sweep(data.frame(n_ini = c(1, NA))),
         "scenarios: column n-ini, row 2: NA is not a value"),
    list(function() marlune_sweep(scenarios, seed = "18446744073709551616"),
         "seed: \"18446744073709551616\" is not a whole number from 0 to 18446744073709551615"),
    list(function() marlune_sweep(scenarios, seed = "-1"),
         "seed: \"-1\" is not a whole number from 0 to 18446744073709551615"))
  for (case in cases) expect_identical(error_text(case[[1]]()), case[[2]])
})
