// Text files with I/O checking: the description is read line by line, the report written
// line by line with CR LF. Every failure of the environment throws IoError, whose message
// names the file and the system's reason.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/fixed_store.h"

namespace ramivo {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `Cannot <verb> file "<path>". <reason of errno_value>`
IoError MakeIoError(std::string_view verb, const std::string& path, int errno_value);

// Reads a description: a line ends at LF; every CR is dropped (so CR LF and LF end a line
// and a lone CR ends nothing); a last line without LF is read; lines have no length limit
// and bytes pass unchanged. Ctrl-Z (26) ends the input: at the start of a line at once, inside
// a line after the text before it has been returned as the last line.
class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  void Open(const std::string& path);
  // Fills `line` with the next line; false at the end of the input.
  bool ReadLine(std::string& line);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  bool Fill();

  static constexpr std::size_t kBufferBytes = 1 << 16;

  int fd_ = -1;
  std::string path_;
  FixedStore<char, kBufferBytes> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// Destination of the report's bytes; the real one is a file, tests may put in another.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes or throws IoError.
  virtual void Write(const char* data, std::size_t size) = 0;
  // Releases the destination; throws IoError when that fails.
  virtual void Close() = 0;
};

// Writes report lines, each ended by CR LF, through a buffer. Close (and the destructor,
// which swallows errors) writes what is buffered, so the lines written before a failure stay.
// A failed write is thrown by the call that made it; nothing is written after it.
//
// The buffer is written by the thread that fills it, and it is small enough to stay in that
// core's cache: the system's copy then reads bytes just written. (Handing full buffers to a
// second thread was measured slower: every line of the buffer moves between the cores twice.)
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  // Creates or empties the file.
  void Create(const std::string& path);
  // Writes to a sink of the caller's (tests, in-memory reports).
  void Attach(std::unique_ptr<ByteSink> sink);
  void WriteLine(std::string_view text) { WriteLine(std::string_view(), text); }
  // One line made of `head` followed by `text`, without joining them first.
  void WriteLine(std::string_view head, std::string_view text);
  // A line made in place: BeginLine gives room for `room` bytes in the buffer, the caller
  // writes the line's text there (and may write beyond it, within the room), and EndLine
  // ends the line after its first `length` bytes. This spares the copy of a line assembled
  // elsewhere, which matters for reports of hundreds of thousands of short lines. Nothing
  // else may be written between the two calls; `room` is at most kLineRoom.
  char* BeginLine(std::size_t room) {
    if (used_ + room + 2 > buffer_.size()) Flush();
    return buffer_.data() + used_;
  }
  void EndLine(std::size_t length) {
    char* end = buffer_.data() + used_ + length;
    end[0] = '\r';
    end[1] = '\n';
    used_ += length + 2;
  }
  static constexpr std::size_t kLineRoom = std::size_t{1} << 15;

  void Close();
  bool IsOpen() const { return sink_ != nullptr; }

  // The bytes of the lines written since Create or Attach: those handed to the sink and
  // those still in the buffer.
  std::uint64_t LineBytes() const { return sent_ + used_; }
  // Of these, the ones handed to the sink.
  std::uint64_t SentBytes() const { return sent_; }

 private:
  // Writes the buffer and empties it; after a failed write it only empties it.
  void Flush();

  // Few system calls for a large report, and within a core's cache.
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 17;
  static_assert(kLineRoom + 2 <= kBufferBytes);

  std::unique_ptr<ByteSink> sink_;
  // Written only as far as the report fills it.
  FixedStore<char, kBufferBytes> buffer_;
  std::size_t used_ = 0;
  std::uint64_t sent_ = 0;
  bool failed_ = false;  // a write failed: the rest of the report is dropped
};

// The file's own sink: POSIX write() with retries on EINTR and partial writes.
std::unique_ptr<ByteSink> CreateFileSink(const std::string& path);
// A sink that appends to `text`, which must outlive it: a report kept in memory.
std::unique_ptr<ByteSink> CreateStringSink(std::string& text);
// Creates or empties the file at `path` and writes `bytes` into it as they are.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// How long a stream read whole may stay silent: a FIFO whose writer never comes, or stops
// without closing it, ends in an IoError instead of a wait without end.
inline constexpr std::chrono::milliseconds kStreamWait{10'000};

// The bytes of the file at `path`, at most `limit` of them; a folder, a file that cannot be
// opened and a failed read throw IoError. A stream (a pipe, a FIFO, a terminal) is opened
// without waiting for its writer and read as its bytes come, up to its end: when none come
// for `wait`, IoError.
std::string ReadWholeFile(const std::string& path, std::size_t limit = SIZE_MAX,
                          std::chrono::milliseconds wait = kStreamWait);

// Whether `path` names a file that is neither a regular file nor a folder (a pipe, a FIFO, a
// device, a socket): its bytes can be read only once. False when it cannot be looked at.
bool IsStream(const std::string& path);
// The bytes that a file at `path` may still take on its file system (the blocks free for
// this user, root's reserve included for root); nothing when the folder cannot be asked or
// its file system gives no figures.
std::optional<std::uint64_t> FreeSpaceFor(const std::string& path);

}  // namespace ramivo
