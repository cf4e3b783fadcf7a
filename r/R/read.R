# Reading the files of a batch back.

# The first line of a file, or "" when it does not start with a text line. The header of a
# sweep's results.csv grows with its columns: the first 64 KiB hold it with room to spare.
first_line <- function(path) {
  bytes <- readBin(path, "raw", 65536L)
  end <- match(as.raw(10L), bytes)
  if (is.na(end) || any(bytes[seq_len(end)] == as.raw(0L))) return("")
  sub("\r$", "", rawToChar(bytes[seq_len(end - 1L)]))
}

marlune_read_output <- function(path, years = 100) {
  call <- sys.call()
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    refuse("path: give a file name")
  }
  years <- horizon(years)
  header <- if (file.exists(path) && !dir.exists(path)) first_line(path) else ""
  if (header == "run,year,N") {
    return(utils::read.csv(path, colClasses = "integer"))
  }
  if (startsWith(header, "year,mean,sd,")) {
    return(utils::read.csv(path))
  }
  if (startsWith(header, "scenario,row,seed,")) {
    return(read_results(path))
  }
  if (startsWith(header, "scenario,year,mean,")) {
    return(read_summary(path))
  }
  as.data.frame(model_call(cpp_read_output(path.expand(path), years), call))
}
