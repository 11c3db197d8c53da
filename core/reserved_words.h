// The reserved node words and the kinds of end they stand for, defined once for the whole
// program. Node codes 0 to 9 are the words in the order below: 1 to 4 end a path as the yes
// type, 5 to 8 as the no type, 0 "NIC" and 9 "ENDBDD" are dead ends.
#pragma once

#include <array>
#include <string_view>

namespace ramivo {

inline constexpr int kNic = 0;
inline constexpr int kAno = 1;
inline constexpr int kNe = 5;
inline constexpr int kEndBdd = 9;

inline constexpr std::array<std::string_view, kEndBdd + 1> kReservedWords = {
    "NIC", "ANO", "YES", "TRUE", "T", "NE", "NO", "FALSE", "F", "ENDBDD"};

// What a node code means as an output.
enum class EndType {
  kNode,  // a user node (code 10 and above)
  kYes,   // "ANO", "YES", "TRUE", "T"
  kNo,    // "NE", "NO", "FALSE", "F"
  kDead,  // "NIC", "ENDBDD"
};

constexpr EndType EndTypeOf(int code) {
  if (code > kEndBdd) return EndType::kNode;
  if (code >= kAno && code < kNe) return EndType::kYes;
  if (code >= kNe && code < kEndBdd) return EndType::kNo;
  return EndType::kDead;
}

// The code that stands for every end of the same type: kAno for the yes type, kNe for the
// no type; dead ends and user nodes keep their code.
constexpr int FoldedEnd(int code) {
  switch (EndTypeOf(code)) {
    case EndType::kYes:
      return kAno;
    case EndType::kNo:
      return kNe;
    default:
      return code;
  }
}

}  // namespace ramivo
