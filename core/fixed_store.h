// FixedStore: a table of fixed capacity (a limit of the tool) held inside the object that
// owns it, written only as far as a run fills it. Its elements start indeterminate, so
// making the owner writes none of them.
//
// AllocateLargeObject: memory for an object that holds such tables (the analysis state), on
// huge pages where the system gives them, and present from the start.
//
// RunMemory: where a run's working storage lives; its large tables also on huge pages.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <optional>
#include <type_traits>

namespace ramivo {

// Asks the system to make the pages of [start, start + bytes) present and writable.
void PreparePages(void* start, std::size_t bytes);

// Memory for a large object, aligned to and rounded up to 2 MiB and marked for huge pages;
// the first huge page, or else the first `present` bytes, present; throws std::bad_alloc.
// On a virtual machine the first write to each fresh 4 KiB page costs microseconds, so a
// run that writes 1 MiB of its tables spends more on that than on the writing. A huge page
// costs about as much as twenty small ones (measured here: 5 to 12 microseconds for a small
// page, 80 to 200 for a huge one).
void* AllocateLargeObject(std::size_t bytes, std::size_t present);
void FreeLargeObject(void* memory, std::size_t bytes);

template <typename T, std::size_t N>
class FixedStore {
  static_assert(std::is_trivial_v<T>, "elements are left unwritten until used");

 public:
  FixedStore() {}  // leaves the elements unwritten
  FixedStore(const FixedStore&) = delete;
  FixedStore& operator=(const FixedStore&) = delete;

  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T* data() { return items_; }
  const T* data() const { return items_; }
  T* begin() { return items_; }
  const T* begin() const { return items_; }
  T* end() { return items_ + N; }
  const T* end() const { return items_ + N; }
  static constexpr std::size_t size() { return N; }

 private:
  T items_[N];  // default-initialised: not written
};

// The memory of one run's working storage (the components' tables sized to the run). Blocks
// of 8 KiB or more are given out in order from one region on huge pages, made when the first
// of them is asked for and released whole with the run; smaller blocks come from the heap,
// so that a small run touches no huge page. A run that fills the region gets the rest from
// the heap too.
class RunMemory : public std::pmr::memory_resource {
 public:
  RunMemory() = default;
  RunMemory(const RunMemory&) = delete;
  RunMemory& operator=(const RunMemory&) = delete;
  ~RunMemory() override;

 private:
  static constexpr std::size_t kFromRegion = std::size_t{8} << 10;
  static constexpr std::size_t kRegionBytes = std::size_t{4} << 20;

  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  void* region_ = nullptr;
  std::optional<std::pmr::monotonic_buffer_resource> in_order_;  // over the region
};

}  // namespace ramivo
