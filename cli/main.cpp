#include <malloc.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/batch_tool.h"

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) then makes a write fail with EFBIG, which is reported as
  // the I/O error it is, instead of ending the program with the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  // Blocks of 1 MiB and more are mapped on their own and given back when freed. glibc would
  // otherwise raise this threshold after each such block freed, and the large arrays of a
  // big model, made and dropped in turn, would then stay in the heap (CEA9601 without a
  // limit order: a peak of 363 MiB instead of 274 MiB).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  return ramivo::RunBatch(args, std::cout, std::cerr);
}
