# Parameters of a batch: the texts the model reads, as the window's edit boxes hold them.

# The model's parameters under their R names ("n_ini"), with the window's defaults.
parameter_defaults <- function() {
  defaults <- cpp_parameter_defaults()
  stats::setNames(unname(defaults), dash_to_underscore(names(defaults)))
}

dash_to_underscore <- function(x) gsub("-", "_", x, fixed = TRUE)

# Refuses an argument: an error of the class "marlune_error", as the model's own errors are,
# whose message names the argument and says what is wrong.
refuse <- function(message) {
  stop(structure(class = c("marlune_error", "error", "condition"),
                 list(message = message, call = NULL)))
}

# The message for a name marlune_params does not know: the nearest name when one is near, the
# parameters and the options beside them.
unknown_parameter <- function(name, parameters) {
  options <- setdiff(cpp_option_names(), c(parameters, "map", "seed"))
  near <- cpp_nearest_name(name, c(parameters, options))
  sprintf("unknown parameter: %s%s (the parameters are %s; the options beside them are %s)",
          name, if (nzchar(near)) sprintf("; did you mean %s?", near) else "",
          paste(parameters, collapse = ", "), paste(options, collapse = ", "))
}
underscore_to_dash <- function(x) gsub("_", "-", x, fixed = TRUE)

# The shortest text that reads back to the number in R: whole numbers without an exponent,
# others with 15 significant digits, or 16 or 17 when fewer do not read back to the same number.
number_text <- function(x) {
  if (x == trunc(x) && abs(x) < 1e15) return(sprintf("%.0f", x))
  for (digits in 15:17) {
    text <- sprintf(paste0("%.", digits, "g"), x)
    if (as.numeric(text) == x) break
  }
  text
}

# The text of one value for the parameter or column `what`: a text as it is, a number as its
# shortest text.
value_text <- function(x, what) {
  if (is.factor(x)) x <- as.character(x)
  if (length(x) != 1L) {
    refuse(sprintf("%s: give one number or one text, not %d values", what, length(x)))
  }
  if (is.na(x)) refuse(sprintf("%s: NA is not a value", what))
  if (is.character(x)) return(enc2utf8(x))
  if (is.numeric(x)) {
    if (!is.finite(x)) refuse(sprintf("%s: %s is not a finite number", what, x))
    return(number_text(x))
  }
  refuse(sprintf("%s: give a number or a text", what))
}

# The horizon and start cell of a batch unless given otherwise, and the longest horizon.
batch_limits <- function() cpp_batch_limits()

# A start cell: two whole numbers, 1 or more (column, row).
start_cell <- function(start) {
  if (!is.numeric(start) || length(start) != 2L || anyNA(start) || any(start < 1) ||
      any(start != trunc(start)) || any(start > .Machine$integer.max)) {
    refuse("start: give the column and the row, two whole numbers, 1 or more")
  }
  as.integer(start)
}

horizon <- function(years) {
  most <- batch_limits()$max_years
  if (!is.numeric(years) || length(years) != 1L || is.na(years) || years < 1 || years > most ||
      years != trunc(years)) {
    refuse(sprintf("years: give a whole number from 1 to %d", most))
  }
  as.integer(years)
}

# A file name, or NULL when `x` is no single non-empty text.
file_name <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.character(x) && length(x) == 1L && !is.na(x) && nzchar(x)) x else NULL
}

# A start grid: a file name, or a matrix of counts checked, row 1 the top row.
start_grid_value <- function(grid) {
  name <- file_name(grid)
  if (!is.null(name)) return(name)
  if (!is.matrix(grid) || !is.numeric(grid)) {
    refuse("start_grid: give a grid file name or a matrix of counts")
  }
  if (anyNA(grid) || any(grid < 0 | grid > .Machine$integer.max) || any(grid != trunc(grid))) {
    refuse("start_grid: the counts must be whole numbers from 0 to 2147483647")
  }
  storage.mode(grid) <- "integer"
  grid
}

# A habitat table or rates by age: a CSV file name, or a data frame (or named list of columns)
# holding what the file would, kept as the CSV text of that file, of class "marlune_table" so
# that it is not taken for a file name. Numbers are written as their shortest texts, NA as an
# empty cell.
rate_table_value <- function(table, name) {
  file <- file_name(table)
  if (!is.null(file)) return(file)
  if (!is.list(table) || length(table) == 0L || is.null(names(table))) {
    refuse(sprintf("%s: give a CSV file name or a data frame", name))
  }
  columns <- lapply(as.list(table), function(column) {
    if (is.factor(column)) column <- as.character(column)
    vapply(column, function(x) {
      if (is.na(x)) "" else if (is.numeric(x)) number_text(x) else enc2utf8(as.character(x))
    }, "", USE.NAMES = FALSE)
  })
  if (length(unique(lengths(columns))) != 1L) {
    refuse(sprintf("%s: the columns differ in length", name))
  }
  quote <- function(text) paste0("\"", gsub("\"", "\"\"", text, fixed = TRUE), "\"")
  lines <- c(paste(quote(names(columns)), collapse = ","),
             if (length(columns[[1]]) > 0L) do.call(paste, c(lapply(columns, quote), sep = ",")))
  structure(paste0(paste(lines, collapse = "\n"), "\n"), class = "marlune_table",
            rows = length(columns[[1]]))
}

# The landscape's changes: a list of maps named by the year from whose start each holds, each a
# map file name or a matrix of habitat codes. Checked against the horizon and put in the order
# of the years, which the model requires; a list has no other order that could mean something.
landscape_value <- function(landscape, years) {
  form <- "landscape: give a list of maps named by their years, as list(\"30\" = \"loss.txt\")"
  if (!is.list(landscape) || is.data.frame(landscape)) refuse(form)
  if (length(landscape) == 0L) return(NULL)
  given <- names(landscape)
  if (is.null(given) || anyNA(given) || any(!nzchar(given))) refuse(form)
  numbers <- suppressWarnings(as.numeric(given))
  wrong <- which(!grepl("^[0-9]+$", given) | is.na(numbers) | numbers < 1)
  if (length(wrong) > 0L) {
    refuse(sprintf("landscape: \"%s\" is not a year, a whole number 1 or more", given[wrong[1]]))
  }
  late <- which(numbers > years)
  if (length(late) > 0L) {
    # Named as the batch names a map past the horizon.
    late_map <- file_name(landscape[[late[1]]])
    refuse(sprintf("landscape: year %.0f (%s) is past the last year, %d", numbers[late[1]],
                   if (is.null(late_map)) "a matrix" else late_map, years))
  }
  twice <- which(duplicated(numbers))
  if (length(twice) > 0L) {
    refuse(sprintf("landscape: year %.0f is given twice", numbers[twice[1]]))
  }
  maps <- lapply(seq_along(landscape), function(i) {
    map <- landscape[[i]]
    what <- sprintf("landscape: year %.0f", numbers[i])
    name <- file_name(map)
    if (!is.null(name)) return(name)
    if (!is.matrix(map)) {
      refuse(sprintf("%s: give a map file name or a matrix of habitat codes", what))
    }
    map_codes(map, what)
  })
  names(maps) <- sprintf("%.0f", numbers)
  maps[order(numbers)]
}

# A target width of the extinction probability's 95 % interval and the most runs, both given
# or neither; checked as the command line checks --target-width and --max-sim.
target_width_value <- function(width) {
  if (!is.numeric(width) || length(width) != 1L || is.na(width) || !(width > 0 && width <= 1)) {
    refuse("target_width: give a number above 0, at most 1")
  }
  as.numeric(width)
}

max_sim_value <- function(runs) {
  if (!is.numeric(runs) || length(runs) != 1L || is.na(runs) || runs < 1 ||
      runs != trunc(runs) || runs > .Machine$integer.max) {
    refuse("max_sim: give a whole number, 1 or more")
  }
  as.integer(runs)
}

# An option given beside the texts (attr() alone would take "start" for "start_grid"), or
# `otherwise` when it was not given.
option_of <- function(params, name, otherwise = NULL) {
  value <- attr(params, name, exact = TRUE)
  if (is.null(value)) otherwise else value
}

# What a matrix is, for messages and printing.
matrix_text <- function(x) sprintf("a matrix of %d rows and %d columns", nrow(x), ncol(x))

map_text <- function(map) if (is.matrix(map)) matrix_text(map) else map

# The event options under their R names, in the order the model reads them.
# The event and management options under their R names, from the program's table of options:
# an option added there is taken here by its name, as its text.
event_options <- function() {
  table <- cpp_options_table()
  table$package_name[table$kind == "event"]
}

# The text of an event option as the command line takes it, checked by the same reader: one
# number or text, or for an option given several times (catastrophe, supplement, translocate,
# uncertain) a character vector of texts, one for each kind, cell or move, joined by ";" as a
# table's cell joins them. "" for none.
event_text <- function(x, name) {
  table <- cpp_options_table()
  if (name %in% table$package_name[table$repeatable]) {
    if (is.factor(x)) x <- as.character(x)
    form <- switch(name, catastrophe = "\"P:S:R\"", supplement = "\"N@COL,ROW\"",
                   translocate = "\"N@SOURCE->COL,ROW\"",
                   sprintf("\"%s\"", table$example[table$package_name == name]))
    if (!is.character(x) || anyNA(x)) {
      refuse(sprintf("%s: give a character vector of texts %s", name, form))
    }
    text <- paste(enc2utf8(x), collapse = ";")
  } else {
    text <- value_text(x, name)
  }
  problem <- cpp_event_problem(underscore_to_dash(name), text)
  if (nzchar(problem)) refuse(sprintf("%s: %s", name, problem))
  text
}

marlune_params <- function(..., start = NULL, years = NULL, start_grid = NULL, landscape = NULL,
                           ev_surv = NULL, ev_rep = NULL, ev_corr = NULL, ev_autocorr = NULL,
                           catastrophe = NULL, harvest = NULL, harvest_min_age = NULL,
                           supplement = NULL, target_width = NULL, max_sim = NULL,
                           habitat_table = NULL, age_rates = NULL) {
  given <- list(...)
  given_events <- list(ev_surv = ev_surv, ev_rep = ev_rep, ev_corr = ev_corr,
                       ev_autocorr = ev_autocorr, catastrophe = catastrophe, harvest = harvest,
                       harvest_min_age = harvest_min_age, supplement = supplement)
  # Event options of the table beyond those named above come by their names too.
  if (length(given) > 0L && !is.null(names(given))) {
    extra <- dash_to_underscore(names(given)) %in% event_options()
    for (i in which(extra)) given_events[[dash_to_underscore(names(given)[i])]] <- given[[i]]
    given <- given[!extra]
  }
  texts <- parameter_defaults()
  if (length(given) > 0L) {
    given_names <- names(given)
    if (is.null(given_names) || any(!nzchar(given_names))) {
      refuse("every parameter must be named")
    }
    given_names <- dash_to_underscore(given_names)
    unknown <- setdiff(given_names, names(texts))
    if (length(unknown) > 0L) refuse(unknown_parameter(unknown[1], names(texts)))
    twice <- given_names[duplicated(given_names)]
    if (length(twice) > 0L) refuse(sprintf("%s is given twice", twice[1]))
    for (i in seq_along(given)) {
      name <- given_names[i]
      texts[[name]] <- value_text(given[[i]], name)
      # The window reads a text that is not a number as 0, and runs with any value; here such
      # a text is almost always a typo.
      problem <- cpp_parameter_warning(underscore_to_dash(name), texts[[name]])
      if (nzchar(problem)) warning(sprintf("%s: %s", name, problem), call. = FALSE)
    }
  }
  params <- structure(texts, class = "marlune_params")
  # The options beside the texts are attributes (read with option_of), present only when given:
  # a batch without them runs as the window's does.
  if (!is.null(start) && !is.null(start_grid)) {
    refuse("start_grid: the grid places every animal; give start or start_grid, not both")
  }
  if (!is.null(start)) attr(params, "start") <- start_cell(start)
  if (!is.null(years)) attr(params, "years") <- horizon(years)
  if (!is.null(start_grid)) attr(params, "start_grid") <- start_grid_value(start_grid)
  if (!is.null(landscape)) {
    changes <- landscape_value(landscape, option_of(params, "years", batch_limits()$years))
    if (!is.null(changes)) attr(params, "landscape") <- changes
  }
  if (!is.null(habitat_table)) {
    attr(params, "habitat_table") <- rate_table_value(habitat_table, "habitat_table")
  }
  if (!is.null(age_rates)) attr(params, "age_rates") <- rate_table_value(age_rates, "age_rates")
  if (!is.null(max_sim) && is.null(target_width)) {
    refuse("max_sim: give target_width too; max_sim caps the runs of a batch with a target")
  }
  if (!is.null(target_width)) {
    attr(params, "target_width") <- target_width_value(target_width)
    if (is.null(max_sim)) {
      refuse("target_width: give max_sim too, the most runs the batch makes")
    }
    attr(params, "max_sim") <- max_sim_value(max_sim)
  }
  events <- character()
  for (name in event_options()) {
    if (is.null(given_events[[name]])) next
    text <- event_text(given_events[[name]], name)
    if (nzchar(text)) events[[underscore_to_dash(name)]] <- text
  }
  # The texts under the options' names ("ev-surv"), as the model reads them.
  if (length(events) > 0L) attr(params, "events") <- events
  params
}

as_params <- function(params) {
  if (inherits(params, "marlune_params")) return(params)
  if (is.list(params) || (is.atomic(params) && !is.null(names(params)))) {
    return(do.call(marlune_params, as.list(params)))
  }
  refuse("params: give the result of marlune_params()")
}

print.marlune_params <- function(x, ...) {
  cat("marlune parameters (as the model reads them):\n")
  texts <- as.vector(unclass(x))
  names(texts) <- names(x)
  limits <- batch_limits()
  grid <- option_of(x, "start_grid")
  if (is.null(grid)) {
    texts[["start"]] <- paste(option_of(x, "start", limits$start), collapse = ",")
  }
  texts[["years"]] <- option_of(x, "years", limits$years)
  if (!is.null(grid)) texts[["start_grid"]] <- map_text(grid)
  changes <- option_of(x, "landscape")
  if (!is.null(changes)) {
    texts[["landscape"]] <- paste(sprintf("year %s: %s", names(changes),
                                          vapply(changes, map_text, "")),
                                  collapse = sprintf("\n  %-10s ", ""))
  }
  events <- option_of(x, "events")
  if (!is.null(events)) texts[dash_to_underscore(names(events))] <- events
  for (name in c("habitat_table", "age_rates")) {
    table <- option_of(x, name)
    if (inherits(table, "marlune_table")) {
      table <- sprintf("a data frame of %d rows", attr(table, "rows"))
    }
    if (!is.null(table)) texts[[name]] <- table
  }
  if (!is.null(option_of(x, "target_width"))) {
    texts[["target_width"]] <- format(option_of(x, "target_width"), digits = 15)
    texts[["max_sim"]] <- option_of(x, "max_sim")
  }
  cat(sprintf("  %-10s %s", names(texts), texts), sep = "\n")
  invisible(x)
}
