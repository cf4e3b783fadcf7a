# Sweeps over a table of scenarios, and reading results back.

csv_cell <- function(text) paste0("\"", gsub("\"", "\"\"", text, fixed = TRUE), "\"")

is_absolute_path <- function(path) grepl("^(/|~|[A-Za-z]:[/\\\\]|\\\\\\\\)", path)

marlune_sweep <- function(scenarios, threads = NULL, seed = NULL, out = tempfile(), quasi = 0) {
  call <- sys.call()
  if (!is.data.frame(scenarios)) stop("scenarios: give a data frame", call. = FALSE)
  if (is.null(threads)) threads <- cpp_available_cpus()
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) || threads < 1 ||
      threads != trunc(threads)) {
    stop("threads: give a whole number, 1 or more", call. = FALSE)
  }
  quasi <- count_value(quasi, "quasi")
  if (!is.character(out) || length(out) != 1L || is.na(out) || !nzchar(out)) {
    stop("out: give a folder name", call. = FALSE)
  }
  columns <- underscore_to_dash(names(scenarios))
  cells <- lapply(seq_along(scenarios), function(j) {
    vapply(seq_len(nrow(scenarios)), function(i) {
      value_text(scenarios[[j]][[i]], sprintf("scenarios: column %s, row %d", columns[j], i))
    }, "")
  })
  names(cells) <- columns
  # Map names are relative to R's working directory, as for marlune_run; the table lies in
  # the sweep's folder, so it gets them as absolute names. Results show them as given.
  maps <- if ("map" %in% columns) cells[["map"]] else rep("map.txt", nrow(scenarios))
  relative <- !is_absolute_path(maps) & nzchar(maps)
  cells[["map"]] <- ifelse(relative, file.path(getwd(), maps), path.expand(maps))

  lines <- c(paste(csv_cell(names(cells)), collapse = ","),
             if (nrow(scenarios) > 0L) do.call(paste, c(lapply(cells, csv_cell), sep = ",")))
  dir.create(out, recursive = TRUE, showWarnings = FALSE)
  table <- file.path(out, ".scenarios.csv")
  writeBin(charToRaw(paste0(paste(lines, collapse = "\n"), "\n")), table)

  stop_after <- as.integer(getOption("marlune.test_interrupt_after", 0L))
  sweep <- model_call(cpp_run_sweep(path.expand(table), path.expand(out), seed_text(seed), quasi,
                                    as.integer(threads), stop_after), call)
  results <- read_results(file.path(out, "results.csv"))
  results$map <- maps[results$row]
  # Values the model runs with as they stand but that are rarely meant: once a column and value.
  # Texts that are not numbers never get here; the table refuses them.
  parameters <- names(cpp_parameter_defaults())
  for (j in which(columns %in% parameters)) {
    for (text in unique(cells[[columns[j]]])) {
      problem <- cpp_parameter_warning(columns[j], text)
      if (!nzchar(problem)) next
      rows <- which(cells[[columns[j]]] == text)
      warning(sprintf("scenarios: column %s, %s %s: %s", names(scenarios)[j],
                      if (length(rows) == 1L) "row" else "rows", paste(rows, collapse = ", "),
                      problem), call. = FALSE)
    }
  }
  if (sweep$failed > 0L) {
    warning(sprintf("%d of %d scenarios failed; see the error column", sweep$failed, sweep$run),
            call. = FALSE)
  }
  attr(results, "seed") <- sweep$seed
  attr(results, "out") <- out
  results
}

read_results <- function(path) {
  utils::read.csv(path, check.names = FALSE, stringsAsFactors = FALSE,
                  colClasses = c(scenario = "character", map = "character", error = "character"))
}
