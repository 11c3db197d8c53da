// The names that ramivo writes into a description or reads from a probability file as a
// condition's: one to eight ASCII letters and digits, compared without regard to case. A
// description's own reader takes more (any bytes but blanks), but these are the names that
// every part of ramivo reads back the same way.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/reserved_words.h"

namespace ramivo {

inline constexpr std::size_t kMaxNameLength = 8;

constexpr bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One to eight ASCII letters and digits: a name a probability file can give a value.
constexpr bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (const char c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// A plain name that is no reserved word either (without regard to case): one a description
// can hold as a condition or a node.
constexpr bool FitsADescription(std::string_view name) {
  if (!IsPlainName(name)) return false;
  for (const std::string_view word : kReservedWords) {
    if (word.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      const char c = name[i];
      same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == word[i];
    }
    if (same) return false;
  }
  return true;
}

}  // namespace ramivo
