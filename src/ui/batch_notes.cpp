#include "ui/batch_notes.hpp"

#include <optional>

#include "analysis/parameters.hpp"
#include "analysis/report.hpp"
#include "model/error.hpp"
#include "model/numtext.hpp"

namespace marlune {

namespace {

QString Quoted(const std::string& text) {
  return QLatin1Char('"') + QString::fromStdString(text) + QLatin1Char('"');
}

// The value the batch reads from a parameter's text, as text; nothing when the text is beyond
// the range of doubles (the batch fails on it).
std::optional<std::string> ValueText(const ParameterInfo& p, const std::string& text) {
  if (p.integer) return std::to_string(TextToInteger(text));
  try {
    return CsvNumber(TextToReal(text));
  } catch (const RunError&) {
    return std::nullopt;
  }
}

}  // namespace

QStringList ReadAsZeroNotes(const ParameterTexts& texts, const BoxNames& names) {
  QStringList notes;
  for (const size_t i : kWindowOrder) {
    const ParameterInfo& p = kParameters[i];
    const std::string& text = texts.*p.text;
    if (ReadsInFull(p, text)) continue;
    // In the command line's words: a decimal number in a whole-number box is a number, just not
    // a whole one, and no runs is said as such.
    const std::optional<ParameterWarning> warning = WarningFor(p, text);
    if (warning) notes << names[i] + QStringLiteral(": ") + QString::fromStdString(warning->Text());
  }
  return notes;
}

QString ErrorNote(const std::string& message, const std::string& description,
                  bool before_rate_curves, const ParameterTexts& texts, const BoxNames& names) {
  const QString what = QString::fromStdString(message);
  // A located message names the file, line and what is wrong itself, as the command line says
  // it.
  if (!description.empty()) return QStringLiteral("error: ") + QString::fromStdString(description);
  if (!before_rate_curves) return QStringLiteral("error: ") + what;
  // The batch reads its parameters in the order of kParameters, then its map.
  for (size_t i = 0; i < kParameters.size(); ++i) {
    const ParameterInfo& p = kParameters[i];
    if (!ValueText(p, texts.*p.text)) {
      return QStringLiteral("error reading %1 %2: %3").arg(names[i], Quoted(texts.*p.text), what);
    }
  }
  return QStringLiteral("error reading the map %1: %2")
      .arg(QString::fromStdString(texts.MAPNAME), what);
}

QString FigureCaption(uint32_t seed, const ParameterTexts& texts) {
  const ParameterTexts defaults;
  QStringList parts;
  parts << QStringLiteral("seed %1").arg(seed)
        << QStringLiteral("map %1").arg(QString::fromStdString(texts.MAPNAME));
  int differing = 0;
  for (const size_t i : kWindowOrder) {
    const ParameterInfo& p = kParameters[i];
    const std::optional<std::string> value = ValueText(p, texts.*p.text);
    if (value && value == ValueText(p, defaults.*p.text)) continue;
    parts << QStringLiteral("%1 %2").arg(
        QString::fromLatin1(p.name),
        value ? QString::fromStdString(*value) : Quoted(texts.*p.text));
    ++differing;
  }
  return parts.join(QStringLiteral(", ")) +
         (differing == 0 ? QStringLiteral("; all parameters at their defaults")
                         : QStringLiteral("; the others at their defaults"));
}

}  // namespace marlune
