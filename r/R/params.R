# Parameters of a batch: the texts the model reads, as the window's edit boxes hold them.

# The model's parameters under their R names ("n_ini"), with the window's defaults.
parameter_defaults <- function() {
  defaults <- cpp_parameter_defaults()
  stats::setNames(unname(defaults), dash_to_underscore(names(defaults)))
}

dash_to_underscore <- function(x) gsub("-", "_", x, fixed = TRUE)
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
    stop(sprintf("%s: give one number or one text, not %d values", what, length(x)),
         call. = FALSE)
  }
  if (is.na(x)) stop(sprintf("%s: NA is not a value", what), call. = FALSE)
  if (is.character(x)) return(enc2utf8(x))
  if (is.numeric(x)) {
    if (!is.finite(x)) stop(sprintf("%s: %s is not a finite number", what, x), call. = FALSE)
    return(number_text(x))
  }
  stop(sprintf("%s: give a number or a text", what), call. = FALSE)
}

marlune_params <- function(...) {
  given <- list(...)
  texts <- parameter_defaults()
  if (length(given) > 0L) {
    given_names <- names(given)
    if (is.null(given_names) || any(!nzchar(given_names))) {
      stop("every parameter must be named", call. = FALSE)
    }
    given_names <- dash_to_underscore(given_names)
    unknown <- setdiff(given_names, names(texts))
    if (length(unknown) > 0L) {
      stop(sprintf("unknown parameter: %s (the parameters are %s)", unknown[1],
                   paste(names(texts), collapse = ", ")), call. = FALSE)
    }
    twice <- given_names[duplicated(given_names)]
    if (length(twice) > 0L) stop(sprintf("%s is given twice", twice[1]), call. = FALSE)
    for (i in seq_along(given)) {
      name <- given_names[i]
      texts[[name]] <- value_text(given[[i]], name)
      # The window reads a text that is not a number as 0, and runs with any value; here such
      # a text is almost always a typo.
      problem <- cpp_parameter_warning(underscore_to_dash(name), texts[[name]])
      if (nzchar(problem)) warning(sprintf("%s: %s", name, problem), call. = FALSE)
    }
  }
  structure(texts, class = "marlune_params")
}

as_params <- function(params) {
  if (inherits(params, "marlune_params")) return(params)
  if (is.list(params) || (is.atomic(params) && !is.null(names(params)))) {
    return(do.call(marlune_params, as.list(params)))
  }
  stop("params: give the result of marlune_params()", call. = FALSE)
}

print.marlune_params <- function(x, ...) {
  cat("marlune parameters (as the model reads them):\n")
  texts <- unclass(x)
  cat(sprintf("  %-10s %s", names(texts), texts), sep = "\n")
  invisible(x)
}
