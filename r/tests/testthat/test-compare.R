# The compare command's table through R: two scenarios on one seed, and the refusal of a
# scenario the sweep has not.
habitat_map <- function() write_map(matrix(2L, nrow = 20, ncol = 24))

compare_sweep <- function() {
  table <- data.frame(scenario = c("none", "harvest"), n_ini = 10, rep_prob = 0.6,
                      harvest = c("", "2@5-20"), years = 20, n_sim = 20, seed = 3,
                      map = habitat_map())
  out <- tempfile()
  marlune_sweep(table, out = out)
  out
}

test_that("two scenarios on one seed: differences with paired and unpaired intervals", {
  out <- compare_sweep()
  svg <- tempfile(fileext = ".svg")
  d <- marlune_compare(out, "none", "harvest", svg = svg)
  expect_identical(names(d), c("a", "b", "measure", "runs_a", "runs_b", "years", "paired",
                               "a_value", "b_value", "difference", "paired_lower",
                               "paired_upper", "unpaired_lower", "unpaired_upper"))
  expect_identical(d$measure, c("extinction_probability", "ema", "final_mean"))
  expect_identical(d$paired, rep(TRUE, 3))
  expect_identical(d$runs_a, rep(20L, 3))
  expect_equal(d$difference, d$b_value - d$a_value)
  expect_true(file.exists(svg))

  by <- marlune_compare(out, plot_by = "rep-prob", group = "harvest")
  expect_identical(by$scenario, c("none", "harvest"))
  expect_identical(by$group, c("(not set)", "2@5-20"))
})

test_that("a scenario the sweep has not is refused with the command's message", {
  out <- compare_sweep()
  expect_error(marlune_compare(out, "none", "other"),
               sprintf("%s: the sweep has no scenario \"other\"", out), fixed = TRUE)
})
