# One batch of replicate runs.

# Evaluates a call into the model, giving its errors the caller's call and the class
# "marlune_error"; the message is the model's own.
model_call <- function(expr, call) {
  tryCatch(expr, error = function(e) {
    stop(structure(class = c("marlune_error", "error", "condition"),
                   list(message = conditionMessage(e), call = call)))
  })
}

# A seed as decimal digits for the model, which checks its range; "" for none.
seed_text <- function(seed) {
  if (is.null(seed)) return("")
  value_text(seed, "seed")
}

count_value <- function(x, what) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x < 0 || x != trunc(x) ||
      x > .Machine$integer.max) {
    refuse(sprintf("%s: give a whole number, 0 or more", what))
  }
  as.integer(x)
}

# The habitat codes of a matrix, checked: row 1 is the top row, as in the map text. `what`
# names it in the message.
map_codes <- function(map, what = "map") {
  if (!(is.numeric(map) || is.logical(map)) || anyNA(map) || any(map < 0 | map > 255) ||
      any(map != trunc(map))) {
    refuse(sprintf("%s: the habitat codes must be whole numbers from 0 to 255", what))
  }
  storage.mode(map) <- "integer"
  map
}

# The years of the risk curves besides the horizon: whole numbers, 1 or more.
risk_years_value <- function(x) {
  if (is.null(x)) return(integer(0))
  if (!is.numeric(x) || anyNA(x) || any(x < 1 | x != trunc(x) | x > .Machine$integer.max)) {
    refuse("risk_years: give whole numbers, 1 or more")
  }
  as.integer(x)
}

# A file to write or read, or NULL; "" for none, as the model takes it.
file_argument <- function(x, what) {
  if (is.null(x)) return("")
  if (!is.character(x) || length(x) != 1L || is.na(x) || !nzchar(x)) {
    refuse(sprintf("%s: give a file name or NULL", what))
  }
  path.expand(x)
}

marlune_run <- function(map, params = marlune_params(), seed = NULL, quasi = 0, output = NULL,
                        risk_years = NULL, patches = NULL, patch_grid = NULL,
                        occupancy = NULL, occupancy_years = NULL) {
  call <- sys.call()
  if (missing(map)) refuse("map: give a map file name or a matrix of habitat codes")
  # The order of the first two was params, map before Python's order was taken: a call in that
  # order is told by the types and runs as meant.
  if ((inherits(map, "marlune_params") || (is.list(map) && !is.data.frame(map))) &&
      !inherits(params, "marlune_params") && !(is.list(params) && !is.data.frame(params))) {
    given <- map
    map <- params
    params <- given
  }
  params <- as_params(params)
  codes <- NULL
  map_file <- ""
  if (is.matrix(map)) {
    codes <- map_codes(map)
  } else if (is.character(map) && length(map) == 1L && !is.na(map)) {
    map_file <- map
  } else {
    refuse("map: give a map file name or a matrix of habitat codes")
  }
  quasi <- count_value(quasi, "quasi")
  risk_years <- risk_years_value(risk_years)
  if (is.null(output)) output <- tempfile("output", fileext = ".txt")
  if (!is.character(output) || length(output) != 1L || is.na(output) || !nzchar(output)) {
    refuse("output: give a file name")
  }
  if (is.null(occupancy_years)) occupancy_years <- integer(0)
  if (!is.numeric(occupancy_years) || anyNA(occupancy_years) || any(occupancy_years < 1) ||
      any(occupancy_years != trunc(occupancy_years)) ||
      any(occupancy_years > .Machine$integer.max)) {
    refuse("occupancy_years: give whole numbers, 1 or more")
  }
  texts <- unclass(params)
  names(texts) <- underscore_to_dash(names(texts))
  # The options beside the texts, as the model takes them: a start grid or scheduled map is a
  # file name or a matrix of integers.
  changes <- option_of(params, "landscape")
  options <- list(start = option_of(params, "start"),
                  years = option_of(params, "years", batch_limits()$years),
                  start_grid = option_of(params, "start_grid"),
                  landscape_years = as.integer(names(changes)),
                  landscape_maps = unname(as.list(changes)),
                  events = option_of(params, "events"),
                  target_width = option_of(params, "target_width", 0),
                  max_sim = option_of(params, "max_sim", 0L),
                  habitat_table = option_of(params, "habitat_table"),
                  age_rates = option_of(params, "age_rates"),
                  risk_years = risk_years,
                  patches = file_argument(patches, "patches"),
                  patch_grid = file_argument(patch_grid, "patch_grid"),
                  occupancy = file_argument(occupancy, "occupancy"),
                  occupancy_years = as.integer(occupancy_years))
  interrupt_after <- as.integer(getOption("marlune.test_interrupt_after", 0L))
  batch <- model_call(cpp_run_batch(texts, map_file, codes, seed_text(seed), quasi,
                                    path.expand(output), options, interrupt_after,
                                    progress_ticker("runs")), call)
  counts <- as.data.frame(batch$counts)
  summary <- utils::read.csv(text = batch$summary_csv)
  result <- list(
    counts = counts,
    summary = summary,
    extinction = batch$extinction,
    quasi = batch$quasi,
    seed = batch$seed,
    params = params,
    map = if (is.null(codes)) map_file else matrix_text(codes),
    output = output,
    report = batch$report,
    files = as.data.frame(batch$files, stringsAsFactors = FALSE),
    events = if (!is.null(batch$events)) as.data.frame(batch$events),
    target = batch$target,
    ema = batch$ema,
    risk_curve = utils::read.csv(text = batch$risk_csv),
    risk_svg = batch$risk_svg,
    patches = if (!is.null(batch$patches_csv)) utils::read.csv(text = batch$patches_csv)
  )
  structure(result, class = "marlune_batch")
}

print.marlune_batch <- function(x, ...) {
  cat(sprintf("marlune batch: seed %s, map %s, output %s\n", format(x$seed, scientific = FALSE),
              x$map, x$output))
  cat(x$report)
  invisible(x)
}

plot.marlune_batch <- function(x, risk = FALSE, ...) {
  if (isTRUE(risk)) return(invisible(plot_risk(x)))
  old <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(old))
  years <- x$summary$year
  runs <- max(c(0L, x$counts$run))
  counts <- matrix(x$counts$N, nrow = length(years), ncol = runs)
  top <- max(c(1, counts))
  graphics::plot(NA, xlim = range(years), ylim = c(0, top), xlab = "year", ylab = "N",
                 main = "Population")
  if (runs > 0) {
    graphics::matlines(years, counts, lty = 1, col = "grey")
    graphics::lines(years, x$summary$mean, col = "red", lwd = 2)
  }
  graphics::plot(years, x$summary$extinction_probability, type = "s", ylim = c(0, 1),
                 xlab = "year", ylab = "probability", main = "Cumulative extinction")
  graphics::lines(years, x$summary$extinction_ci95_lower, type = "s", lty = 2)
  graphics::lines(years, x$summary$extinction_ci95_upper, type = "s", lty = 2)
  invisible(x)
}

# The risk curves: the share of runs below each threshold, one line per year with its 95 %
# interval as a band, as marlune-cli --risk-svg draws them.
plot_risk <- function(x) {
  curves <- x$risk_curve
  # The curves' years are those with a row per threshold; the other years have the row of the
  # quasi-extinction threshold alone. The horizon always has a curve.
  years <- sort(unique(c(curves$year[duplicated(curves$year)], max(curves$year))))
  colours <- c("#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b")
  colours <- rep(colours, length.out = length(years))
  graphics::plot(NA, xlim = c(0, max(c(1, curves$threshold))), ylim = c(0, 1),
                 xlab = "threshold (animals)", ylab = "share of runs that fell below",
                 main = "Quasi-extinction risk",
                 sub = sprintf("%d runs, seed %s", x$extinction$n,
                               format(x$seed, scientific = FALSE)))
  for (i in seq_along(years)) {
    curve <- curves[curves$year == years[i], ]
    band <- grDevices::adjustcolor(colours[i], alpha.f = 0.2)
    graphics::polygon(c(curve$threshold, rev(curve$threshold)),
                      c(curve$ci95_upper, rev(curve$ci95_lower)), col = band, border = NA)
    graphics::lines(curve$threshold, curve$probability, col = colours[i], lwd = 1.5)
  }
  graphics::legend("bottomright", legend = paste("by year", years), col = colours, lwd = 1.5,
                   bty = "n")
  x
}
