// FixedStore: a table of fixed capacity (a limit of the tool) whose memory is reserved when
// the state is made but written only as far as a run fills it. Its elements start
// indeterminate, so making the state touches none of its pages: a small run costs the pages
// it uses, not the whole capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace ramivo {

// Asks the system to make the pages of [start, start + bytes) present and writable.
void PreparePages(void* start, std::size_t bytes);

template <typename T, std::size_t N>
class FixedStore {
  static_assert(std::is_trivial_v<T>, "elements are left unwritten until used");

 public:
  FixedStore() : items_(new T[N]) {}

  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T* data() { return items_.get(); }
  const T* data() const { return items_.get(); }
  T* begin() { return items_.get(); }
  const T* begin() const { return items_.get(); }
  T* end() { return items_.get() + N; }
  const T* end() const { return items_.get() + N; }
  static constexpr std::size_t size() { return N; }

  // Makes the memory of at least the first `count` elements present, a stretch at a time, in
  // one request to the system instead of one page fault per page: on a virtual machine a
  // fault costs several times the zeroing of its page. Only an optimisation; the elements
  // stay unwritten.
  void Prepare(std::size_t count) {
    if (count <= prepared_) return;
    constexpr std::size_t kStretch = (std::size_t{64} << 10) / sizeof(T);
    const std::size_t end = std::min(N, (count + kStretch - 1) / kStretch * kStretch);
    PreparePages(items_.get() + prepared_, (end - prepared_) * sizeof(T));
    prepared_ = end;
  }

 private:
  std::unique_ptr<T[]> items_;  // new T[N]: default-initialised, so not written
  std::size_t prepared_ = 0;    // elements whose memory Prepare has made present
};

}  // namespace ramivo
