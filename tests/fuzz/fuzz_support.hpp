#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the fuzz targets share: a scratch file for inputs that must be read from a file, and a
// way to stop at a finding with a message the fuzzer shows beside its input.
namespace marlune::fuzz {

// The path of this process's scratch file, made on first use and removed at exit.
const std::string& ScratchFile();

void WriteScratch(const uint8_t* data, size_t size);

// The cells of the grids a map text's header asks for, (columns + 1) * (rows + 1), or 0 for a
// header that leaves no columns; empty when the header does not read. Inputs that ask for
// large grids are skipped: they would measure only the fuzzer's memory limit.
std::optional<uint64_t> MapHeaderCells(std::string_view text);

// Prints "finding: " and the message, then aborts, which the fuzzer reports as a crash.
[[noreturn]] void Finding(const std::string& message);

}  // namespace marlune::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
