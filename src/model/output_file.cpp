/*
 * Writes the yearly population sizes as text rows, run by run. BatchStarted opens the file in
 * create mode, and RunEnded then appends, so it must come first.
 */
#include "model/output_file.hpp"

#include "model/fileio.hpp"

namespace marlune {

void OutputFileWriter::BatchStarted(const Batch&) {
  OutputFile(path_, OutputFile::Mode::kCreate).Close();
}

void OutputFileWriter::RunEnded(const RunCounts& counts) {
  std::string rows;
  const int32_t years = counts.years();
  rows.reserve(static_cast<size_t>(years) * 2 * 48);
  const std::string run = std::to_string(counts.run) + ' ';
  for (int32_t year = 1; year <= years; ++year) {
    rows += run + std::to_string(year) + ' ' + std::to_string(counts.POP_SIZE[year]) + "\r\n";
  }
  if (counts.last()) {
    for (int32_t year = 1; year <= years; ++year) {
      // The last run's number serves as the count of runs that the sums are divided by.
      const Extended mean = Extended(counts.SUM_POP_SIZE[year]) / counts.run;
      rows += "avg " + std::to_string(year) + ' ' + FormatMean(mean) + "\r\n";
    }
  }
  OutputFile file(path_, OutputFile::Mode::kAppend);
  file.Write(rows);
  file.Close();
}

}  // namespace marlune
