# Pictures of a sweep's results, drawn to a file that is thrown away.
local_pdf <- function(env = parent.frame()) {
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  withr::defer({
    grDevices::dev.off()
    unlink(path)
  }, envir = env)
}

grid_table <- data.frame(scenario = c("a", "b", "c", "d", "e"), n_ini = c(10, 10, 30, 30, 30),
                         max_age = c(5, 12, 5, 12, 12), n_sim = 2, seed = 3)

test_that("a sweep draws against one parameter and as a heat map over two", {
  local_map_folder()
  results <- marlune_sweep(grid_table, seed = 1, out = tempfile())
  expect_s3_class(results, "marlune_sweep")
  local_pdf()
  expect_identical(plot(results, "n_ini"), results)
  expect_invisible(plot(results, "n_ini", "max_age"))
  # Two rows share a cell (30, 12): their mean is drawn; extra arguments reach the picture.
  expect_silent(plot(results, "max_age", "n_ini", response = "final_mean", main = "final"))
  expect_silent(plot(results, "max_age", response = "final_mean", ylab = "animals"))
  with_years <- marlune_read_sweep(attr(results, "out"), years = TRUE)
  expect_s3_class(with_years, "marlune_sweep")
  expect_silent(plot(with_years, "n_ini"))
  expect_output(print(with_years), "^\\$results")
})

test_that("scenarios of one value stand side by side; cells of two hold their mean", {
  expect_identical(side_by_side(c(10, 20, 20, 30, 20)), c(0, -1.25, 0, 0, 1.25))
  expect_identical(side_by_side(c(4, 4)), c(-0.5, 0.5))
  expect_identical(cell_edges(c(1, 2, 4)), c(0.5, 1.5, 3, 5))
  expect_identical(cell_edges(7), c(6.5, 7.5))
  expect_identical(cell_means(c(30, 10, 30, 30), c(2, 1, 1, 2), c(0.25, 0.5, 1, 0.75)),
                   list(x = c(10, 30), y = c(1, 2), z = matrix(c(0.5, 1, NA, 0.5), 2)))
})

test_that("a picture of columns the results cannot give is refused", {
  local_map_folder()
  table <- grid_table[1:2, ]
  table$map <- c("map.txt", "missing.txt")
  results <- suppressWarnings(marlune_sweep(table, seed = 1, out = tempfile()))
  local_pdf()
  cases <- list(
    list(function() plot(results), "parameter: give a column of the results"),
    list(function() plot(results, "n-ini"), "parameter: the results have no column n-ini"),
    list(function() plot(results, c("n_ini", "max_age")),
         "parameter: give the name of a column of the results"),
    list(function() plot(results, "scenario"),
         "parameter: column scenario is not numeric (\"a\")"),
    list(function() plot(results, "n_ini", "map"),
         sprintf("parameter2: column map is not numeric (\"%s\")", results$map[1])),
    list(function() plot(results, "n_ini", "n_ini"),
         "parameter2: give a column other than parameter"),
    list(function() plot(results, "n_ini", response = "growth"),
         "response: the results have no column growth"),
    list(function() plot(results, "n_ini", response = "quasi_probability"),
         "no scenario has both n_ini and quasi_probability"),
    list(function() plot(results[2, ], "n_ini", "max_age"),
         "no scenario has n_ini, max_age and extinction_probability"))
  for (case in cases) expect_identical(error_text(case[[1]]()), case[[2]])
})
