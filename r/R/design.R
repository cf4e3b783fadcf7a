# Designs: the scenario tables marlune-cli design writes, made by the same code.

# {column = levels} as the design command's NAME=VALUE texts: a value is a text as the command
# takes it after "NAME=", a number, or a vector of levels (written a,b,c).
design_texts <- function(given, what) {
  if (is.null(given)) return(character())
  if (!is.list(given) || is.data.frame(given) || is.null(names(given)) ||
      anyNA(names(given)) || any(!nzchar(names(given)))) {
    refuse(sprintf("%s: give a named list of columns and their values, as list(n_ini = \"10:40:4\")",
                   what))
  }
  vapply(seq_along(given), function(i) {
    name <- names(given)[i]
    value <- given[[i]]
    if (is.factor(value)) value <- as.character(value)
    texts <- vapply(seq_along(value), function(k) {
      value_text(value[[k]], sprintf("%s: %s", what, name))
    }, "")
    sprintf("%s=%s", underscore_to_dash(name), paste(texts, collapse = ","))
  }, "")
}

marlune_design <- function(vary, set = NULL, method = "factorial", n = NULL, base = NULL,
                           levels = NULL, seed = NULL, n_sim = NULL, out = NULL) {
  call <- sys.call()
  methods <- c("factorial", "oat", "lhs", "morris", "sobol")
  if (!is.character(method) || length(method) != 1L || !method %in% methods) {
    refuse(sprintf("method: give one of %s", paste(methods, collapse = ", ")))
  }
  count <- 0
  if (method %in% c("lhs", "morris", "sobol")) {
    if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 1 || n != trunc(n)) {
      refuse(sprintf("n: give a whole number, 1 or more, for method %s", method))
    }
    count <- n
  } else if (!is.null(n)) {
    refuse("n: only the methods lhs, morris and sobol take n")
  }
  levels_value <- 0
  if (!is.null(levels)) {
    if (!is.numeric(levels) || length(levels) != 1L || is.na(levels) || levels < 1 ||
        levels != trunc(levels)) {
      refuse("levels: give a whole number, 2 or more")
    }
    levels_value <- levels
  }
  out_text <- ""
  if (!is.null(out)) {
    out_text <- file_name(out)
    if (is.null(out_text)) refuse("out: give a file name")
    out_text <- path.expand(out_text)
  }
  made <- model_call(cpp_design(design_texts(vary, "vary"), design_texts(set, "set"), method,
                                count, design_texts(base, "base"), levels_value, seed_text(seed),
                                if (is.null(n_sim)) "" else value_text(n_sim, "n_sim"),
                                out_text), call)
  table <- utils::read.csv(text = made$table, colClasses = "character", check.names = FALSE,
                           na.strings = character())
  if (nzchar(made$seed)) attr(table, "seed") <- made$seed
  table
}
