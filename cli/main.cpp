#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/batch_tool.h"
#include "core/interrupt_cleanup.h"

// The analysis of a large model reads its tables (BDD and ZBDD nodes, unique tables, caches,
// memos) at random. On pages of 4 KiB nearly every such read misses the processor's address
// cache, which costs most under a virtual machine; the system uses pages of 2 MiB for an area
// only where asked to (transparent huge pages in "madvise" mode, Debian's default). Every
// block of 2 MiB or more made by `new` asks for them: such a block is mapped on its own
// (M_MMAP_THRESHOLD below), so the advice stays with it and goes when it is freed. Blocks
// under 1 MiB come from malloc's heap, whose first 32 MiB ask for huge pages as a whole
// (PrepareHeap). The library's deletes free() what malloc() gave. A sanitizer's runtime replaces
// these operators itself to watch every block, and keeps them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAMIVO_SANITIZED_HEAP 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(RAMIVO_SANITIZED_HEAP)
void* operator new(std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{1} << 21;
  if (size < kHugePage) {
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
  }
  // On a boundary of 2 MiB, so that every whole 2 MiB of the block can take a huge page (the
  // size a multiple of the alignment, as aligned_alloc wants; the rest is never touched).
  void* block = std::aligned_alloc(kHugePage, (size + kHugePage - 1) & ~(kHugePage - 1));
  if (block == nullptr) throw std::bad_alloc();
  // Advice only: where the system has no huge pages the block stays as it is. The advice ends
  // with the block's own pages, so that its last part takes no huge page of its own.
  ::madvise(block, size & ~std::size_t{4095}, MADV_HUGEPAGE);
  return block;
}

namespace {

// The small blocks (nodes of lists, names, the lines of FILE.json, tables under 1 MiB) come
// from malloc's heap, whose pages the system gives one by one as they are first written: on
// Baobab1 some 5,000 faults of 4 KiB, a quarter of the run's processor time under a virtual
// machine. Here the heap is made once with 32 MiB to spare, that area asks for huge pages,
// and every thread takes its blocks from it (one arena: a thread's own arena would be a
// mapping of its own without the advice). Later the heap grows by what it needs, as before,
// with small pages beyond the area, and gives its top back only when more than twice the
// area is free there, so that the advised area stays mapped.
void PrepareHeap() {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  constexpr int kArea = 32 << 20;
  constexpr int kUsualTopPad = 128 << 10;  // glibc's own
  // Under a limit on the address space or the data (ulimit -v, -d), the area would take its
  // 32 MiB of the limit from the run's own blocks: there the heap stays as glibc makes it.
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return;
  }
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TRIM_THRESHOLD, 2 * kArea);
  mallopt(M_TOP_PAD, kArea);
  // A block larger than what is left at the heap's top grows it by the block and the spare
  // part together; freed, it goes back to the top.
  void* block = std::malloc(512 << 10);
  mallopt(M_TOP_PAD, kUsualTopPad);
  if (block == nullptr) return;
  const std::uintptr_t start =
      (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~std::uintptr_t{4095};
  // Advice only: where the system has no huge pages the heap stays as it is. Where the heap
  // could not grow by brk (malloc then maps its blocks elsewhere), nothing is advised.
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace
#endif

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) then makes a write fail with EFBIG, which is reported as
  // the I/O error it is, instead of ending the program with the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  // SIGTERM, SIGINT and SIGHUP (timeout, kill, Ctrl-C, a closed terminal) still end the
  // program by that signal, but first remove the files being written aside and kill the
  // programs drawing pictures, which would otherwise be left behind.
  ramivo::InstallInterruptCleanup();
  // Blocks of 1 MiB and more are mapped on their own and given back when freed. glibc would
  // otherwise raise this threshold after each such block freed, and the large arrays of a
  // big model, made and dropped in turn, would then stay in the heap (CEA9601 without a
  // limit order: a peak of 363 MiB instead of 274 MiB).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(RAMIVO_SANITIZED_HEAP)
  PrepareHeap();
#endif
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return ramivo::RunBatch(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  } catch (const std::bad_alloc&) {
    // Memory refused (none left, or a limit on the address space): a failure of the
    // environment like an I/O error, reported as one instead of ending in an abort. The files
    // being written aside are gone with the unwinding; the older ones stay.
    std::cout.flush();
    std::cerr << "ramivo-cli: out of memory\n";
    return 2;
  }
}
