// The file a fuzz target hands each input to the run through: one path in a private folder,
// on tmpfs where there is one, made at the first call; the folder goes at exit
// (LLVMFuzzerInitialize calls InputPath and then registers RemoveInputFolder).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ramivo::fuzz {

inline const std::string& InputPath() {
  static const std::string path = [] {
    std::string base = std::filesystem::exists("/dev/shm")
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string folder = base + "/ramivo-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return folder + "/net.txt";
  }();
  return path;
}

inline void RemoveInputFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(InputPath()).parent_path(), ignored);
}

inline void WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(InputPath().c_str());
    std::abort();
  }
}

}  // namespace ramivo::fuzz
