#include "ui/batch_results.hpp"

#include <QFile>

#include "analysis/atomic_file.hpp"

namespace marlune {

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
  if (base.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) base.chop(5);
  return base + QStringLiteral(".csv");
}

void SaveResults(const BatchResults& results, const QString& report_path) {
  const auto name = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
  WriteFileAtomically(name(report_path), ReportText(results.summary, &results.origin));
  WriteFileAtomically(name(TablePathFor(report_path)), SummaryCsv(results.summary));
}

}  // namespace marlune
