#include "products/product_listing.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ramivo {

namespace {

constexpr int kWrapAfter = 60;
constexpr int kContinuation = 6;  // a continuation line starts with six blanks

// A line is at most 60 characters long before a literal (three to ten characters) is added,
// so 96 bytes hold it with room for the fixed sixteen-byte copy of a literal.
constexpr int kLineBytes = 96;

// Appends the literals of one half-word to the line of `length` characters at `text`, which
// is made in place in the report: the text of each literal of `bits` (the half's literal
// texts and lengths by condition code), in ascending code; `first_code` is the condition of
// bit 0. A line longer than 60 characters is ended and continued on a new one with six
// blanks. Returns the new length.
int AppendLiterals(AnalysisState& state, const ListingStorage::LiteralText* texts,
                   const std::uint8_t* lengths, char*& text, int length, std::uint32_t bits,
                   int first_code) {
  while (bits != 0) {
    const int code = first_code + __builtin_ctz(bits);
    bits &= bits - 1;
    std::memcpy(text + length, texts[code].data(), sizeof(ListingStorage::LiteralText));
    length += lengths[code];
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
  // Each literal as listed: "  " or " -", then the display name without characters of code
  // 32 or less at either end. Every bit of a record has a slot; those beyond the last
  // condition are never set by a search and stay empty.
  const int codes = state.HalfWords * 32 + 1;
  for (int negated = 0; negated < 2; ++negated) {
    ListingStorage::LiteralText blank;
    blank.fill(' ');
    storage.literal_text[negated].assign(codes, blank);
    storage.literal_length[negated].assign(codes, 0);
    for (int code = 1; code <= state.ConditionNameLast; ++code) {
      std::string_view name = TrimmedName(state.ConditionDisplayNames[code]);
      ListingStorage::LiteralText& listed = storage.literal_text[negated][code];
      listed[1] = negated ? '-' : ' ';
      std::memcpy(listed.data() + 2, name.data(), name.size());
      storage.literal_length[negated][code] = static_cast<std::uint8_t>(2 + name.size());
    }
  }

  const ListingStorage::LiteralText* plain_texts = storage.literal_text[0].data();
  const ListingStorage::LiteralText* negated_texts = storage.literal_text[1].data();
  const std::uint8_t* plain_lengths = storage.literal_length[0].data();
  const std::uint8_t* negated_lengths = storage.literal_length[1].data();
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
      length = AppendLiterals(state, plain_texts, plain_lengths, text, length, record[word],
                              word * 32 + 1);
      length = AppendLiterals(state, negated_texts, negated_lengths, text, length,
                              record[state.HalfWords + word], word * 32 + 1);
    }
    state.Report.EndLine(static_cast<std::size_t>(length));
  }
}

}  // namespace ramivo
