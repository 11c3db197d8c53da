#include "search/trace_size.h"

#include <limits>

#include "search/definition_row.h"

namespace ramivo {

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
  return a > kMost - b ? kMost : a + b;
}

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? kMost : product;
}

int DecimalDigits(std::uint64_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// " ****trasa ", the number's digits, CR LF.
constexpr std::uint64_t kNumberLineBytes = 11 + 2;

}  // namespace

std::uint64_t TraceBound::Bytes() const {
  // The digits of the numbers 1..paths, a decade at a time.
  std::uint64_t digits = 0;
  std::uint64_t first = 1;  // 10^(d - 1)
  for (int d = 1; first <= paths; ++d) {
    const std::uint64_t last = first > kMost / 10 ? kMost : first * 10 - 1;
    const std::uint64_t count = (paths < last ? paths : last) - first + 1;
    digits = Add(digits, Multiply(count, static_cast<std::uint64_t>(d)));
    if (last == kMost) break;
    first = last + 1;
  }
  return Add(Add(Multiply(paths, kNumberLineBytes), digits), path_line_bytes);
}

TraceBound BoundTrace(const AnalysisState& state, std::span<const int> post_order,
                      TraceSizeStorage& storage) {
  const int sought = state.SearchYes ? kAno : kNe;
  storage.paths.assign(state.NodeNameLast + 1, 0);
  storage.bytes.assign(state.NodeNameLast + 1, 0);
  // A path's line holds one entry per node on it, " code" or " -code", and ends in CR LF;
  // the CR LF is counted where the path reaches the sought end.
  for (int node : post_order) {
    const DefinitionRow& row = RowOf(state, node);
    const std::uint64_t code_bytes = 1 + DecimalDigits(static_cast<std::uint64_t>(node));
    std::uint64_t paths = 0;
    std::uint64_t bytes = 0;
    for (int yes = 0; yes < 2; ++yes) {
      const int next = yes ? row.yes_output : row.no_output;
      std::uint64_t next_paths = 0;
      std::uint64_t next_bytes = 0;
      if (next >= kFirstUserNode) {
        next_paths = storage.paths[next];
        next_bytes = storage.bytes[next];
      } else if (next == sought) {
        next_paths = 1;
        next_bytes = 2;
      }
      const std::uint64_t entry_bytes = code_bytes + (yes ? 0 : 1);
      paths = Add(paths, next_paths);
      bytes = Add(bytes, Add(next_bytes, Multiply(next_paths, entry_bytes)));
    }
    storage.paths[node] = paths;
    storage.bytes[node] = bytes;
  }
  return {.paths = storage.paths[state.StartNode],
          .path_line_bytes = storage.bytes[state.StartNode]};
}

}  // namespace ramivo
