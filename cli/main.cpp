#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/batch_tool.h"

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) then makes a write fail with EFBIG, which is reported as
  // the I/O error it is, instead of ending the program with the signal.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return ramivo::RunBatch(args, std::cout, std::cerr);
}
