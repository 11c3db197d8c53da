#include "core/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ramivo {

namespace {

constexpr char kCtrlZ = 26;

class FileSink : public ByteSink {
 public:
  FileSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileSink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t done = ::write(fd_, data, size);
      if (done < 0) {
        if (errno == EINTR) continue;
        throw MakeIoError("write", path_, errno);
      }
      data += done;
      size -= static_cast<std::size_t>(done);
    }
  }

  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) throw MakeIoError("close", path_, errno);
  }

 private:
  int fd_;
  std::string path_;
};

class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void Write(const char* data, std::size_t size) override { text_.append(data, size); }
  void Close() override {}

 private:
  std::string& text_;
};

// Opens `path` for reading, or throws IoError; a folder opens on Linux but cannot be read
// as a file, so it fails here as EISDIR. `flags` are added to the open's.
int OpenForReading(const std::string& path, int flags = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw MakeIoError("open", path, errno);
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw MakeIoError("open", path, EISDIR);
  }
  return fd;
}

}  // namespace

IoError MakeIoError(std::string_view verb, const std::string& path, int errno_value) {
  std::string message = "Cannot ";
  message += verb;
  message += " file \"";
  message += path;
  message += "\". ";
  message += std::strerror(errno_value);
  return IoError(message);
}

TextReader::~TextReader() {
  Close();
}

void TextReader::Open(const std::string& path) {
  Close();
  path_ = path;
  const int fd = OpenForReading(path);
  fd_ = fd;
  pos_ = end_ = 0;
  ended_ = false;
}

bool TextReader::Fill() {
  if (ended_) return false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw MakeIoError("read", path_, errno);
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (got == 0) ended_ = true;
    return got > 0;
  }
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (fd_ < 0 || ended_) return false;
  if (pos_ == end_ && !Fill()) return false;
  if (buffer_[pos_] == kCtrlZ) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const char* begin = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* hit = begin;
    while (hit != stop && *hit != '\n' && *hit != '\r' && *hit != kCtrlZ) ++hit;
    line.append(begin, hit);
    pos_ = static_cast<std::size_t>(hit - buffer_.data());
    if (hit == stop) {
      if (!Fill()) return true;  // last line without a line end
      continue;
    }
    ++pos_;
    if (*hit == '\n') return true;
    if (*hit == kCtrlZ) {
      ended_ = true;
      return true;
    }
    // A CR is dropped wherever it stands; before LF it is part of the line end.
  }
}

void TextReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ended_ = true;
}

TextWriter::~TextWriter() {
  try {
    Close();
  } catch (const IoError&) {
    // A failure is reported by the Close that ends a run normally; unwinding keeps quiet.
  }
}

void TextWriter::Create(const std::string& path) {
  Attach(CreateFileSink(path));
}

void TextWriter::Attach(std::unique_ptr<ByteSink> sink) {
  Close();
  sink_ = std::move(sink);
  used_ = 0;
  sent_ = 0;
  failed_ = false;
}

void TextWriter::WriteLine(std::string_view head, std::string_view text) {
  const std::size_t size = head.size() + text.size() + 2;
  if (used_ + size > buffer_.size()) {
    Flush();
    // A line longer than the buffer goes straight through.
    if (size > buffer_.size()) {
      if (failed_) return;
      failed_ = true;  // until all three writes are done
      sink_->Write(head.data(), head.size());
      sink_->Write(text.data(), text.size());
      sink_->Write("\r\n", 2);
      failed_ = false;
      sent_ += size;
      return;
    }
  }
  char* at = buffer_.data() + used_;
  if (!head.empty()) std::memcpy(at, head.data(), head.size());
  if (!text.empty()) std::memcpy(at + head.size(), text.data(), text.size());
  at[size - 2] = '\r';
  at[size - 1] = '\n';
  used_ += size;
}

void TextWriter::Flush() {
  const std::size_t size = std::exchange(used_, 0);
  if (size == 0 || failed_) return;
  failed_ = true;  // until the write is done
  sink_->Write(buffer_.data(), size);
  failed_ = false;
  sent_ += size;
}

void TextWriter::Close() {
  if (!sink_) return;
  std::unique_ptr<ByteSink> sink = std::move(sink_);  // closed by its destructor on failure
  const std::size_t size = std::exchange(used_, 0);
  if (size > 0 && !failed_) {
    sink->Write(buffer_.data(), size);
    sent_ += size;
  }
  sink->Close();
}

std::unique_ptr<ByteSink> CreateStringSink(std::string& text) {
  return std::make_unique<StringSink>(text);
}

std::unique_ptr<ByteSink> CreateFileSink(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw MakeIoError("create", path, errno);
  return std::make_unique<FileSink>(fd, path);
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  struct statvfs space;
  if (::statvfs(folder.c_str(), &space) != 0) return std::nullopt;
  // Pseudo file systems, and some in user space, give no figures at all.
  if (space.f_blocks == 0) return std::nullopt;
  const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
  return blocks * space.f_frsize;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::unique_ptr<ByteSink> file = CreateFileSink(path);
  file->Write(bytes.data(), bytes.size());
  file->Close();
}

std::string ReadWholeFile(const std::string& path, std::size_t limit,
                          std::chrono::milliseconds wait) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none comes; a regular
  // file reads the same either way.
  const int fd = OpenForReading(path, O_NONBLOCK);
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::string text;
  if (regular && info.st_size > 0) {
    text.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit));
  }
  auto fail = [&](const IoError& error) {
    ::close(fd);
    throw error;
  };
  char buffer[1 << 16];
  while (text.size() < limit) {
    if (!regular) {
      // A stream is read only once poll says there is something: a FIFO read before its
      // writer has come gives an end of file.
      pollfd ready = {fd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) fail(MakeIoError("read", path, errno));
      if (polled == 0) {
        const long long ms = wait.count();
        fail(IoError(
            "Cannot read file \"" + path + "\". Nothing came through it within " +
            (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms")));
      }
    }
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) fail(MakeIoError("read", path, errno));
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

bool IsStream(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace ramivo
