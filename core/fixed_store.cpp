#include "core/fixed_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

}  // namespace ramivo
