# Scenarios of a finished sweep side by side, by the compare command's own code.

marlune_compare <- function(dir, a = NULL, b = NULL, baseline = NULL, plot_by = NULL,
                            group = NULL, svg = NULL) {
  call <- sys.call()
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir)) {
    refuse("dir: give a folder name")
  }
  if (!dir.exists(dir)) refuse(sprintf("%s: not a folder", dir))
  text_of <- function(x, what) {
    if (is.null(x)) return("")
    if (!is.character(x) || length(x) != 1L || is.na(x) || !nzchar(x)) {
      refuse(sprintf("%s: give a name", what))
    }
    enc2utf8(x)
  }
  csv <- tempfile(fileext = ".csv")
  on.exit(unlink(csv), add = TRUE)
  model_call(cpp_compare(path.expand(dir), text_of(a, "a"), text_of(b, "b"),
                         text_of(baseline, "baseline"), text_of(plot_by, "plot_by"),
                         text_of(group, "group"), csv,
                         if (is.null(svg)) "" else path.expand(text_of(svg, "svg"))),
             call)
  if (is.null(plot_by)) {
    utils::read.csv(csv, stringsAsFactors = FALSE,
                    colClasses = c("character", "character", "character", "integer", "integer",
                                   "integer", "logical", rep("numeric", 7)))
  } else {
    utils::read.csv(csv, stringsAsFactors = FALSE,
                    colClasses = c("character", "numeric", "character", rep("numeric", 3)))
  }
}
