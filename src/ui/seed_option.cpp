#include "ui/seed_option.hpp"

#include "model/numtext.hpp"

namespace marlune {

std::optional<uint32_t> ParseSeed(const QString& text) {
  // The seed box holds ten characters at most, and the option takes what the box can hold.
  if (text.size() > 10) return std::nullopt;
  // Any character beyond ASCII becomes bytes that are not digits, and is refused with them.
  const std::optional<uint64_t> seed = ParseSeed(text.toStdString(), kMaxBatchSeed);
  if (!seed) return std::nullopt;
  return static_cast<uint32_t>(*seed);
}

}  // namespace marlune

namespace marlune {

QValidator::State SeedValidator::validate(QString& input, int& position) const {
  (void)position;
  if (input.isEmpty() || ParseSeed(input)) return Acceptable;
  refused_ = input;
  return Invalid;
}

}  // namespace marlune
