# Designs made from R are the tables and records marlune-cli design writes, byte for byte.

test_that("a design is the command's table and record", {
  skip_without_cli()
  cases <- list(
    list(list(vary = list(n_ini = "10:40:4", sink = c(0.5, 0.75)), set = list(max_age = 8),
              n_sim = 3),
         c("--vary", "n-ini=10:40:4", "--vary", "sink=0.5,0.75", "--set", "max-age=8",
           "--n-sim", "3")),
    list(list(vary = list(n_ini = c(10, 40)), method = "oat", base = list(n_ini = 10)),
         c("--oat", "--vary", "n-ini=10,40", "--base", "n-ini=10")),
    list(list(vary = list(n_ini = "10:40", surv_prob = "0.8:0.95"), method = "morris", n = 2,
              seed = 9),
         c("--morris", "2", "--vary", "n-ini=10:40", "--vary", "surv-prob=0.8:0.95",
           "--seed", "9")),
    list(list(vary = list(rep_prob = "0.6:0.9", ev_surv = "0:0.05"), method = "sobol", n = 4,
              seed = 1),
         c("--sobol", "4", "--vary", "rep-prob=0.6:0.9", "--vary", "ev-surv=0:0.05",
           "--seed", "1")))
  for (case in cases) {
    folder <- tempfile()
    dir.create(folder)
    cli <- file.path(folder, "cli.csv")
    from_r <- file.path(folder, "r.csv")
    run_cli(c("design", case[[2]], "--out", cli))
    table <- do.call(marlune_design, c(case[[1]], list(out = from_r)))
    expect_identical(read_bytes(from_r), read_bytes(cli))
    expect_identical(read_bytes(paste0(from_r, ".design.json")),
                     read_bytes(paste0(cli, ".design.json")))
    expect_identical(names(table), strsplit(readLines(cli, n = 1L), ",")[[1]])
    expect_identical(nrow(table), length(readLines(cli)) - 1L)
    expect_identical(do.call(marlune_design, case[[1]]), table)
  }
})

test_that("a drawn design without a seed tells the seed it drew", {
  table <- marlune_design(list(n_ini = "10:40"), method = "lhs", n = 3)
  again <- marlune_design(list(n_ini = "10:40"), method = "lhs", n = 3, seed = attr(table, "seed"))
  expect_null(attr(again, "seed"))
  attr(table, "seed") <- NULL
  expect_identical(again, table)
})

test_that("a design that cannot be is refused as the command refuses it", {
  cases <- list(
    list(function() marlune_design(list(n_ini = "10:40"), method = "box"),
         "method: give one of factorial, oat, lhs, morris, sobol"),
    list(function() marlune_design(list(n_ini = "10:40"), method = "lhs"),
         "n: give a whole number, 1 or more, for method lhs"),
    list(function() marlune_design("n_ini"),
         "vary: give a named list of columns and their values, as list(n_ini = \"10:40:4\")"),
    list(function() marlune_design(list(n_inii = "10:40:3")),
         "--vary \"n-inii=10:40:3\": unknown column \"n-inii\"; did you mean \"n-ini\"?"),
    list(function() marlune_design(list(n_ini = "10:40:3"), seed = 4),
         "--seed requires --lhs, --morris or --sobol"))
  for (case in cases) {
    expect_error(case[[1]](), case[[2]], fixed = TRUE, class = "marlune_error")
  }
})
