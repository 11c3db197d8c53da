#include "products/product_listing.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ramivo {

namespace {

constexpr int kWrapAfter = 60;
constexpr int kContinuation = 6;  // a continuation line starts with six blanks

// A line is at most 60 characters long before a literal (three to ten characters) is added,
// so 96 bytes hold it with room for the fixed eight-byte copy of a name.
constexpr int kLineBytes = 96;

// Appends the literals of one half-word to the line of `length` characters at `text`, which
// is made in place in the report: each condition's name behind `sign` ("  " or " -"), in
// ascending code; `first_code` is the condition of bit 0. A line longer than 60 characters
// is ended and continued on a new one with six blanks. Returns the new length.
int AppendLiterals(AnalysisState& state, const ListingStorage& storage, char*& text, int length,
                   std::uint32_t bits, int first_code, const char* sign) {
  const Name* names = storage.names.data();
  const std::uint8_t* lengths = storage.lengths.data();
  while (bits != 0) {
    const int code = first_code + __builtin_ctz(bits);
    bits &= bits - 1;
    char* at = text + length;
    at[0] = sign[0];
    at[1] = sign[1];
    std::memcpy(at + 2, names[code].data(), sizeof(Name));
    length += 2 + lengths[code];
    if (length > kWrapAfter) {
      state.Report.EndLine(static_cast<std::size_t>(length));
      text = state.Report.BeginLine(kLineBytes);
      std::memset(text, ' ', kContinuation);
      length = kContinuation;
    }
  }
  return length;
}

}  // namespace

void WriteProducts(AnalysisState& state, ListingStorage& storage) {
  // Each name as listed: the display name without characters of code 32 or less at either
  // end, moved to the front of its eight bytes. Every bit of a record has a slot; those
  // beyond the last condition are never set by a search and stay empty.
  const int codes = state.HalfWords * 32 + 1;
  storage.names.assign(codes, PadName(""));
  storage.lengths.assign(codes, 0);
  for (int code = 1; code <= state.ConditionNameLast; ++code) {
    std::string_view name = TrimmedName(state.ConditionDisplayNames[code]);
    Name& listed = storage.names[code];
    listed.fill(' ');
    std::memcpy(listed.data(), name.data(), name.size());
    storage.lengths[code] = static_cast<std::uint8_t>(name.size());
  }

  const int products = state.ProductWords / state.RecordWords;
  for (int r = 1; r <= products; ++r) {
    const std::uint32_t* record = state.Products.data() + (r - 1) * state.RecordWords;
    char* text = state.Report.BeginLine(kLineBytes);
    text[0] = ' ';
    text[1] = '#';
    int length = static_cast<int>(std::to_chars(text + 2, text + kLineBytes, r).ptr - text);
    text[length++] = ':';
    text[length++] = ' ';
    for (int word = 0; word < state.HalfWords; ++word) {
      length = AppendLiterals(state, storage, text, length, record[word], word * 32 + 1, "  ");
      length = AppendLiterals(state, storage, text, length, record[state.HalfWords + word],
                              word * 32 + 1, " -");
    }
    state.Report.EndLine(static_cast<std::size_t>(length));
  }
}

}  // namespace ramivo
