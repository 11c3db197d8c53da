#include "search/path_enumeration.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "search/definition_row.h"

namespace ramivo {

namespace {

int SoughtTerminal(const AnalysisState& state) {
  return state.SearchYes ? kAno : kNe;
}

// The texts of `node`'s two entries in a path line: a blank, a minus sign for the no-branch,
// the code in decimal (at most four digits, so the entry fits in eight bytes).
static_assert(kNodeCodeLast < 10000);
void NoteEntryTexts(PathWalkStorage& storage, int node) {
  for (int yes = 0; yes < 2; ++yes) {
    Name& text = storage.entry_text[node][yes];
    text.fill(' ');
    const char* end =
        std::to_chars(text.data() + 1, text.data() + text.size(), yes ? node : -node).ptr;
    storage.entry_length[node][yes] = static_cast<std::uint8_t>(end - text.data());
  }
}

// leads_to_end[c]: some path from node c ends in the sought terminal. The post-order puts
// every node after its successors, so one pass settles all reachable nodes.
void MarkNodesLeadingToEnd(const AnalysisState& state, std::span<const int> post_order,
                           PathWalkStorage& storage) {
  const int sought = SoughtTerminal(state);
  const std::size_t codes = state.NodeNameLast + 1;
  storage.leads_to_end.assign(codes, false);
  storage.next.resize(codes);
  storage.entry_text.resize(codes);
  storage.entry_length.resize(codes);
  for (int node : post_order) {
    const DefinitionRow& row = RowOf(state, node);
    auto leads = [&](int next) {
      return next == sought || (next >= kFirstUserNode && storage.leads_to_end[next]);
    };
    storage.leads_to_end[node] = leads(row.no_output) || leads(row.yes_output);
  }
  // Where the walk goes from each reachable node: into a node only when the sought end can
  // be reached from it; a branch to anything else than the sought terminal ends there.
  for (int node : post_order) {
    const DefinitionRow& row = RowOf(state, node);
    auto next = [&](int output) {
      if (output >= kFirstUserNode) return storage.leads_to_end[output] ? output : kNic;
      return output == sought ? sought : kNic;
    };
    storage.next[node] = {next(row.no_output), next(row.yes_output)};
    NoteEntryTexts(storage, node);
  }
}

// Room for the longest path, which holds every reachable node at most once (no cycle).
// The path line is made in place in the report, so it must fit in a line's room there.
static_assert(sizeof(Name) * (kPathStackSlots + 1) + 16 <= TextWriter::kLineRoom);
void SizePathLine(PathWalkStorage& storage, std::size_t reachable) {
  const std::size_t slots = reachable + 1;
  // Eight bytes are copied for every entry, so the text has room beyond its longest line.
  storage.line_text.resize(sizeof(Name) * slots + 16);
  storage.line_entry.resize(slots);
  storage.line_end.resize(slots);
  storage.line_word.resize(slots);
  storage.line_bit.resize(slots);
  storage.line_positive.resize(slots);
  storage.line_negative.resize(slots);
  storage.line_slots = 0;  // the notes belong to the paths of one walk only
}

// What the walk does with the trace of each path to the sought end: writes it to the report,
// or only counts its bytes, stopping once they pass `budget`.
struct WriteTrace {
  static constexpr bool kWrites = true;
};
struct CountTrace {
  static constexpr bool kWrites = false;
  std::uint64_t budget = 0;
  std::uint64_t bytes = 0;
};

// The text of the number line that comes before the path.
constexpr std::string_view kNumberHead = " ****trasa ";

// RecordPath, for either kind of trace. The counting one makes the same decisions (the
// number, the record, the contradiction, the full store) and skips only the text.
template <class Trace>
void Record(AnalysisState& state, PathWalkStorage& storage, Trace& trace) {
  const int number = state.ProductWords / state.RecordWords + 1;
  if constexpr (Trace::kWrites) {
    // The number line, made in place in the report like the path line.
    char* number_line = state.Report.BeginLine(32);
    std::memcpy(number_line, kNumberHead.data(), kNumberHead.size());
    const char* number_end =
        std::to_chars(number_line + kNumberHead.size(), number_line + 32, number).ptr;
    state.Report.EndLine(static_cast<std::size_t>(number_end - number_line));
  } else {
    char digits[16];
    const char* digits_end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    trace.bytes += kNumberHead.size() + static_cast<std::size_t>(digits_end - digits) + 2;
  }

  // The path line: one blank and the entry for every slot. Consecutive paths share their
  // beginning, so the text of the slots that did not change since the last path is kept in
  // `line_text` and copied at once; the entries of the other slots are written to both.
  char* text = storage.line_text.data();
  char* line = nullptr;
  if constexpr (Trace::kWrites) line = state.Report.BeginLine(storage.line_text.size());
  const int reusable = std::min(state.PathLength, storage.line_slots);
  int slot = 1;
  while (slot <= reusable && storage.line_entry[slot] == state.PathStack[slot]) ++slot;
  int length = slot > 1 ? storage.line_end[slot - 1] : 0;
  if constexpr (Trace::kWrites) std::memcpy(line, text, static_cast<std::size_t>(length));
  for (; slot <= state.PathLength; ++slot) {
    const int entry = state.PathStack[slot];
    const int node = entry < 0 ? -entry : entry;
    if constexpr (Trace::kWrites) {
      // Fixed eight-byte copies: both buffers have room beyond the line's longest text.
      const char* entry_text = storage.entry_text[node][entry > 0].data();
      std::memcpy(text + length, entry_text, sizeof(Name));
      std::memcpy(line + length, entry_text, sizeof(Name));
    }
    length += storage.entry_length[node][entry > 0];
    storage.line_entry[slot] = entry;
    storage.line_end[slot] = length;
    const int bit = RowOf(state, node).condition - 1;
    storage.line_word[slot] = (entry < 0 ? state.HalfWords : 0) + bit / 32;
    storage.line_bit[slot] = std::uint32_t{1} << (bit % 32);
    const std::uint32_t positive = slot > 1 ? storage.line_positive[slot - 1] : 0;
    const std::uint32_t negative = slot > 1 ? storage.line_negative[slot - 1] : 0;
    storage.line_positive[slot] = entry > 0 ? positive | storage.line_bit[slot] : positive;
    storage.line_negative[slot] = entry < 0 ? negative | storage.line_bit[slot] : negative;
  }
  storage.line_slots = state.PathLength;
  if constexpr (Trace::kWrites) {
    state.Report.EndLine(static_cast<std::size_t>(length));
  } else {
    trace.bytes += static_cast<std::size_t>(length) + 2;
  }

  if (state.ProductWords + state.RecordWords > kProductStoreWords) {
    state.FormalError = FormalCode::kStoreFull;
    return;
  }
  // The literals of the slots, as noted beside the path line.
  std::uint32_t* positive = state.Products.data() + state.ProductWords;
  std::uint32_t* negative = positive + state.HalfWords;
  const int path_length = state.PathLength;
  if (state.HalfWords == 1) {
    positive[0] = path_length > 0 ? storage.line_positive[path_length] : 0;
    negative[0] = path_length > 0 ? storage.line_negative[path_length] : 0;
  } else {
    std::fill(positive, positive + state.RecordWords, 0u);
    for (int slot = 1; slot <= path_length; ++slot) {
      positive[storage.line_word[slot]] |= storage.line_bit[slot];
    }
  }
  for (int word = 0; word < state.HalfWords; ++word) {
    if ((positive[word] & negative[word]) != 0) return;  // contradictory: dropped
  }
  state.ProductWords += state.RecordWords;
}

// Sets up the record layout and the walk's tables; false when the walk must not start.
bool PrepareWalk(AnalysisState& state, std::span<const int> post_order, PathWalkStorage& storage) {
  state.HalfWords = (state.ConditionNameLast - 1) / 32 + 1;
  state.RecordWords = 2 * state.HalfWords;
  state.ProductWords = 0;
  MarkNodesLeadingToEnd(state, post_order, storage);
  SizePathLine(storage, post_order.size());
  if (state.FormalError != FormalCode::kNone) {
    state.PathLength = 0;
    return false;
  }
  return true;
}

// PathStack[1..PathLength] is the current path: -c leaves node c by its no-branch, +c by
// its yes-branch. A branch into a node that cannot reach the sought end is treated like a
// dead end: walking it would trace and store nothing.
// The walk keeps the path's length and its top entry in registers, and hands them to the
// state when a path is recorded: written back and read again at every step, they would
// lengthen each step's chain of dependent loads.
template <class Trace>
void Walk(AnalysisState& state, PathWalkStorage& storage, Trace& trace) {
  const int sought = SoughtTerminal(state);
  int* const stack = state.PathStack.data();
  const std::array<int, 2>* const next_of = storage.next.data();
  int length = 1;
  int top = -state.StartNode;
  stack[1] = top;
  for (;;) {
    const int node = top < 0 ? -top : top;
    const int next = next_of[node][top > 0];
    if (next >= kFirstUserNode) {
      top = -next;
      stack[++length] = top;
      continue;
    }
    if (next == sought) {
      state.PathLength = length;
      Record(state, storage, trace);
      if (state.FormalError != FormalCode::kNone) break;
      if constexpr (!Trace::kWrites) {
        if (trace.bytes > trace.budget) break;
      }
    }
    if (top < 0) {
      top = node;
      stack[length] = top;
      continue;
    }
    // Both branches of the top node are done, and so are those of every positive entry
    // below it; the first negative entry goes on with its yes-branch.
    while (length > 0 && stack[length] > 0) --length;
    if (length == 0) break;
    top = -stack[length];
    stack[length] = top;
  }
  state.PathLength = 0;
}

}  // namespace

void EnumeratePaths(AnalysisState& state, std::span<const int> post_order,
                    PathWalkStorage& storage) {
  if (!PrepareWalk(state, post_order, storage)) return;
  WriteTrace trace;
  Walk(state, storage, trace);
}

std::optional<std::uint64_t> MeasureTrace(AnalysisState& state, std::span<const int> post_order,
                                          PathWalkStorage& storage, std::uint64_t budget) {
  if (!PrepareWalk(state, post_order, storage)) return 0;
  CountTrace trace{.budget = budget};
  Walk(state, storage, trace);
  // As before the walk: the store's words are scratch until the real walk fills them.
  state.ProductWords = 0;
  state.FormalError = FormalCode::kNone;
  if (trace.bytes > budget) return std::nullopt;
  return trace.bytes;
}

void RecordPath(AnalysisState& state, PathWalkStorage& storage) {
  WriteTrace trace;
  Record(state, storage, trace);
}

}  // namespace ramivo
