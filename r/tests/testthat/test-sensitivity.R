# The sensitivity indices of a sweep, computed by the analyze command's code. Every row runs on
# one seed, so that a factor that cannot change a run has an effect of 0 exactly: here the sink
# survival, on a map without sink habitat.
habitat_map <- function() write_map(matrix(2L, nrow = 20, ncol = 24))

write_record <- function(lines) {
  path <- tempfile(fileext = ".design.json")
  writeLines(lines, path)
  path
}

oat_record <- function() {
  write_record(c(
    "{", "  \"method\": \"one-at-a-time\",", "  \"rows\": 3,",
    "  \"factors\": [{\"name\": \"n-ini\", \"levels\": [\"20\", \"40\"], \"base\": \"20\"},",
    "              {\"name\": \"sink\", \"levels\": [\"0\", \"1\"], \"base\": \"0\"}],",
    "  \"row_roles\": [", "    {\"scenario\":\"s1\",\"role\":\"base\"},",
    "    {\"scenario\":\"s2\",\"role\":\"oat\",\"factor\":\"n-ini\"},",
    "    {\"scenario\":\"s3\",\"role\":\"oat\",\"factor\":\"sink\"}", "  ]", "}"))
}

oat_sweep <- function() {
  table <- data.frame(scenario = c("s1", "s2", "s3"), `n-ini` = c(20, 40, 20), sink = c(0, 0, 1),
                      n_sim = 2, seed = 3, map = habitat_map(), check.names = FALSE)
  marlune_sweep(table, seed = 1, out = tempfile())
}

test_that("one factor at a time: the change of every response from the base row", {
  results <- oat_sweep()
  indices <- marlune_sensitivity(attr(results, "out"), design = oat_record())
  expect_identical(names(indices),
                   c("method", "response", "factor", "index", "value", "lower", "upper", "rows",
                     "rows_total"))
  # A change compares two rows, this one and the base.
  expect_identical(indices$rows_total, rep(2L, 6))
  expect_identical(indices$rows[indices$response == "extinction_probability"], c(2L, 2L))
  responses <- c("extinction_probability", "final_mean", "mean_time_to_extinction")
  expect_identical(indices$method, rep("one-at-a-time", 6))
  expect_identical(indices$response, rep(responses, each = 2))
  expect_identical(indices$factor, rep(c("n_ini=40", "sink=1"), 3))
  expect_identical(indices$index, rep("change", 6))
  for (response in responses) {
    y <- as.numeric(results[[response]])
    expect_identical(indices$value[indices$response == response], c(y[2] - y[1], y[3] - y[1]))
  }
  expect_identical(indices$value[indices$factor == "sink=1"][1:2], c(0, 0))
  expect_true(all(is.na(indices$lower) & is.na(indices$upper)))

  one <- marlune_sensitivity(attr(results, "out"), responses = "final_mean",
                             design = oat_record())
  expect_identical(one$response, c("final_mean", "final_mean"))
})

test_that("Morris screening gives the command line's indices, mu_star 0 without an effect", {
  skip_without_cli()
  folder <- tempfile()
  dir.create(folder)
  table <- file.path(folder, "morris.csv")
  # From 20 animals up no row dies out altogether: every effect has its final mean.
  run_cli(c("design", "--morris", "3", "--vary", "n-ini=20:40", "--vary", "sink=0:1",
            "--set", paste0("map=", habitat_map()), "--set", "seed=3", "--n-sim", "2",
            "--seed", "1", "--out", table))
  out <- file.path(folder, "sweep")
  run_cli(c("sweep", table, "--out", out))
  # The sweep kept the design's record: the folder is all the analysis needs.
  indices <- marlune_sensitivity(out, svg = TRUE, png = TRUE)
  expect_true(file.exists(file.path(out, "sensitivity.svg")))
  expect_identical(readBin(file.path(out, "sensitivity.png"), "raw", 8L),
                   as.raw(c(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)))
  # Each factor moves once in each of the 3 trajectories; every effect has its final mean.
  expect_identical(unique(indices$rows_total), 3L)
  expect_identical(unique(indices$rows[indices$response == "final_mean"]), 3L)
  expect_identical(unique(indices$index), c("mu", "mu_star", "sigma"))
  mu_star <- indices[indices$index == "mu_star" & indices$response != "mean_time_to_extinction", ]
  expect_identical(mu_star$factor, c("n_ini", "sink", "n_ini", "sink"))
  expect_identical(mu_star$value[mu_star$factor == "sink"], c(0, 0))
  expect_true(all(mu_star$value[mu_star$factor == "n_ini"] > 0))
  from_r <- read_bytes(file.path(out, "sensitivity.csv"))
  run_cli(c("analyze", out, "--design", paste0(table, ".design.json")))
  expect_identical(read_bytes(file.path(out, "sensitivity.csv")), from_r)
})

test_that("what cannot be analysed is refused with the analysis's message", {
  results <- oat_sweep()
  out <- attr(results, "out")
  missing <- tempfile()
  not_record <- write_record("{}")
  cases <- list(
    list(function() marlune_sensitivity(NA_character_), "dir: give a folder name"),
    list(function() marlune_sensitivity(missing), paste0(missing, ": not a folder")),
    list(function() marlune_sensitivity(out, responses = c("final_mean", NA)),
         "responses: give names of columns of the results"),
    list(function() marlune_sensitivity(out, design = c("a", "b")), "design: give a file name"),
    list(function() marlune_sensitivity(out, svg = NA), "svg: give TRUE or FALSE"),
    list(function() marlune_sensitivity(out, png = "yes"), "png: give TRUE or FALSE"),
    list(function() marlune_sensitivity(out),
         paste(out, "holds no design.json: its table was not written by marlune-cli design,",
               "or changed after; give the design's record with --design TABLE.design.json")),
    list(function() marlune_sensitivity(out, design = oat_record(), seed = "-1"),
         "seed: \"-1\" is not a whole number from 0 to 18446744073709551615"),
    list(function() marlune_sensitivity(out, design = missing),
         paste0("cannot read ", missing, ": No such file or directory")),
    list(function() marlune_sensitivity(out, design = not_record),
         paste(not_record, "is not the record of a design")),
    list(function() marlune_sensitivity(out, responses = "growth", design = oat_record()),
         paste0(out, "/results.csv has no column \"growth\" to analyse")))
  for (case in cases) expect_identical(error_text(case[[1]]()), case[[2]])
  expect_s3_class(tryCatch(marlune_sensitivity(out, design = missing), error = identity),
                  "marlune_error")
})
