#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace marlune::svg {

// Pieces of the SVG pictures the program draws (the sensitivity indices, the risk curves, the
// comparison of scenarios): texts escaped for XML, tick steps and labels, and elements written
// by a format.

// The text with &, <, > and " written as XML's entities.
std::string Escaped(std::string_view text);

// A number for a tick label: at most six significant digits, without the noise of a sum of
// steps such as 0.30000000000000004.
std::string TickText(double value);

// The step of about `ticks` ticks over a range above 0: 1, 2 or 5 times a power of ten, at
// least range / ticks.
double TickStep(double range, int ticks);

// Appends the text the format and arguments make, as printf writes it, however long.
template <typename... Args>
void Append(std::string& svg, const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return;
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.pop_back();
  svg += text;
}

}  // namespace marlune::svg
