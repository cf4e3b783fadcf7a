#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace marlune {

// Where a fault of what a front end was given lies: the option as it was given, or the file
// with its line and column and, for a table, the row. What is unknown stays empty (0). Front
// ends name the place in their own terms (R and Python: the argument, or a table's column and
// row) without reading it back from the message.
struct ErrorPlace {
  std::string option;
  std::string file;
  int line = 0, column = 0, row = 0;
  // What is wrong, without the place; in a table's terms of rows where the message speaks of
  // lines ("the scenario name \"a\" is already used in row 2").
  std::string problem;
};

// The one error type of the model. It carries the run-time message that the user sees
// ("Range check error", "File not found", ...). Whatever raised it, the batch or the read in
// progress ends at the failing statement and the state stays as that statement left it.
//
// Beside the message an error may carry a description that says what failed and where
// ("bad.txt line 1: \"sixty\" is not a number"). The window's box shows the message alone;
// the command line, the sweep's records and R show the description, followed by the message
// in brackets unless the description says it already, so that the window's message can still
// be looked up.
class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& message) : std::runtime_error(message) {}
  RunError(const std::string& message, std::string description) : std::runtime_error(message) {
    SetDescription(std::move(description));
  }

  // The description and the message, or the message alone.
  std::string Describe() const;
  bool described() const { return description_ != nullptr; }
  void SetDescription(std::string description) {
    description_ = std::make_shared<const std::string>(std::move(description));
  }

  // The place of the fault, when the thrower knew it; nullptr otherwise.
  const ErrorPlace* place() const { return place_.get(); }
  void SetPlace(ErrorPlace place) { place_ = std::make_shared<const ErrorPlace>(std::move(place)); }

 private:
  std::shared_ptr<const ErrorPlace> place_;
  // Shared, so that copying the error cannot fail, as copying an exception must not.
  std::shared_ptr<const std::string> description_;
};

// The messages of the run-time errors, spelled as the user sees them.
namespace msg {
inline constexpr const char* kRangeCheck = "Range check error";
inline constexpr const char* kArithmeticOverflow = "Arithmetic overflow";
inline constexpr const char* kFloatOverflow = "Floating point overflow";
inline constexpr const char* kInvalidFloat = "Invalid floating point operation";
inline constexpr const char* kDivisionByZero = "Division by zero";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kInvalidFilename = "Invalid filename";
inline constexpr const char* kAccessDenied = "Access denied";
inline constexpr const char* kTooManyOpenFiles = "Too many open files";
inline constexpr const char* kDiskFull = "Disk Full";
inline constexpr const char* kInvalidInput = "Invalid input";
inline constexpr const char* kInvalidArgument = "Invalid argument";
}  // namespace msg

// "Unknown Run-Time error : 021" for an error number without a message of its own.
std::string UnknownRunTimeError(int number);

// "Out of memory" when a block of count items of unit_bytes each would not fit in the memory
// this process can still get (see platform::AvailableMemory), less a margin. Large blocks are
// refused up front rather than left to the allocator, which on an overcommitting system may
// succeed and fail later, out of reach of any handler; blocks up to a megabyte are not checked.
void RequireMemory(uint64_t count, uint64_t unit_bytes);

// Whether RequireMemory would let such a block through.
bool MemoryFits(uint64_t count, uint64_t unit_bytes);

// Checked 32-bit signed addition: "Arithmetic overflow" when the sum leaves the range.
inline int AddChecked(int a, int b) {
  int sum;
  if (__builtin_add_overflow(a, b, &sum)) throw RunError(msg::kArithmeticOverflow);
  return sum;
}

}  // namespace marlune
