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
  // The working storage of a run (walk tables, reduction keys) comes from the heap and stays
  // there when freed, for the next file: mapping each large block on its own, and unmapping
  // it again (which flushes the TLB of the other thread's core), costs a short run more than
  // the block's own use.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  return ramivo::RunBatch(args, std::cout, std::cerr);
}
