/*
 * Turns a finished batch's results into the window's short text and the two files of a save.
 * SaveResults takes the JSON from ResultsReportText, which starts from ReportText and, from the
 * second batch on, splices in an object built from the earlier batches by EarlierBatchJson. The
 * CSV table comes from the same summary and goes to the path TablePathFor derives.
 */
#include "ui/batch_results.hpp"

#include <QFile>

#include "analysis/atomic_file.hpp"
#include "analysis/parameters.hpp"

namespace marlune {

namespace {

// How to repeat a batch after the first, in the report.
constexpr const char* kRepeatLater =
    "The model keeps its grids from one batch to the next, so the seed alone does not repeat "
    "this batch: start the window again, run the batches under \"before\" in their order, then "
    "this one.";

nlohmann::ordered_json EarlierBatchJson(const EarlierBatch& batch) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (batch.seed) json["seed"] = *batch.seed;
  json["map"] = batch.texts.MAPNAME;
  nlohmann::ordered_json texts = nlohmann::ordered_json::object();
  for (const ParameterInfo& p : kParameters) texts[p.name] = batch.texts.*p.text;
  json["parameters"] = texts;
  if (!batch.error.empty()) json["error"] = batch.error;
  return json;
}

}  // namespace

QString SummaryText(const BatchSummary& summary) {
  if (summary.runs == 0) return QStringLiteral("No run was made.");
  const Proportion& extinct = summary.extinction;
  QString text = QStringLiteral("extinct in %1 of %2 runs\n").arg(extinct.k).arg(extinct.n);
  text += QStringLiteral("extinction probability %1\n95 % interval %2 to %3\n")
              .arg(extinct.p, 0, 'f', 2)
              .arg(extinct.lower, 0, 'f', 2)
              .arg(extinct.upper, 0, 'f', 2);
  const PassageTimes& time = summary.extinction_time;
  if (time.runs > 0) {
    text += QStringLiteral("mean time to extinction %1 years").arg(time.mean, 0, 'f', 1);
  } else {
    text += QStringLiteral("no run died out");
  }
  return text;
}

QString TablePathFor(const QString& report_path) {
  QString base = report_path;
  // Drops the five characters of the ending in either case: run.JSON gives run.csv, while run.txt
  // gives run.txt.csv. The table's path therefore never equals the report's.
  if (base.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) base.chop(5);
  return base + QStringLiteral(".csv");
}

std::string ResultsReportText(const BatchResults& results) {
  std::string text = ReportText(results.summary, &results.origin);
  if (results.number <= 1) return text;
  nlohmann::ordered_json window = {{"number", results.number}, {"repeat", kRepeatLater}};
  window["before"] = nlohmann::ordered_json::array();
  for (const EarlierBatch& batch : results.before) {
    window["before"].push_back(EarlierBatchJson(batch));
  }
  // Laid into the report's text after the seed's line, one level in, so that the rest stays the
  // command line's to the byte. The texts typed need not be UTF-8, as in the report.
  std::string object = window.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  // The dump writes line breaks inside strings as escapes, so each raw newline here is layout.
  // Searching on from at + 3 steps over the newline and the two spaces just inserted.
  for (size_t at = object.find('\n'); at != std::string::npos; at = object.find('\n', at + 3)) {
    object.insert(at + 1, "  ");
  }
  // The newline and exactly two spaces match the key only at the report's top level. The object
  // goes in with a trailing comma, so another key has to follow the seed.
  const std::string seed_key = "\n  \"seed\": ";
  const size_t line_end = text.find('\n', text.find(seed_key) + seed_key.size());
  text.insert(line_end + 1, "  \"window_batch\": " + object + ",\n");
  return text;
}

void SaveResults(const BatchResults& results, const QString& report_path) {
  const auto name = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
  // The report goes first: if writing the table throws, the report has already been written.
  WriteFileAtomically(name(report_path), ResultsReportText(results));
  WriteFileAtomically(name(TablePathFor(report_path)), SummaryCsv(results.summary));
}

}  // namespace marlune
