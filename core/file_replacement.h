// Replacing a file whole: the new content is written aside, in the target's folder under a
// name of its own, and renamed over the target only once every byte is written and the file
// is closed. Whatever fails, the target is the old file or the new one, never a part of one,
// and no temporary file is left, also where a signal ends the program meanwhile (the handler
// of core/interrupt_cleanup.h removes it). The rename replaces what has the target's name
// itself: a symbolic link there is replaced, not followed, and a read-only file is replaced
// when its folder may be written. A device, a FIFO or a socket of the target's name is left
// alone: it is no earlier output, and replacing it (as root, "/dev/null") would do harm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/text_file.h"

namespace ramivo {

// The new content of one file, written in parts. Every failure removes the temporary file
// and throws IoError naming the target: "create" (the temporary cannot be made, or it cannot
// take the target's name), "write" or "close". An object destroyed without a Commit removes
// its temporary file and leaves the target as it was.
class FileReplacement : public ByteSink {
 public:
  // Creates the temporary file beside `target`, with the permissions a newly created file
  // gets (0666 less the umask); the target's own permissions and owner are not copied.
  explicit FileReplacement(std::string target);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() override;

  // Appends all `size` bytes to the temporary file.
  void Write(const char* data, std::size_t size) override;
  // Closes the temporary file and renames it over the target. Nothing may follow.
  void Commit();
  // As a ByteSink: the content is complete, so closing commits it.
  void Close() override { Commit(); }
  // Gives up: the temporary file is removed, the target stays as it was.
  void Abandon() noexcept;

  // The temporary file's descriptor, open for reading and writing: for a child process that
  // writes the content itself, and for checking what it wrote. -1 after Commit or Abandon.
  int descriptor() const { return fd_; }
  const std::string& target() const { return target_; }

 private:
  [[noreturn]] void Fail(std::string_view verb, int errno_value);
  // Puts the new file in the place of an existing one by exchanging their names, then
  // unlinks the old one; false where there is none or the system cannot exchange names. A
  // rename over an existing file would do the same at once, but ext4 then writes the new
  // file's data out before it returns, and the run would wait for the disk.
  bool ExchangeWithTarget();

  std::string target_;
  std::string temporary_;  // empty once renamed or removed
  int fd_ = -1;
};

// The most bytes a file may take, and how messages name that limit ("its limit
// (--max-json-size)", "the free space of its file system").
struct ByteLimit {
  std::uint64_t bytes = UINT64_MAX;
  std::string what;
};

// A file that would pass its ByteLimit: nothing more is written, and the target stays as it
// was. The message: "PATH: not written: it would pass N bytes, WHAT".
class OutputTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The new content of one file made in many small pieces, a character at a time (a JSON
// writer's output): the pieces gather in a buffer that goes to a FileReplacement whenever it
// is full, so that a large file needs few system calls and is never held in memory whole.
// Commit writes the rest and renames; failures and an object destroyed without a Commit are
// as for FileReplacement: the target stays as it was and no temporary file is left. Content
// that would pass `limit` throws OutputTooLarge before the bytes past it are written.
class BufferedReplacement {
 public:
  explicit BufferedReplacement(std::string target, ByteLimit limit = {});
  BufferedReplacement(const BufferedReplacement&) = delete;
  BufferedReplacement& operator=(const BufferedReplacement&) = delete;

  void Put(char c) {
    if (used_ == kBufferBytes) Flush();
    buffer_[used_++] = c;
  }
  void Write(std::string_view bytes);
  // Writes what is buffered and renames the file over the target. Nothing may follow.
  void Commit();

 private:
  void Flush();
  void Send(const char* data, std::size_t size);

  // Small enough that a short file touches few fresh pages, large enough that a long one
  // needs few writes.
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 14;

  FileReplacement file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t sent_ = 0;  // bytes given to the file
  ByteLimit limit_;
};

// Replaces the file at `path` by one that holds `bytes`, as FileReplacement does.
void ReplaceFile(const std::string& path, std::string_view bytes);

// Removes the file at `path` (a symbolic link itself, not what it points to). Nothing there,
// or a folder of that name, is left as it is; a device, a FIFO or a socket is left as well
// and throws IoError, as does any other failure ("remove").
void RemoveFile(const std::string& path);

}  // namespace ramivo
