// FixedStore: a table of fixed capacity (a limit of the tool) held inside the object that
// owns it, written only as far as a run fills it. Its elements start indeterminate, so
// making the owner touches none of its pages: a small run costs the pages it uses, not the
// whole capacity.
//
// LargeObjectMemory: memory for an object that holds such tables (the analysis state), on
// huge pages where the system gives them.
//
// PreparedVector: a vector for working storage sized to a run, whose memory is made present
// in one request when it is allocated.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace ramivo {

// Asks the system to make the pages of [start, start + bytes) present and writable.
void PreparePages(void* start, std::size_t bytes);

// Memory for a large object, aligned to and rounded up to 2 MiB and marked for huge pages,
// its first pages present; throws std::bad_alloc. On a virtual machine the first write to
// each fresh 4 KiB page costs microseconds, so a run that writes 1 MiB of its tables spends
// more on that than on the writing; one huge page costs about as much as ten small ones.
void* AllocateLargeObject(std::size_t bytes);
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

  // Makes the memory of at least the first `count` elements present, a stretch at a time, in
  // one request to the system instead of one page fault per page: on a virtual machine a
  // fault costs several times the zeroing of its page. Only an optimisation; the elements
  // stay unwritten.
  void Prepare(std::size_t count) {
    if (count <= prepared_) return;
    constexpr std::size_t kStretch = (std::size_t{64} << 10) / sizeof(T);
    const std::size_t end = std::min(N, (count + kStretch - 1) / kStretch * kStretch);
    PreparePages(items_ + prepared_, (end - prepared_) * sizeof(T));
    prepared_ = end;
  }

 private:
  std::size_t prepared_ = 0;  // elements whose memory Prepare has made present
  T items_[N];                // default-initialised: not written
};

// Allocates like std::allocator, and makes a block of more than a page present at once: a
// component's storage is written soon after it is sized, and on a virtual machine a page
// fault costs several times the zeroing of its page.
template <typename T>
struct PreparedAllocator {
  using value_type = T;
  PreparedAllocator() = default;
  template <typename U>
  PreparedAllocator(const PreparedAllocator<U>&) {}

  T* allocate(std::size_t count) {
    T* items = std::allocator<T>().allocate(count);
    if (count * sizeof(T) > kPreparedFrom) PreparePages(items, count * sizeof(T));
    return items;
  }
  void deallocate(T* items, std::size_t count) { std::allocator<T>().deallocate(items, count); }
  template <typename U>
  bool operator==(const PreparedAllocator<U>&) const {
    return true;
  }

  static constexpr std::size_t kPreparedFrom = 4096;
};

template <typename T>
using PreparedVector = std::vector<T, PreparedAllocator<T>>;

}  // namespace ramivo
