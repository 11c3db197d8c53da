// MemoTable: the memo of a recursion over diagram nodes, from a 64-bit key (two 32-bit
// references packed) to a 32-bit result. Open addressing with linear probing in two flat
// arrays that double when three quarters full: a lookup touches one or two cache lines,
// an entry costs 12 bytes over the slots, and the whole table goes back in one piece.
// MixBits is its hash, for other flat tables of packed keys too. PairCache: a lossy cache
// from a pair of references to a result, one entry per slot, for operations whose results
// can be made again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ramivo {

// A 64-bit key's bits mixed, so that the low bits of the result pick a slot of a table of a
// power of two slots evenly (the finalizer of MurmurHash3).
inline std::size_t MixBits(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<std::size_t>(key);
}

class MemoTable {
 public:
  // The one key the table cannot hold: it marks a free slot.
  static constexpr std::uint64_t kFree = ~std::uint64_t{0};

  MemoTable();

  // The result stored under `key`, if any.
  bool Find(std::uint64_t key, std::uint32_t& value) const {
    const std::size_t slot = Slot(key);
    if (keys_[slot] == kFree) return false;
    value = values_[slot];
    return true;
  }

  // Stores `value` under `key`, replacing an earlier one. Throws std::invalid_argument for
  // kFree.
  void Insert(std::uint64_t key, std::uint32_t value);

  std::size_t size() const { return stored_; }

  // Forgets every key and goes back to the first, small table.
  void Clear();

 private:
  // The slot that holds `key`, or the free slot where it would go.
  std::size_t Slot(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = MixBits(key) & mask;
    while (keys_[slot] != kFree && keys_[slot] != key) slot = (slot + 1) & mask;
    return slot;
  }

  void Grow();

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t stored_ = 0;
};

// A direct-mapped cache of an operation's results by its two arguments (non-negative): a
// pair whose slot a later pair took is not found, and its result is made again. It never
// grows by itself, so that an operation over millions of pairs costs a fixed block of
// memory and no page faults. The slots are a power of two.
class PairCache {
 public:
  explicit PairCache(std::size_t slots) : entries_(slots) {}

  bool Find(int a, int b, int& result) const {
    const Entry& entry = entries_[Slot(a, b)];
    if (entry.a != a || entry.b != b) return false;
    result = entry.result;
    return true;
  }
  void Insert(int a, int b, int result) { entries_[Slot(a, b)] = Entry{a, b, result}; }

  // Empties the cache and gives it `slots` slots.
  void Reset(std::size_t slots) { entries_.assign(slots, Entry{}); }
  // Gives the cache `slots` slots and keeps what it holds, but for pairs that now share a
  // slot (the later entry stays).
  void Resize(std::size_t slots) {
    std::vector<Entry> held(slots);
    held.swap(entries_);
    for (const Entry& entry : held) {
      if (entry.a >= 0) entries_[Slot(entry.a, entry.b)] = entry;
    }
  }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::int32_t a = -1, b = -1, result = -1;
  };
  std::size_t Slot(int a, int b) const {
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 |
                              static_cast<std::uint32_t>(b);
    return MixBits(key) & (entries_.size() - 1);
  }
  std::vector<Entry> entries_;
};

}  // namespace ramivo
