# The sensitivity indices of a finished sweep, by the analyze command's own code.

marlune_sensitivity <- function(dir, responses = NULL, design = NULL, seed = NULL, svg = FALSE) {
  call <- sys.call()
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir)) {
    stop("dir: give a folder name", call. = FALSE)
  }
  if (!dir.exists(dir)) stop(sprintf("%s: not a folder", dir), call. = FALSE)
  if (is.null(responses)) responses <- character()
  if (!is.character(responses) || anyNA(responses) || !all(nzchar(responses))) {
    stop("responses: give names of columns of the results", call. = FALSE)
  }
  if (!is.null(design) &&
      (!is.character(design) || length(design) != 1L || is.na(design) || !nzchar(design))) {
    stop("design: give a file name", call. = FALSE)
  }
  if (!is.logical(svg) || length(svg) != 1L || is.na(svg)) {
    stop("svg: give TRUE or FALSE", call. = FALSE)
  }
  model_call(cpp_analyze(path.expand(dir), enc2utf8(responses),
                         if (is.null(design)) "" else path.expand(design), seed_text(seed), svg),
             call)
  utils::read.csv(file.path(dir, "sensitivity.csv"), stringsAsFactors = FALSE,
                  colClasses = c("character", "character", "character", "character", "numeric",
                                 "numeric", "numeric"))
}
