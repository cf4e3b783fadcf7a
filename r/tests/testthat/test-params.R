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
                              "sett_prob, alphad, betad, avg_steps, sink)")),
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
