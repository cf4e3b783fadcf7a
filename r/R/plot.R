# Pictures of a sweep's results: a response against one parameter, with its 95 % interval where
# results.csv has one, or a heat map of it over the grid of two parameters. Base graphics only.

plot.marlune_sweep <- function(x, parameter, parameter2 = NULL,
                               response = "extinction_probability", ...) {
  results <- if (is.data.frame(x)) x else x$results
  if (missing(parameter)) refuse("parameter: give a column of the results")
  px <- plot_column(results, parameter, "parameter")
  y <- plot_column(results, response, "response")
  if (is.null(parameter2)) {
    plot_intervals(results, px, y, parameter, response, ...)
  } else {
    py <- plot_column(results, parameter2, "parameter2")
    if (identical(parameter2, parameter)) {
      refuse("parameter2: give a column other than parameter")
    }
    plot_grid(px, py, y, parameter, parameter2, response, ...)
  }
  invisible(x)
}

# The numbers of the results' column `name`, with errors in the terms of the argument `what`.
plot_column <- function(results, name, what) {
  if (!is.character(name) || length(name) != 1L || is.na(name)) {
    refuse(sprintf("%s: give the name of a column of the results", what))
  }
  if (!name %in% names(results)) {
    refuse(sprintf("%s: the results have no column %s", what, name))
  }
  values <- results[[name]]
  if (is.logical(values) && all(is.na(values))) values <- as.numeric(values)
  if (!is.numeric(values)) {
    text <- values[!is.na(values)][1]
    refuse(sprintf("%s: column %s is not numeric (\"%s\")", what, name, text))
  }
  as.numeric(values)
}

# The columns of the 95 % interval of a probability response (extinction_probability has
# extinction_ci95_lower and extinction_ci95_upper), or NULL for a response without one.
interval_columns <- function(results, response) {
  if (!endsWith(response, "_probability")) return(NULL)
  stem <- sub("_probability$", "", response)
  columns <- paste0(stem, c("_ci95_lower", "_ci95_upper"))
  if (!all(columns %in% names(results))) return(NULL)
  columns
}

# Extra arguments of plot() override the defaults a picture chooses.
with_defaults <- function(defaults, ...) utils::modifyList(defaults, list(...))

plot_intervals <- function(results, px, y, parameter, response, ...) {
  interval <- interval_columns(results, response)
  lower <- if (is.null(interval)) y else as.numeric(results[[interval[1]]])
  upper <- if (is.null(interval)) y else as.numeric(results[[interval[2]]])
  keep <- !is.na(px) & !is.na(y)
  if (!any(keep)) {
    refuse(sprintf("no scenario has both %s and %s", parameter, response))
  }
  px <- px[keep]
  y <- y[keep]
  lower <- lower[keep]
  upper <- upper[keep]
  at <- px + side_by_side(px)
  span <- range(c(y, lower, upper), na.rm = TRUE)
  args <- with_defaults(list(x = at, y = y, xlab = parameter, ylab = response, pch = 19,
                             ylim = span), ...)
  do.call(graphics::plot, args)
  bars <- !is.na(lower) & !is.na(upper) & upper > lower
  if (any(bars)) {
    graphics::arrows(at[bars], lower[bars], at[bars], upper[bars], angle = 90, code = 3,
                     length = 0.03)
  }
}

# Offsets that set the scenarios sharing a value of the parameter side by side, within a quarter
# of the smallest gap between the values (or of the value when there is only one), so that they
# stay nearer their own value than any other.
side_by_side <- function(values) {
  levels <- sort(unique(values))
  gap <- if (length(levels) > 1L) min(diff(levels)) else max(abs(levels), 1)
  offsets <- numeric(length(values))
  for (level in levels) {
    rows <- which(values == level)
    k <- length(rows)
    if (k > 1L) offsets[rows] <- ((seq_len(k) - 1) / (k - 1) - 0.5) * gap / 4
  }
  offsets
}

# The edges of the cells around sorted values: midway between neighbours, and as far beyond the
# ends as the nearest midpoint (half a unit for a single value).
cell_edges <- function(levels) {
  if (length(levels) == 1L) return(levels + c(-0.5, 0.5))
  mid <- (levels[-1] + levels[-length(levels)]) / 2
  c(levels[1] - (mid[1] - levels[1]), mid,
    levels[length(levels)] + (levels[length(levels)] - mid[length(mid)]))
}

# The grid of the values of two parameters, sorted, and the response over it: the mean of the
# rows that share a cell, NA (left blank) where none does.
cell_means <- function(px, py, z) {
  xs <- sort(unique(px))
  ys <- sort(unique(py))
  cells <- matrix(NA_real_, length(xs), length(ys))
  cells[] <- tapply(z, list(factor(px, xs), factor(py, ys)), mean)
  list(x = xs, y = ys, z = cells)
}

plot_grid <- function(px, py, z, parameter, parameter2, response, ...) {
  keep <- !is.na(px) & !is.na(py) & !is.na(z)
  if (!any(keep)) {
    refuse(sprintf("no scenario has %s, %s and %s", parameter, parameter2, response))
  }
  grid <- cell_means(px[keep], py[keep], z[keep])
  cells <- grid$z
  zlim <- if (endsWith(response, "_probability")) c(0, 1) else range(cells, na.rm = TRUE)
  if (zlim[1] == zlim[2]) zlim <- zlim + c(-0.5, 0.5)
  colours <- grDevices::hcl.colors(64, "YlOrRd", rev = TRUE)
  old <- graphics::par(mar = graphics::par("mar") + c(0, 0, 0, 3))
  on.exit(graphics::par(old))
  args <- with_defaults(list(x = cell_edges(grid$x), y = cell_edges(grid$y), z = cells,
                             zlim = zlim, col = colours, xlab = parameter, ylab = parameter2,
                             main = response), ...)
  do.call(graphics::image, args)
  colour_key(args$zlim, args$col)
}

# A colour key in the right margin: the colours from the bottom (zlim[1]) to the top (zlim[2]),
# with the values of a few of them.
colour_key <- function(zlim, colours) {
  usr <- graphics::par("usr")
  width <- usr[2] - usr[1]
  left <- usr[2] + 0.03 * width
  right <- usr[2] + 0.07 * width
  steps <- seq(usr[3], usr[4], length.out = length(colours) + 1L)
  graphics::rect(left, steps[-length(steps)], right, steps[-1], col = colours, border = NA,
                 xpd = TRUE)
  graphics::rect(left, usr[3], right, usr[4], xpd = TRUE)
  ticks <- pretty(zlim)
  ticks <- ticks[ticks >= zlim[1] & ticks <= zlim[2]]
  at <- usr[3] + (ticks - zlim[1]) / (zlim[2] - zlim[1]) * (usr[4] - usr[3])
  graphics::text(right, at, format(ticks), pos = 4, xpd = TRUE, cex = 0.8)
}
