#include "core/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <utility>

#include "core/interrupt_cleanup.h"

namespace ramivo {

namespace {

// Enough of the target's name to tell whose temporary file it is, short enough that the
// whole name stays within the system's limit of 255 bytes.
constexpr std::size_t kNameBytesKept = 200;
constexpr int kNameAttempts = 100;

// Seeds the letters of the temporary names. O_EXCL alone keeps a name made in advance (or a
// link) from being used; random letters keep such names from stopping the writing.
std::uint64_t NameSeed() {
  try {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
    // No source of randomness: the clock and the process differ from run to run too.
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<std::uint64_t>(::getpid());
  }
}

// The temporary's name: hidden, after the target, with random letters at the end:
// "folder/.name.json.k3Xq9aZw" for "folder/name.json".
std::string TemporaryName(const std::string& target, std::mt19937_64& random) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = target.substr(0, base) + ".";
  name += std::string_view(target).substr(base, kNameBytesKept);
  name += '.';
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  for (int i = 0; i < 8; ++i) name += kLetters[letter(random)];
  return name;
}

// A device, a FIFO or a socket at the target's name is not an earlier output: it is not
// replaced (as root, "/dev/null" would lose its node) nor removed.
bool IsSpecial(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  return !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode);
}

IoError SpecialFileError(std::string_view verb, const std::string& path) {
  return IoError("Cannot " + std::string(verb) + " file \"" + path +
                 "\". It is a device, a FIFO or a socket, not a file ramivo writes.");
}

}  // namespace

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
  if (IsSpecial(target_)) throw SpecialFileError("create", target_);
  std::mt19937_64 random(NameSeed());
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(target_, random);
    // Listed as it is made, so that a signal that ends the program removes it.
    CleanupSection section;
    // O_EXCL: a new file or nothing, never one that was there, nor one a link points to.
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(name);
      section.AddTemporary(temporary_.c_str());
      return;
    }
    error = errno;
    if (error != EEXIST && error != EINTR) break;
  }
  throw MakeIoError("create", target_, error);
}

FileReplacement::~FileReplacement() {
  Abandon();
}

void FileReplacement::Write(const char* data, std::size_t size) {
  if (fd_ < 0) Fail("write", EBADF);
  while (size > 0) {
    ssize_t done = ::write(fd_, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

void FileReplacement::Commit() {
  if (fd_ < 0) Fail("close", EBADF);
  // A failing close can mean that written data did not reach the disk.
  if (::close(std::exchange(fd_, -1)) != 0) Fail("close", errno);
  if (IsSpecial(target_)) {
    Abandon();
    throw SpecialFileError("create", target_);
  }
  int error = 0;
  {
    // Out of the list as it takes the target's name.
    CleanupSection section;
    if (ExchangeWithTarget() || std::rename(temporary_.c_str(), target_.c_str()) == 0) {
      section.RemoveTemporary(temporary_.c_str());
    } else {
      error = errno;
    }
  }
  if (error != 0) Fail("create", error);
  temporary_.clear();
}

bool FileReplacement::ExchangeWithTarget() {
  // A folder of the target's name stays where it is: the rename below fails for it.
  struct stat info;
  if (::lstat(target_.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
    return false;  // no such exchange here, or the target went meanwhile
  }
  // The old file now has the temporary name.
  if (::unlink(temporary_.c_str()) == 0) return true;
  // It cannot go (a folder put there meanwhile): the two names are swapped back.
  ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
  return false;
}

void FileReplacement::Abandon() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    CleanupSection section;
    ::unlink(temporary_.c_str());
    section.RemoveTemporary(temporary_.c_str());
  }
  temporary_.clear();
}

void FileReplacement::Fail(std::string_view verb, int errno_value) {
  Abandon();
  throw MakeIoError(verb, target_, errno_value);
}

BufferedReplacement::BufferedReplacement(std::string target, ByteLimit limit)
    : file_(std::move(target)),
      buffer_(std::make_unique<char[]>(kBufferBytes)),
      limit_(std::move(limit)) {}

void BufferedReplacement::Write(std::string_view bytes) {
  if (bytes.size() > kBufferBytes - used_) {
    Flush();
    // A piece as large as the buffer goes to the file without a copy.
    if (bytes.size() >= kBufferBytes) {
      Send(bytes.data(), bytes.size());
      return;
    }
  }
  std::copy(bytes.begin(), bytes.end(), buffer_.get() + used_);
  used_ += bytes.size();
}

void BufferedReplacement::Flush() {
  // Emptied first: after a failed write the object holds nothing that could be written again.
  const std::size_t used = std::exchange(used_, 0);
  Send(buffer_.get(), used);
}

void BufferedReplacement::Send(const char* data, std::size_t size) {
  if (size > limit_.bytes || sent_ > limit_.bytes - size) {
    const std::string target = file_.target();
    file_.Abandon();
    throw OutputTooLarge(target + ": not written: it would pass " + std::to_string(limit_.bytes) +
                         " bytes, " + limit_.what);
  }
  file_.Write(data, size);
  sent_ += size;
}

void BufferedReplacement::Commit() {
  Flush();
  file_.Commit();
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  FileReplacement file(path);
  file.Write(bytes.data(), bytes.size());
  file.Commit();
}

void RemoveFile(const std::string& path) {
  if (IsSpecial(path)) throw SpecialFileError("remove", path);
  if (::unlink(path.c_str()) == 0) return;
  if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR) return;
  throw MakeIoError("remove", path, errno);
}

}  // namespace ramivo
