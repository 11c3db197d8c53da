// A hash index beside a table of names: from a key (eight bytes) to its code in the table.
// It gives the same codes as a scan in code order, since every key is entered at most once.
// The name tables of AnalysisState each keep one.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace ramivo {

using Name = std::array<char, 8>;

class NameIndex {
 public:
  static constexpr int kSlots = 16384;  // a power of two above the 4011 codes of a table

  void Clear() { slots_.fill(0); }

  // The code of `key` in `names`, or -1; then the key's free slot is kept for Enter.
  template <std::size_t N>
  int Find(const std::array<Name, N>& names, const Name& key) {
    const std::uint64_t key_bytes = Bytes(key);
    for (free_slot_ = Slot(key_bytes); slots_[free_slot_] != 0;
         free_slot_ = (free_slot_ + 1) & (kSlots - 1)) {
      const int code = slots_[free_slot_] - 1;
      if (Bytes(names[code]) == key_bytes) return code;
    }
    return -1;
  }

  // Enters `key` under `code` in `names`, at the slot left by a Find of that key that gave -1.
  template <std::size_t N>
  void Enter(std::array<Name, N>& names, int code, const Name& key) {
    names[code] = key;
    slots_[free_slot_] = static_cast<std::int16_t>(code + 1);
  }

 private:
  static std::uint64_t Bytes(const Name& name) {
    std::uint64_t bytes;
    std::memcpy(&bytes, name.data(), sizeof bytes);
    return bytes;
  }
  static unsigned Slot(std::uint64_t key_bytes) {
    return static_cast<unsigned>((key_bytes * 0x9E3779B97F4A7C15ull) >> 50) & (kSlots - 1);
  }

  std::array<std::int16_t, kSlots> slots_{};  // code + 1; 0 for an empty slot
  unsigned free_slot_ = 0;
};

}  // namespace ramivo
