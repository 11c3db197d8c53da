#include "core/fixed_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace ramivo {

void PreparePages(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + bytes;
  // A system without MADV_POPULATE_WRITE refuses it; the pages then come by faults as before.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)bytes;
#endif
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedBytes(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateLargeObject(std::size_t bytes, std::size_t present) {
  const std::size_t mapped = MappedBytes(bytes);
  // Mapped with a huge page of slack, then trimmed to a start on a huge page boundary.
  void* reserved = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) throw std::bad_alloc();
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(reserved);
  const std::uintptr_t start = (at + kHugePage - 1) & ~(kHugePage - 1);
  if (start > at) ::munmap(reserved, start - at);
  const std::uintptr_t end = start + mapped;
  const std::uintptr_t reserved_end = at + mapped + kHugePage;
  if (reserved_end > end) ::munmap(reinterpret_cast<void*>(end), reserved_end - end);
  void* memory = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
  // Refused where huge pages are off; the pages then come one by one.
  ::madvise(memory, mapped, MADV_HUGEPAGE);
#endif
  // The first write to the start brings its huge page (a request to make pages present
  // brings small ones); where there is none, the first bytes are made present in one
  // request.
  *static_cast<volatile char*>(memory) = 0;
  if (present > 0) PreparePages(memory, std::min({present, bytes, kHugePage}));
  return memory;
}

void FreeLargeObject(void* memory, std::size_t bytes) {
  if (memory != nullptr) ::munmap(memory, MappedBytes(bytes));
}

RunMemory::~RunMemory() {
  if (in_order_) in_order_->release();
  FreeLargeObject(region_, kRegionBytes);
}

void* RunMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes < kFromRegion) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  if (!in_order_) {
    region_ = AllocateLargeObject(kRegionBytes, 0);
    in_order_.emplace(region_, kRegionBytes, std::pmr::new_delete_resource());
  }
  return in_order_->allocate(bytes, alignment);
}

void RunMemory::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
  // A block is given back with the size it was asked for, so it goes back where it came
  // from; the blocks given out in order are released only with the whole region.
  if (bytes < kFromRegion) std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
}

}  // namespace ramivo
