#include "ui/seed_option.hpp"

namespace marlune {

std::optional<uint32_t> ParseSeed(const QString& text) {
  if (text.isEmpty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c.unicode() - u'0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace marlune

namespace marlune {

QValidator::State SeedValidator::validate(QString& input, int& position) const {
  (void)position;
  return input.isEmpty() || ParseSeed(input) ? Acceptable : Invalid;
}

}  // namespace marlune
