// ramivo-mef-bench: times the MEF reader (model/mef_reader.h) on generated models of growing
// size, to show how its time grows with the model.
//
//   ramivo-mef-bench [--repeat R] [--small]
//
// Two shapes, each at 10^4, 10^5 and 10^6 gates, read from memory (no file system): a chain
// of gates that each use the next one, and gates that each take an or of the next gate and
// one of a hundred basic events with values. Each time is the minimum over R reads. --small
// runs 10^3 and 10^4 gates once (a smoke test; the figures mean nothing). See
// bench/README.md.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "model/mef_reader.h"

namespace ramivo::bench {
namespace {

// Gate i uses gate i + 1; the last one a basic event.
std::string Chain(int gates) {
  std::string text = "<opsa-mef><define-fault-tree name=\"F\">\n";
  for (int i = 0; i + 1 < gates; ++i) {
    text += "<define-gate name=\"g" + std::to_string(i) + "\"><gate name=\"g" +
            std::to_string(i + 1) + "\"/></define-gate>\n";
  }
  text += "<define-gate name=\"g" + std::to_string(gates - 1) +
          "\"><basic-event name=\"e0\"/></define-gate>\n"
          "<define-basic-event name=\"e0\"/>\n</define-fault-tree></opsa-mef>\n";
  return text;
}

// Gate i is or(gate i + 1, basic event i mod 100); the basic events in model-data.
std::string Ors(int gates) {
  std::string text = "<opsa-mef><define-fault-tree name=\"F\">\n";
  for (int i = 0; i < gates; ++i) {
    const std::string next = i + 1 < gates ? "<gate name=\"g" + std::to_string(i + 1) + "\"/>"
                                           : std::string("<constant value=\"false\"/>");
    text += "<define-gate name=\"g" + std::to_string(i) + "\"><or>" + next +
            "<basic-event name=\"e" + std::to_string(i % 100) + "\"/></or></define-gate>\n";
  }
  text += "</define-fault-tree><model-data>\n";
  for (int e = 0; e < 100; ++e) {
    text += "<define-basic-event name=\"e" + std::to_string(e) +
            "\"><float value=\"0.01\"/></define-basic-event>\n";
  }
  return text + "</model-data></opsa-mef>\n";
}

int Main(int argc, char** argv) {
  int repeat = 5;
  bool small = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) {
      small = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: ramivo-mef-bench [--repeat R] [--small]\n");
      return 2;
    }
  }
  if (small) repeat = 1;
  const std::vector<int> sizes =
      small ? std::vector<int>{1000, 10000} : std::vector<int>{10000, 100000, 1000000};
  std::printf("| shape | gates | MB | ms | ns per gate |\n|---|---:|---:|---:|---:|\n");
  for (const char* shape : {"chain", "or"}) {
    for (int gates : sizes) {
      const std::string text = std::strcmp(shape, "chain") == 0 ? Chain(gates) : Ors(gates);
      bool clean = true;
      const double ms = MinMs(repeat, [&] {
        const MefRead read = ReadMef({{"bench.xml", text}});
        clean = read.findings.empty() && read.model.gates.size() == static_cast<size_t>(gates);
      });
      if (!clean) {
        std::fprintf(stderr, "ramivo-mef-bench: the %s model of %d gates was not read\n", shape,
                     gates);
        return 1;
      }
      std::printf("| %s | %d | %.1f | %.1f | %.0f |\n", shape, gates, text.size() / 1e6, ms,
                  ms * 1e6 / gates);
    }
  }
  return 0;
}

}  // namespace
}  // namespace ramivo::bench

int main(int argc, char** argv) {
  return ramivo::bench::Main(argc, argv);
}
