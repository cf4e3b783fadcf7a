# The sensitivity indices of a finished sweep, by the analyze command's own code.

marlune_sensitivity <- function(dir, responses = NULL, design = NULL, seed = NULL, svg = FALSE,
                                png = FALSE) {
  call <- sys.call()
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir)) {
    refuse("dir: give a folder name")
  }
  if (!dir.exists(dir)) refuse(sprintf("%s: not a folder", dir))
  if (is.null(responses)) responses <- character()
  if (!is.character(responses) || anyNA(responses) || !all(nzchar(responses))) {
    refuse("responses: give names of columns of the results")
  }
  if (!is.null(design) &&
      (!is.character(design) || length(design) != 1L || is.na(design) || !nzchar(design))) {
    refuse("design: give a file name")
  }
  if (!is.logical(svg) || length(svg) != 1L || is.na(svg)) {
    refuse("svg: give TRUE or FALSE")
  }
  if (!is.logical(png) || length(png) != 1L || is.na(png)) {
    refuse("png: give TRUE or FALSE")
  }
  model_call(cpp_analyze(path.expand(dir), enc2utf8(responses),
                         if (is.null(design)) "" else path.expand(design), seed_text(seed), svg, png),
             call)
  indices <- utils::read.csv(file.path(dir, "sensitivity.csv"), stringsAsFactors = FALSE,
                             colClasses = c("character", "character", "character", "character",
                                            "numeric", "numeric", "numeric", "integer",
                                            "integer"))
  # Factors under R's names, as the sweep's results name the columns ("n_ini", "n_ini=40").
  indices$factor <- factor_names(indices$factor)
  indices
}

# A factor's name with underscores, its level ("=40") as it stands.
factor_names <- function(x) {
  name <- sub("=.*$", "", x)
  paste0(dash_to_underscore(name), substring(x, nchar(name) + 1L))
}
