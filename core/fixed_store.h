// FixedStore: a table of fixed capacity (a limit of the tool) whose memory is reserved when
// the state is made but written only as far as a run fills it. Its elements start
// indeterminate, so making the state touches none of its pages: a small run costs the pages
// it uses, not the whole capacity.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace ramivo {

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

 private:
  std::unique_ptr<T[]> items_;  // new T[N]: default-initialised, so not written
};

}  // namespace ramivo
