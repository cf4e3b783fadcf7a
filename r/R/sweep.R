# Sweeps over a table of scenarios, and reading results back.

csv_cell <- function(text) paste0("\"", gsub("\"", "\"\"", text, fixed = TRUE), "\"")

is_absolute_path <- function(path) grepl("^(/|~|[A-Za-z]:[/\\\\]|\\\\\\\\)", path)

# The columns a table of scenarios may have, under their R names, as the options table gives
# them (the parameters first; "landscape" is a schedule file), "scenario" after "seed".
scenario_columns <- function() {
  columns <- dash_to_underscore(cpp_table_columns())
  append(columns, "scenario", after = match("seed", columns))
}

# The columns of a data frame of scenarios, checked: their names as R writes them.
scenario_names <- function(scenarios) {
  given <- names(scenarios)
  if (length(given) == 0L) refuse("table: the data frame has no columns")
  if (anyNA(given) || any(!nzchar(given))) {
    refuse("table: every column must be named")
  }
  names <- dash_to_underscore(given)
  unknown <- given[!names %in% scenario_columns()]
  if (length(unknown) > 0L) {
    refuse(sprintf("table: unknown column %s (the columns are %s)", unknown[1],
                   paste(scenario_columns(), collapse = ", ")))
  }
  twice <- which(duplicated(names))
  if (length(twice) > 0L) {
    first <- match(names[twice[1]], names)
    refuse(sprintf("table: columns %s and %s name the same column", given[first],
                 given[twice[1]]))
  }
  names
}

# A fault of the table reader (its message, problem, column and row) in the terms of the data
# frame: its column names and row numbers.
table_message <- function(fault, columns) {
  if (!nzchar(fault$problem)) return(fault$message)
  where <- character()
  if (fault$column > 0L) where <- sprintf("column %s", columns[fault$column])
  if (fault$row > 0L) where <- c(where, sprintf("row %d", fault$row))
  paste0("table: ", paste(where, collapse = ", "), ": ", fault$problem)
}

marlune_sweep <- function(table, seed = NULL, threads = NULL, out = NULL, quasi = 0,
                          scenarios = NULL) {
  call <- sys.call()
  # The second argument was the number of threads before the order of Python's sweep() was
  # taken; given without its name it could be either, so it must be named.
  if (length(call) >= 3L && (is.null(names(call)) || !nzchar(names(call)[3L]))) {
    refuse("marlune_sweep: name the second argument (seed = ... or threads = ...)")
  }
  # "scenarios" is the table's earlier name.
  if (!is.null(scenarios)) table <- scenarios
  if (missing(table) && is.null(scenarios)) refuse("table: give a data frame")
  scenarios <- table
  if (!is.data.frame(scenarios)) refuse("table: give a data frame")
  if (is.null(threads)) threads <- cpp_available_cpus()
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) || threads < 1 ||
      threads != trunc(threads)) {
    refuse("threads: give a whole number, 1 or more")
  }
  quasi <- count_value(quasi, "quasi")
  temporary <- is.null(out)
  if (temporary) out <- tempfile("sweep")
  if (!is.character(out) || length(out) != 1L || is.na(out) || !nzchar(out)) {
    refuse("out: give a folder name")
  }
  given <- names(scenarios)
  columns <- scenario_names(scenarios)
  # The table spells every column with dashes ("start-grid"); a row gives several catastrophes
  # or supplements in one cell, separated by ";". NA or "" leaves an option out of its row; a
  # parameter, the map and the seed need a value.
  columns <- underscore_to_dash(columns)
  optional <- setdiff(underscore_to_dash(scenario_columns()),
                      c(underscore_to_dash(names(parameter_defaults())), "map", "seed", "scenario"))
  cells <- lapply(seq_along(scenarios), function(j) {
    vapply(seq_len(nrow(scenarios)), function(i) {
      value <- scenarios[[j]][[i]]
      if (columns[j] %in% optional && length(value) == 1L && is.na(value)) return("")
      value_text(value, sprintf("table: column %s, row %d", given[j], i))
    }, "")
  })
  names(cells) <- columns
  # Map names are relative to R's working directory, as for marlune_run, but the sweep finds
  # them relative to its table, which lies in the sweep's folder: the table gets them as
  # absolute names, and so do the results.
  maps <- if ("map" %in% columns) cells[["map"]] else rep("map.txt", nrow(scenarios))
  relative <- !is_absolute_path(maps) & nzchar(maps)
  cells[["map"]] <- ifelse(relative, file.path(getwd(), maps), path.expand(maps))
  for (column in intersect(c("start-grid", "landscape"), columns)) {
    files <- cells[[column]]
    relative <- !is_absolute_path(files) & nzchar(files)
    cells[[column]] <- ifelse(relative, file.path(getwd(), files),
                              ifelse(nzchar(files), path.expand(files), files))
  }

  rows <- if (nrow(scenarios) > 0L) do.call(paste, c(lapply(cells, csv_cell), sep = ","))
  text <- paste0(paste(c(paste(csv_cell(names(cells)), collapse = ","), rows), collapse = "\n"),
                 "\n")
  # Every fault of the table is reported, in the data frame's terms, before the folder is made.
  fault <- cpp_check_scenarios(text)
  if (!is.null(fault)) {
    stop(structure(class = c("marlune_error", "error", "condition"),
                   list(message = table_message(fault, c(given, if (!"map" %in% columns) "map")),
                        call = call)))
  }

  if (temporary) {
    message("marlune_sweep: the sweep's folder is ", out,
            " (a temporary one; give out to keep it)")
  }
  dir.create(out, recursive = TRUE, showWarnings = FALSE)
  table <- file.path(out, ".scenarios.csv")
  writeBin(charToRaw(text), table)

  stop_after <- as.integer(getOption("marlune.test_interrupt_after", 0L))
  sweep <- model_call(cpp_run_sweep(path.expand(table), path.expand(out), seed_text(seed), quasi,
                                    as.integer(threads), stop_after,
                                    progress_ticker("scenarios")), call)
  results <- marlune_read_sweep(out)
  # Values the model runs with as they stand but that are rarely meant: once a column and value.
  # Texts that are not numbers never get here; the table refuses them.
  parameters <- names(cpp_parameter_defaults())
  for (j in which(columns %in% parameters)) {
    for (text in unique(cells[[columns[j]]])) {
      problem <- cpp_parameter_warning(columns[j], text)
      if (!nzchar(problem)) next
      rows <- which(cells[[columns[j]]] == text)
      warning(sprintf("table: column %s, %s %s: %s", given[j],
                      if (length(rows) == 1L) "row" else "rows", paste(rows, collapse = ", "),
                      problem), call. = FALSE)
    }
  }
  if (sweep$failed > 0L) {
    warning(sprintf("%d of %d scenarios failed; see the error column", sweep$failed, sweep$run),
            call. = FALSE)
  }
  attr(results, "seed") <- sweep$seed
  results
}

marlune_read_sweep <- function(dir, years = FALSE) {
  call <- sys.call()
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir)) {
    refuse("dir: give a folder name")
  }
  if (!isTRUE(years) && !isFALSE(years)) refuse("years: give TRUE or FALSE")
  if (!dir.exists(dir)) refuse(sprintf("%s: not a folder", dir))
  path <- file.path(dir, "results.csv")
  if (!file.exists(path)) {
    refuse(sprintf("%s holds no results.csv: not the folder of a sweep", dir))
  }
  results <- read_results(path)
  attr(results, "out") <- dir
  if (!years) return(results)
  structure(list(results = results, years = read_years(dir, call)), class = "marlune_sweep")
}

# The per-year figures of every scenario of a complete sweep: its summary.csv, or, for a sweep
# run without --summary, the same table made from the scenarios' reports.
read_years <- function(dir, call) {
  path <- file.path(dir, "summary.csv")
  if (!file.exists(path)) {
    path <- tempfile(fileext = ".csv")
    on.exit(unlink(path))
    model_call(cpp_sweep_summary(path.expand(dir), path), call)
  }
  read_summary(path)
}

# A sweep's summary.csv: one row per scenario and year.
read_summary <- function(path) {
  utils::read.csv(path, check.names = FALSE, stringsAsFactors = FALSE,
                  colClasses = c(scenario = "character"))
}

# A sweep's results.csv, with the parameters under their R names ("n_ini"): a data frame of
# class "marlune_sweep", so that plot() draws it.
read_results <- function(path) {
  results <- utils::read.csv(path, check.names = FALSE, stringsAsFactors = FALSE,
                             colClasses = c(scenario = "character", map = "character",
                                            error = "character"))
  names(results) <- dash_to_underscore(names(results))
  class(results) <- c("marlune_sweep", class(results))
  results
}

# The results with the years (a list) print as the plain list they are; the results alone as the
# data frame they are.
print.marlune_sweep <- function(x, ...) {
  if (is.data.frame(x)) return(NextMethod())
  print(unclass(x), ...)
  invisible(x)
}
