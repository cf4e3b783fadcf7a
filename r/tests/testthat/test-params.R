test_that("parameters not given keep the window's defaults", {
  expect_identical(unclass(marlune_params()), c(
    n_ini = "100", rep_prob = "0.8", surv_prob = "0.95", max_age = "10", n_sim = "1",
    alphas = "0.001", betas = "1.5", alphar = "0.0001", betar = "3", sett_prob = "1",
    alphad = "0.01", betad = "2", avg_steps = "10", sink = "0.75"))
})

test_that("numbers become the shortest texts that read back to them; texts stay as given", {
  cases <- list(
    list(0.3, "0.3"), list(1e-4, "0.0001"), list(1e-5, "1e-05"), list(100, "100"), list(20L, "20"),
    list(1e6, "1000000"), list(-0.5, "-0.5"), list(0.1 + 0.2, "0.30000000000000004"),
    list(1 / 3, "0.3333333333333333"), list(2.5e-300, "2.5e-300"), list(1e20, "1e+20"),
    list(" 0.3", " 0.3"), list("1E2", "1E2"), list(factor("0.6"), "0.6"))
  # Most of these values are outside 0..1, which is warned about elsewhere; here only the text
  # matters.
  for (case in cases) {
    p <- suppressWarnings(marlune_params(sink = case[[1]]))
    expect_identical(unclass(p)[["sink"]], case[[2]])
  }
  p <- marlune_params(`n-ini` = "$14", max_age = 12)
  expect_identical(unclass(p)[c("n_ini", "max_age")], c(n_ini = "$14", max_age = "12"))
})

test_that("values the model runs with but rarely meant are warned about, as on the command line", {
  cases <- list(
    list(list(n_ini = 10.5), "n_ini: \"10.5\" is not a whole number; it is read as 0"),
    list(list(rep_prob = "0,8"), "rep_prob: \"0,8\" is not a number; it is read as 0"),
    list(list(n_sim = 2.5),
         "n_sim: \"2.5\" is not a whole number; it is read as 0; the batch has no runs"),
    list(list(n_sim = 0), "n_sim: \"0\" is not 1 or more; the batch has no runs"),
    list(list(sett_prob = 1.2), "sett_prob: \"1.2\" is outside 0..1; the model uses it as it stands"),
    list(list(sink = -0.5), "sink: \"-0.5\" is outside 0..1; the model uses it as it stands"))
  for (case in cases) {
    expect_warning(do.call(marlune_params, case[[1]]), case[[2]], fixed = TRUE)
  }
  expect_no_warning(marlune_params(n_ini = "x10", rep_prob = "5e-1", n_sim = 1, sink = 0))
})

test_that("faulty parameters are refused", {
  cases <- list(
    list(list(foo = 1), paste("unknown parameter: foo (the parameters are n_ini, rep_prob,",
                              "surv_prob, max_age, n_sim, alphas, betas, alphar, betar,",
                              "sett_prob, alphad, betad, avg_steps, sink; the options beside",
                              "them are start, start_grid, years, landscape, target_width,",
                              "max_sim, ev_surv, ev_rep, ev_corr, ev_autocorr, catastrophe,",
                              "harvest, harvest_min_age, supplement, step_mortality,",
                              "step_cost, harvest_sex, avg_distance, habitat_table,",
                              "age_rates)")),
    list(list(n_inii = 1), paste("unknown parameter: n_inii; did you mean n_ini? (the parameters",
                                 "are n_ini, rep_prob, surv_prob, max_age, n_sim, alphas, betas,",
                                 "alphar, betar, sett_prob, alphad, betad, avg_steps, sink; the",
                                 "options beside them are start, start_grid, years, landscape,",
                                 "target_width, max_sim, ev_surv, ev_rep, ev_corr, ev_autocorr,",
                                 "catastrophe, harvest, harvest_min_age, supplement,",
                                 "step_mortality, step_cost, harvest_sex, avg_distance,",
                                 "habitat_table, age_rates)")),
    list(list(1), "every parameter must be named"),
    list(list(sink = NA), "sink: NA is not a value"),
    list(list(sink = c(1, 2)), "sink: give one number or one text, not 2 values"),
    list(list(sink = Inf), "sink: Inf is not a finite number"),
    list(list(sink = TRUE), "sink: give a number or a text"),
    list(list(sink = 1, sink = 2), "sink is given twice"))
  for (case in cases) {
    expect_identical(error_text(do.call(marlune_params, case[[1]])), case[[2]])
  }
})

test_that("parameters print one a line", {
  expect_identical(capture.output(print(marlune_params(sink = 0.3)))[c(1, 15)],
                   c("marlune parameters (as the model reads them):", "  sink       0.3"))
})

test_that("start cell, horizon, start grid and landscape are kept beside the texts", {
  grid <- matrix(0, 20, 24)
  grid[3, 4] <- 7
  loss <- matrix(2L, 20, 24)
  p <- marlune_params(n_ini = 20, start = c(20, 30), years = 50)
  expect_identical(attr(p, "start"), c(20L, 30L))
  expect_identical(attr(p, "years"), 50L)
  expect_identical(unclass(p)[["n_ini"]], "20")

  p <- marlune_params(years = 80, start_grid = grid,
                      landscape = list("60" = "gain.txt", "7" = loss + 0, "030" = factor("b.txt")))
  expect_identical(attr(p, "start_grid"), `storage.mode<-`(grid, "integer"))
  # In the order of the years, whatever the order given.
  expect_identical(attr(p, "landscape"), list("7" = loss, "30" = "b.txt", "60" = "gain.txt"))
  expect_identical(attr(marlune_params(start_grid = "grid.txt"), "start_grid"), "grid.txt")
  expect_null(attributes(marlune_params(landscape = list()))$landscape)

  shown <- capture.output(print(p))
  expect_identical(shown[16:20], c(
    "  years      80", "  start_grid a matrix of 20 rows and 24 columns",
    "  landscape  year 7: a matrix of 20 rows and 24 columns",
    "             year 30: b.txt", "             year 60: gain.txt"))
  expect_identical(capture.output(print(marlune_params()))[16:17],
                   c("  start      11,14", "  years      100"))
  expect_identical(capture.output(print(marlune_params(start = c(2, 3))))[16],
                   "  start      2,3")
})

test_that("faulty start cells, horizons, start grids and landscapes are refused", {
  start <- "start: give the column and the row, two whole numbers, 1 or more"
  years <- "years: give a whole number from 1 to 10000"
  grid <- "start_grid: give a grid file name or a matrix of counts"
  counts <- "start_grid: the counts must be whole numbers from 0 to 2147483647"
  form <- "landscape: give a list of maps named by their years, as list(\"30\" = \"loss.txt\")"
  cases <- list(
    list(list(start = c(0, 3)), start), list(list(start = c(2.5, 3)), start),
    list(list(start = "20,30"), start), list(list(start = c(20, NA)), start),
    list(list(start = 1:3), start), list(list(start = c(3e9, 1)), start),
    list(list(years = 0), years), list(list(years = 10001), years), list(list(years = 2.5), years),
    list(list(years = "50"), years), list(list(years = NA_real_), years),
    list(list(years = c(10, 20)), years),
    list(list(start_grid = 3), grid), list(list(start_grid = c("a.txt", "b.txt")), grid),
    list(list(start_grid = NA_character_), grid), list(list(start_grid = ""), grid),
    list(list(start_grid = matrix("1", 2, 2)), grid),
    list(list(start_grid = matrix(-1, 2, 2)), counts),
    list(list(start_grid = matrix(c(1, NA), 2, 2)), counts),
    list(list(start_grid = matrix(1.5, 2, 2)), counts),
    list(list(start_grid = matrix(2147483648, 2, 2)), counts),
    list(list(start = c(11, 14), start_grid = "grid.txt"),
         "start_grid: the grid places every animal; give start or start_grid, not both"),
    list(list(landscape = "loss.txt"), form), list(list(landscape = list("loss.txt")), form),
    list(list(landscape = list("30" = "a.txt", "b.txt")), form),
    list(list(landscape = data.frame(year = 30, map = "loss.txt")), form),
    list(list(landscape = list(x = "loss.txt")),
         "landscape: \"x\" is not a year, a whole number 1 or more"),
    list(list(landscape = list("0" = "loss.txt")),
         "landscape: \"0\" is not a year, a whole number 1 or more"),
    list(list(landscape = list("-5" = "loss.txt")),
         "landscape: \"-5\" is not a year, a whole number 1 or more"),
    list(list(landscape = list("101" = "loss.txt")),
         "landscape: year 101 (loss.txt) is past the last year, 100"),
    list(list(years = 50, landscape = list("20" = "a.txt", "60" = "loss.txt")),
         "landscape: year 60 (loss.txt) is past the last year, 50"),
    list(list(landscape = list("30" = "a.txt", "030" = "b.txt")),
         "landscape: year 30 is given twice"),
    list(list(landscape = list("30" = 3)),
         "landscape: year 30: give a map file name or a matrix of habitat codes"),
    list(list(landscape = list("30" = matrix(256L, 2, 2))),
         "landscape: year 30: the habitat codes must be whole numbers from 0 to 255"))
  for (case in cases) {
    expect_identical(error_text(do.call(marlune_params, case[[1]])), case[[2]])
  }
})

test_that("event options are kept beside the texts as the command line takes them", {
  p <- marlune_params(n_sim = 2, ev_surv = 0.1, ev_corr = "-0.5",
                      catastrophe = c("0.1:0.5:0.5", "0.02:0:1"), harvest = "10%@5-50/5",
                      harvest_min_age = 2, supplement = factor("3@2,4"))
  expect_identical(attr(p, "events"),
                   c("ev-surv" = "0.1", "ev-corr" = "-0.5", catastrophe = "0.1:0.5:0.5;0.02:0:1",
                     harvest = "10%@5-50/5", "harvest-min-age" = "2", supplement = "3@2,4"))
  expect_identical(attr(marlune_params(harvest = 10), "events"), c(harvest = "10"))
  expect_null(attr(marlune_params(catastrophe = character()), "events"))
  expect_null(attr(marlune_params(), "events"))
  shown <- capture.output(print(p))
  expect_identical(shown[18:23], c(
    "  ev_surv    0.1", "  ev_corr    -0.5", "  catastrophe 0.1:0.5:0.5;0.02:0:1",
    "  harvest    10%@5-50/5", "  harvest_min_age 2", "  supplement 3@2,4"))
})

test_that("faulty event options are refused with the command line's words", {
  cases <- list(
    list(list(harvest = "x"), paste0("harvest: \"x\" is not N or F% (animals or a percentage), ",
                                     "optionally @Y1-Y2 or @Y1-Y2/K")),
    list(list(catastrophe = c("0.1:0.5:1", "0.1:0.5")),
         paste0("catastrophe: \"0.1:0.5\" is not P:S:R (a probability, a survival factor and a ",
                "reproduction factor)")),
    list(list(catastrophe = 0.5), "catastrophe: give a character vector of texts \"P:S:R\""),
    list(list(supplement = c("3@2,4", NA)),
         "supplement: give a character vector of texts \"N@COL,ROW\""),
    list(list(supplement = "3@2"), paste0("supplement: \"3@2\" is not N@COL,ROW (animals and ",
                                          "their cell), optionally @Y1-Y2 or @Y1-Y2/K")),
    list(list(ev_surv = c(0.1, 0.2)), "ev_surv: give one number or one text, not 2 values"),
    list(list(ev_rep = "0,1"), "ev_rep: \"0,1\" is not a standard deviation, 0 or more"),
    list(list(harvest_min_age = 1.5),
         "harvest_min_age: \"1.5\" is not a whole number, 0 or more"))
  for (case in cases) {
    expect_identical(error_text(do.call(marlune_params, case[[1]])), case[[2]])
  }
  # Ranges are the batch's to check, as on the command line; nothing is written.
  output <- tempfile()
  expect_identical(error_text(marlune_run(marlune_params(harvest = "150%"), test_codes(),
                                          output = output)),
                   "harvest: the percentage is 150; it lies in 0..100")
})
