# Sweeps over a table of scenarios, and reading results back.

csv_cell <- function(text) paste0("\"", gsub("\"", "\"\"", text, fixed = TRUE), "\"")

is_absolute_path <- function(path) grepl("^(/|~|[A-Za-z]:[/\\\\]|\\\\\\\\)", path)

# The columns a table of scenarios may have, under their R names.
scenario_columns <- function() {
  c(names(parameter_defaults()), "map", "seed", "scenario", option_columns(), event_options())
}

# The columns of a batch's options beside its parameters; NA or "" in a row leaves the option
# out for that row, as it does in the event columns (event_options). They keep their names in
# the table (the sweep's column is start_grid).
option_columns <- function() {
  c("start", "start_grid", "years", "landscape", "target_width", "max_sim")
}

# The columns of a data frame of scenarios, checked: their names as R writes them.
scenario_names <- function(scenarios) {
  given <- names(scenarios)
  if (length(given) == 0L) stop("scenarios: the data frame has no columns", call. = FALSE)
  if (anyNA(given) || any(!nzchar(given))) {
    stop("scenarios: every column must be named", call. = FALSE)
  }
  names <- dash_to_underscore(given)
  unknown <- given[!names %in% scenario_columns()]
  if (length(unknown) > 0L) {
    stop(sprintf("scenarios: unknown column %s (the columns are %s)", unknown[1],
                 paste(scenario_columns(), collapse = ", ")), call. = FALSE)
  }
  twice <- which(duplicated(names))
  if (length(twice) > 0L) {
    first <- match(names[twice[1]], names)
    stop(sprintf("scenarios: columns %s and %s name the same column", given[first],
                 given[twice[1]]), call. = FALSE)
  }
  names
}

# A message of the table reader, which names the table "scenarios" and counts lines and
# columns of the CSV text, in the terms of the data frame: its column names and row numbers.
# `starts` holds the line on which each row's text starts (a cell may hold line breaks).
table_message <- function(message, columns, starts) {
  at <- regmatches(message, regexec("^scenarios line ([0-9]+)(, column ([0-9]+))?", message))[[1]]
  if (length(at) == 0L) return(message)
  rest <- substring(message, nchar(at[1]) + 1L)
  where <- character()
  if (nzchar(at[4])) {
    column <- columns[as.integer(at[4])]
    shown <- sprintf(" (%s)", underscore_to_dash(dash_to_underscore(column)))
    if (startsWith(rest, shown)) rest <- substring(rest, nchar(shown) + 1L)
    where <- sprintf("column %s", column)
  }
  row_of <- function(line) findInterval(as.integer(line), starts)
  row <- row_of(at[2])
  if (row > 0L) where <- c(where, sprintf("row %d", row))
  rest <- sub("^: ", "", rest)
  earlier <- regmatches(rest, regexec("is already used on line ([0-9]+)$", rest))[[1]]
  if (length(earlier) > 0L) {
    rest <- sub("on line [0-9]+$", sprintf("in row %d", row_of(earlier[2])), rest)
  }
  paste0("scenarios: ", paste(where, collapse = ", "), ": ", rest)
}

marlune_sweep <- function(scenarios, threads = NULL, seed = NULL, out = NULL, quasi = 0) {
  call <- sys.call()
  if (!is.data.frame(scenarios)) stop("scenarios: give a data frame", call. = FALSE)
  if (is.null(threads)) threads <- cpp_available_cpus()
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) || threads < 1 ||
      threads != trunc(threads)) {
    stop("threads: give a whole number, 1 or more", call. = FALSE)
  }
  quasi <- count_value(quasi, "quasi")
  temporary <- is.null(out)
  if (temporary) out <- tempfile("sweep")
  if (!is.character(out) || length(out) != 1L || is.na(out) || !nzchar(out)) {
    stop("out: give a folder name", call. = FALSE)
  }
  given <- names(scenarios)
  columns <- scenario_names(scenarios)
  columns <- ifelse(columns %in% option_columns(), columns, underscore_to_dash(columns))
  # The event columns keep their dashes in the table, as the parameters do ("ev-surv"); a row
  # gives several catastrophes or supplements in one cell, separated by ";".
  optional <- c(option_columns(), underscore_to_dash(event_options()))
  cells <- lapply(seq_along(scenarios), function(j) {
    vapply(seq_len(nrow(scenarios)), function(i) {
      value <- scenarios[[j]][[i]]
      if (columns[j] %in% optional && length(value) == 1L && is.na(value)) return("")
      value_text(value, sprintf("scenarios: column %s, row %d", given[j], i))
    }, "")
  })
  names(cells) <- columns
  # Map names are relative to R's working directory, as for marlune_run, but the sweep finds
  # them relative to its table, which lies in the sweep's folder: the table gets them as
  # absolute names, and so do the results.
  maps <- if ("map" %in% columns) cells[["map"]] else rep("map.txt", nrow(scenarios))
  relative <- !is_absolute_path(maps) & nzchar(maps)
  cells[["map"]] <- ifelse(relative, file.path(getwd(), maps), path.expand(maps))
  for (column in intersect(c("start_grid", "landscape"), columns)) {
    files <- cells[[column]]
    relative <- !is_absolute_path(files) & nzchar(files)
    cells[[column]] <- ifelse(relative, file.path(getwd(), files),
                              ifelse(nzchar(files), path.expand(files), files))
  }

  rows <- if (nrow(scenarios) > 0L) do.call(paste, c(lapply(cells, csv_cell), sep = ","))
  text <- paste0(paste(c(paste(csv_cell(names(cells)), collapse = ","), rows), collapse = "\n"),
                 "\n")
  # Every fault of the table is reported, in the data frame's terms, before the folder is made.
  breaks <- lengths(regmatches(rows, gregexpr("\n", rows, fixed = TRUE)))
  starts <- 2L + c(0L, cumsum(1L + breaks))[seq_along(rows)]
  tryCatch(cpp_check_scenarios(text), error = function(e) {
    stop(structure(class = c("marlune_error", "error", "condition"),
                   list(message = table_message(conditionMessage(e), given, starts),
                        call = call)))
  })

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
      warning(sprintf("scenarios: column %s, %s %s: %s", given[j],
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
    stop("dir: give a folder name", call. = FALSE)
  }
  if (!isTRUE(years) && !isFALSE(years)) stop("years: give TRUE or FALSE", call. = FALSE)
  if (!dir.exists(dir)) stop(sprintf("%s: not a folder", dir), call. = FALSE)
  path <- file.path(dir, "results.csv")
  if (!file.exists(path)) {
    stop(sprintf("%s holds no results.csv: not the folder of a sweep", dir), call. = FALSE)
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
