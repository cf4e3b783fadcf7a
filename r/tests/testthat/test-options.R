# Every option of the program's table of options that R takes runs as on the command line: the
# same example value gives the command line's report, line for line.

test_that("every option R takes reaches the report as on the command line", {
  skip_without_cli()
  folder <- tempfile()
  dir.create(folder)
  old <- setwd(folder)
  on.exit(setwd(old))
  codes <- matrix(2L, nrow = 50, ncol = 60)
  codes[, 1:10] <- 1L
  write_map(codes, "map.txt")
  grid <- matrix(0L, nrow = 50, ncol = 60)
  grid[12, 10] <- 12L
  grid[21, 31] <- 8L
  write_map(grid, "start-grid.txt")
  writeLines(c("code,mortality", "0,0.1", "1,0.02"), "step-cost.csv")
  writeLines(c("code,rep,surv,sett,capacity", "1,0.5,0.7,0.6,", "2,1,1,1,4"), "habitat.csv")
  writeLines(c("age,sex,rep,surv", "3,f,0.5,1", "8,both,1,0.8"), "age-rates.csv")
  table <- as.data.frame(marlune:::cpp_options_table(), stringsAsFactors = FALSE)
  companions <- c("target-width" = "max-sim", "max-sim" = "target-width")
  value <- function(name, text) {
    switch(name,
           start = as.numeric(strsplit(text, ",")[[1]]),
           landscape = stats::setNames(list(sub("^[0-9]+:", "", text)), sub(":.*$", "", text)),
           years = , `max-sim` = , `target-width` = as.numeric(text),
           text)
  }
  for (i in which(table$package)) {
    given <- stats::setNames(table$example[i], table$name[i])
    companion <- companions[table$name[i]]
    if (!is.na(companion)) {
      given[[companion]] <- table$example[table$name == companion]
    }
    base <- c(seed = "5", `n-sim` = "2", map = "map.txt")
    all <- c(given, base[setdiff(names(base), names(given))])
    # system2 goes through the shell: an example such as translocate's "->" is quoted.
    shown <- system2(cli_path(), shQuote(c(sprintf("--%s=%s", names(all), all),
                                           paste0("--output=", tempfile()))),
                     stdout = TRUE, stderr = FALSE)
    arguments <- list()
    for (name in setdiff(names(all), c("seed", "map"))) {
      arguments[[gsub("-", "_", name, fixed = TRUE)]] <- value(name, all[[name]])
    }
    batch <- marlune_run(all[["map"]], do.call(marlune_params, arguments),
                         seed = as.numeric(all[["seed"]]))
    expect_identical(strsplit(batch$report, "\n")[[1]], shown, info = table$name[i])
  }
})

test_that("an option given several times takes a character vector of texts", {
  skip_without_cli()
  folder <- tempfile()
  dir.create(folder)
  old <- setwd(folder)
  on.exit(setwd(old))
  write_map(matrix(2L, nrow = 50, ncol = 60), "map.txt")
  table <- as.data.frame(marlune:::cpp_options_table(), stringsAsFactors = FALSE)
  second <- c(uncertain = "n-ini=uniform(10)")
  for (i in which(table$repeatable & table$package & table$kind == "event")) {
    name <- table$name[i]
    texts <- c(table$example[i],
               if (is.na(second[name])) table$example[i] else second[[name]])
    shown <- system2(cli_path(), shQuote(c("--seed=5", "--n-sim=2", "--map=map.txt",
                                           sprintf("--%s=%s", name, texts),
                                           paste0("--output=", tempfile()))),
                     stdout = TRUE, stderr = FALSE)
    arguments <- stats::setNames(list(texts), table$package_name[i])
    arguments$n_sim <- 2
    batch <- marlune_run("map.txt", do.call(marlune_params, arguments), seed = 5)
    expect_identical(strsplit(batch$report, "\n")[[1]], shown, info = name)
  }
})
