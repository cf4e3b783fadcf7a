#pragma once

#include <QString>
#include <QValidator>
#include <cstdint>
#include <optional>

namespace marlune {

// The value of the --seed option and of the seed box: decimal digits only, 0 to 4294967295.
// Anything else gives no value.
std::optional<uint32_t> ParseSeed(const QString& text);

// Lets the seed box hold nothing (seed from the clock) or a seed as ParseSeed reads it, and
// keeps the last text it refused, for the box's owner to name.
class SeedValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override;
  const QString& refused() const { return refused_; }

 private:
  // validate() is asked as a question, hence const; what it refused is only noted.
  mutable QString refused_;
};

}  // namespace marlune
