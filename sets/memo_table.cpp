#include "sets/memo_table.h"

#include <stdexcept>

namespace ramivo {

namespace {
constexpr std::size_t kFirstSlots = 1 << 10;
}

MemoTable::MemoTable() : keys_(kFirstSlots, kFree), values_(kFirstSlots, 0) {}

void MemoTable::Insert(std::uint64_t key, std::uint32_t value) {
  if (key == kFree) throw std::invalid_argument("MemoTable: the key of a free slot");
  const std::size_t slot = Slot(key);
  if (keys_[slot] == kFree) {
    keys_[slot] = key;
    ++stored_;
  }
  values_[slot] = value;
  if (stored_ * 4 > keys_.size() * 3) Grow();
}

void MemoTable::Clear() {
  keys_.assign(kFirstSlots, kFree);
  values_.assign(kFirstSlots, 0);
  stored_ = 0;
}

void MemoTable::Grow() {
  std::vector<std::uint64_t> keys(2 * keys_.size(), kFree);
  std::vector<std::uint32_t> values(keys.size(), 0);
  keys.swap(keys_);
  values.swap(values_);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == kFree) continue;
    const std::size_t slot = Slot(keys[i]);
    keys_[slot] = keys[i];
    values_[slot] = values[i];
  }
}

}  // namespace ramivo
