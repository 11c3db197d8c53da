// The shortest decimal text that reads back as the same double (std::to_chars): the one form
// of every number ramivo prints or writes, for people and for other programs alike.
#pragma once

#include <charconv>
#include <string>

namespace ramivo {

inline void AppendShortest(std::string& text, double value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

inline std::string ShortestText(double value) {
  std::string text;
  AppendShortest(text, value);
  return text;
}

}  // namespace ramivo
