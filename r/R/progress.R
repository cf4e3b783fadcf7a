# Progress bars for the runs of a batch and the scenarios of a sweep.

# Whether to show progress: in an interactive session, unless the option marlune.progress says
# otherwise (TRUE shows it in scripts too, FALSE nowhere).
show_progress <- function() isTRUE(getOption("marlune.progress", interactive()))

# A function(done, total) that keeps a progress bar of `what` ("runs", "scenarios") up to date,
# or NULL when no progress is shown. The bar belongs to the frame `envir` (the caller's), so it
# goes when that call ends, however it ends: by its result, an error or an interrupt.
progress_ticker <- function(what, envir = parent.frame()) {
  if (!show_progress()) return(NULL)
  id <- NULL
  function(done, total) {
    if (is.null(id)) {
      id <<- cli::cli_progress_bar(
        total = total, clear = FALSE, .envir = envir,
        format = paste("{cli::pb_bar} {cli::pb_current}/{cli::pb_total}", what, "{cli::pb_eta}"),
        format_done = paste("{cli::pb_total}", what, "in {cli::pb_elapsed}"))
      # Shown at once, whatever the display's update timer says: a bar that goes straight to its
      # end before the timer allows a first drawing is never shown, nor is its closing line.
      cli::cli_progress_update(set = 0, id = id, force = TRUE, .envir = envir)
    }
    cli::cli_progress_update(set = done, id = id, .envir = envir)
    invisible(NULL)
  }
}
