# A small landscape: habitat with a band of sink habitat in the west and no habitat in the
# south, 24 columns by 20 rows (the population starts in column 11, row 14).
test_codes <- function() {
  codes <- matrix(2L, nrow = 20, ncol = 24)
  codes[, 1:5] <- 1L
  codes[19:20, ] <- 0L
  codes[3, 7] <- 255L
  codes
}

# The map text of a matrix of codes, row 1 first.
write_map <- function(codes, path = tempfile(fileext = ".txt")) {
  writeLines(c(paste(ncol(codes), nrow(codes)), apply(codes, 1, paste, collapse = " ")), path)
  path
}

# Runs the test's sweeps in a folder holding map.txt, as names relative to it.
local_map_folder <- function(env = parent.frame()) {
  folder <- tempfile()
  dir.create(folder)
  write_map(test_codes(), file.path(folder, "map.txt"))
  old <- setwd(folder)
  withr::defer(setwd(old), envir = env)
  folder
}

read_bytes <- function(path) readBin(path, "raw", file.size(path))

# The message of the error the expression signals.
error_text <- function(expr) {
  tryCatch({
    expr
    "no error"
  }, error = function(e) conditionMessage(e))
}

# The command-line tool named by MARLUNE_CLI (scripts/test.sh sets it), or "".
cli_path <- function() {
  path <- Sys.getenv("MARLUNE_CLI")
  if (nzchar(path) && file.exists(path)) normalizePath(path) else ""
}

skip_without_cli <- function() {
  skip_if(cli_path() == "", "MARLUNE_CLI does not name the command-line tool")
}

run_cli <- function(args) {
  status <- system2(cli_path(), args, stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
}

# The numbers of a JSON report's object `key`: "name": number pairs on the lines of its block,
# the first of each name.
report_numbers <- function(path, key) {
  lines <- readLines(path)
  start <- grep(sprintf("^\\s*\"%s\": \\{", key), lines)[1]
  block <- lines[(start + 1):length(lines)]
  pairs <- regmatches(block, regexec("^\\s*\"([a-z_0-9]+)\": (-?[0-9.eE+-]+|null),?$", block))
  pairs <- Filter(length, pairs)
  values <- vapply(pairs, function(p) if (p[3] == "null") NA_real_ else as.numeric(p[3]), 0)
  names(values) <- vapply(pairs, `[`, "", 2)
  values[!duplicated(names(values))]
}

# The messages the expression signals, muffled, and its value in the attribute "value".
messages_of <- function(expr) {
  shown <- character()
  value <- withCallingHandlers(expr, message = function(m) {
    shown <<- c(shown, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  structure(shown, value = value)
}

# Progress bars shown at once and written line by line, as a script sees them.
local_progress <- function(env = parent.frame()) {
  withr::local_options(marlune.progress = TRUE, cli.progress_show_after = 0, cli.dynamic = FALSE,
                       .local_envir = env)
}
