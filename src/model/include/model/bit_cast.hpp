#pragma once

#include <type_traits>

namespace marlune {

// The bits of one trivially copyable type as another of the same size. The standard library's
// own is missing from some that build marlune (libc++ 13, the web build's), so the model uses
// this one, which the compilers provide as a built-in and evaluate in constant expressions.
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To BitCast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace marlune
