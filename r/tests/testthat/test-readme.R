# The R blocks of the repository's README, run as written. A block marked <!-- runnable R -->
# uses the package; one marked <!-- runnable R after: marlune-cli ARGS --> reads files the
# command line writes with those arguments, which are written first. Each block runs in a
# fresh folder holding the repository's map.txt. The check names the README in MARLUNE_README.

readme_blocks <- function(path) {
  text <- paste(readLines(path, encoding = "UTF-8"), collapse = "\n")
  pattern <- "(?s)<!-- runnable R(?: after: ([^\n]*?))? -->\n```r\n(.*?)```"
  found <- regmatches(text, gregexpr(pattern, text, perl = TRUE))[[1]]
  blocks <- lapply(found, function(block) {
    parts <- regmatches(block, regexec(pattern, block, perl = TRUE))[[1]]
    list(after = parts[2], code = parts[3])
  })
  attr(blocks, "all") <- length(gregexpr("(^|\n)```r\n", text)[[1]])
  blocks
}

test_that("every R block of the README is marked, and each runs as written", {
  readme <- Sys.getenv("MARLUNE_README")
  skip_if(!nzchar(readme) || !file.exists(readme), "MARLUNE_README does not name the README")
  skip_without_cli()
  blocks <- readme_blocks(readme)
  expect_identical(length(blocks), attr(blocks, "all"))
  expect_gte(length(blocks), 2L)
  for (block in blocks) {
    folder <- tempfile()
    dir.create(folder)
    file.copy(file.path(dirname(readme), "map.txt"), folder)
    withr::with_dir(folder, {
      if (nzchar(block$after)) {
        words <- strsplit(block$after, " ", fixed = TRUE)[[1]]
        expect_identical(words[1], "marlune-cli")
        run_cli(words[-1])
      }
      grDevices::pdf(NULL)
      expect_no_warning(shown <- capture.output(
        source(exprs = parse(text = block$code), local = new.env(parent = globalenv()),
               print.eval = TRUE)))
      grDevices::dev.off()
      expect_gt(length(shown), 0L)
    })
  }
})
