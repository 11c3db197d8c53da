// FileReplacement, ReplaceFile and RemoveFile: whatever file stands at the target's name is
// replaced by a whole new file or left as it was, what a link points to is never touched, a
// device, a FIFO or a socket is left alone, and no temporary file is left in the folder. Permission
// bits do not stop root, so the cases where they matter run in a child as an unprivileged user
// (support/restricted_child.h).
#include "core/file_replacement.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/restricted_child.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::FolderEntries;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kOld = "the old content\n";
const std::string kNew = "the new content,\nlonger than the old one\n";

std::string ErrorText(const char* verb, const std::string& path, int errno_value) {
  return std::string("Cannot ") + verb + " file \"" + path + "\". " + std::strerror(errno_value);
}

// What stands at `path`, without following a link.
std::string KindOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  return "other";
}

// A folder every user may write, below a TempDir that every user may reach: the cases that
// must not pass by root's rights run in a child as user 65534.
std::string SharedFolder(const TempDir& dir) {
  const std::string folder = dir.path() + "/shared";
  EXPECT_EQ(::mkdir(folder.c_str(), 0777), 0);
  EXPECT_EQ(::chmod(folder.c_str(), 0777), 0);  // whatever the umask took away
  EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  return folder;
}

// Runs `body` in a child as user 65534, ended by SIGALRM should a FIFO block it.
void RunAsUnprivileged(const std::string& folder, const std::function<void()>& body) {
  testing::RunRestricted({.unprivileged = true}, [&] {
    if (::access(folder.c_str(), X_OK) != 0) {
      GTEST_SKIP() << "an unprivileged user cannot reach the temporary folder " << folder << ": "
                   << std::strerror(errno);
    }
    ::alarm(20);
    body();
    ::alarm(0);
  });
}

// What stands at the target before the replacement, made by root; the replacement is made by
// an unprivileged user, whom a read-only file would stop if it were opened for writing.
struct TargetCase {
  const char* label;
  std::function<void(const std::string& folder, const std::string& target)> make;
  std::vector<std::string> entries_after;  // the folder's names after the replacement
};

TEST(FileReplacement, ReplacesWhateverHasTheTargetsName) {
  const std::vector<TargetCase> cases = {
      {"nothing", [](const std::string&, const std::string&) {}, {"target"}},
      {"a file anyone may write",
       [](const std::string&, const std::string& target) {
         WriteFile(target, kOld);
         ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
       },
       {"target"}},
      {"a read-only file",
       [](const std::string&, const std::string& target) {
         WriteFile(target, kOld);
         ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
       },
       {"target"}},
      {"a link to another file",
       [](const std::string& folder, const std::string& target) {
         WriteFile(folder + "/other", kOld);
         ASSERT_EQ(::symlink("other", target.c_str()), 0);
       },
       {"other", "target"}},
      {"a file with a second name",
       [](const std::string& folder, const std::string& target) {
         WriteFile(target, kOld);
         ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
         ASSERT_EQ(::link(target.c_str(), (folder + "/other").c_str()), 0);
       },
       {"other", "target"}},
      {"a dangling link",
       [](const std::string& folder, const std::string& target) {
         ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0777), 0);
         ASSERT_EQ(::chmod((folder + "/sub").c_str(), 0777), 0);
         ASSERT_EQ(::symlink("sub/made_through_the_link", target.c_str()), 0);
       },
       {"sub", "target"}},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string folder = SharedFolder(dir);
    const std::string target = folder + "/target";
    c.make(folder, target);
    RunAsUnprivileged(folder, [&] { ReplaceFile(target, kNew); });
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(KindOf(target), "file");
    EXPECT_EQ(ReadFile(target), kNew);
    EXPECT_EQ(FolderEntries(folder), c.entries_after);
    if (KindOf(folder + "/other") != "nothing") {
      EXPECT_EQ(ReadFile(folder + "/other"), kOld);
    }
    if (KindOf(folder + "/sub") != "nothing") {
      EXPECT_TRUE(FolderEntries(folder + "/sub").empty());
    }
  }
}

// A device node, a FIFO or a socket of the target's name is no earlier output: neither
// replaced (as root, "/dev/null" would lose its node) nor removed, and no temporary is left.
TEST(FileReplacement, LeavesDevicesFifosAndSocketsAlone) {
  struct Case {
    const char* label;
    std::function<void(const std::string& target)> make;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const std::string& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0); },
       "fifo"},
      {"a socket",
       [](const std::string& target) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(target.size(), sizeof address.sun_path);
         std::copy(target.begin(), target.end(), address.sun_path);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       "other"},
      {"a device node (the null device's numbers)",
       [](const std::string& target) {
         if (::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
           GTEST_SKIP() << "no right to make a device node: " << std::strerror(errno);
         }
       },
       "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.path() + "/t";
    c.make(target);
    if (::testing::Test::IsSkipped()) continue;
    const std::string refused = "Cannot create file \"" + target +
                                "\". It is a device, a FIFO or a socket, not a file ramivo writes.";
    try {
      ReplaceFile(target, kNew);
      ADD_FAILURE() << "replaced";
    } catch (const IoError& error) {
      EXPECT_EQ(std::string(error.what()), refused);
    }
    try {
      RemoveFile(target);
      ADD_FAILURE() << "removed";
    } catch (const IoError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Cannot remove" + refused.substr(strlen("Cannot create")));
    }
    EXPECT_EQ(KindOf(target), c.kind);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"t"});
  }
}

// While the content is written, the target keeps the old one; only Commit shows the new.
TEST(FileReplacement, TargetChangesOnlyAtCommit) {
  TempDir dir;
  const std::string target = dir.Write("target", kOld);
  {
    FileReplacement file(target);
    EXPECT_EQ(file.target(), target);
    file.Write(kNew.data(), 10);
    file.Write(kNew.data() + 10, kNew.size() - 10);
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);  // the target and the temporary
    file.Commit();
    EXPECT_EQ(file.descriptor(), -1);
  }
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"target"});

  // Given up, by Abandon or by destruction without a Commit: the old content stays.
  for (bool abandon : {true, false}) {
    SCOPED_TRACE(abandon ? "Abandon" : "destroyed");
    {
      FileReplacement file(target);
      file.Write(kOld.data(), kOld.size());
      if (abandon) file.Abandon();
    }
    EXPECT_EQ(ReadFile(target), kNew);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"target"});
  }
}

// The temporary's name must fit where the target's does, up to the system's 255 bytes.
TEST(FileReplacement, LongestNameTheSystemAllows) {
  TempDir dir;
  const std::string target = dir.Write(std::string(255, 'n'), kOld);
  ReplaceFile(target, kNew);
  EXPECT_EQ(ReadFile(target), kNew);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{std::string(255, 'n')});
}

// A child process may write the content through the descriptor: it is the temporary file's.
TEST(FileReplacement, DescriptorWritesTheContent) {
  TempDir dir;
  const std::string target = dir.Write("target", kOld);
  FileReplacement file(target);
  ASSERT_GE(file.descriptor(), 0);
  ASSERT_EQ(::write(file.descriptor(), kNew.data(), kNew.size()),
            static_cast<ssize_t>(kNew.size()));
  file.Commit();
  EXPECT_EQ(ReadFile(target), kNew);
}

// Every failure: an IoError naming the target, the old file as it was, no temporary left.
TEST(FileReplacement, FailureLeavesTheOldFileAndNoTemporary) {
  {
    SCOPED_TRACE("the name is a folder's");
    TempDir dir;
    const std::string target = dir.path() + "/target";
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    WriteFile(target + "/keep", kOld);
    try {
      ReplaceFile(target, kNew);
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& error) {
      EXPECT_EQ(error.what(), ErrorText("create", target, EISDIR));
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadFile(target + "/keep"), kOld);
  }
  {
    SCOPED_TRACE("the folder does not exist");
    TempDir dir;
    const std::string target = dir.path() + "/missing/target";
    try {
      ReplaceFile(target, kNew);
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& error) {
      EXPECT_EQ(error.what(), ErrorText("create", target, ENOENT));
    }
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
  }
  {
    SCOPED_TRACE("the folder is read-only");
    TempDir dir;
    const std::string folder = SharedFolder(dir);
    const std::string target = folder + "/target";
    WriteFile(target, kOld);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);  // the file itself could be written
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    RunAsUnprivileged(folder, [&] {
      try {
        ReplaceFile(target, kNew);
        ADD_FAILURE() << "no IoError";
      } catch (const IoError& error) {
        EXPECT_EQ(error.what(), ErrorText("create", target, EACCES));
      }
    });
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"target"});
  }
}

// A limit on the size of files stops the writing part way, as a full disk does; the bytes
// that fit must not replace the old file.
TEST(FileReplacement, FileSizeLimitLeavesNoTruncatedFile) {
  struct Case {
    const char* label;
    std::size_t limit;
  };
  const std::string content(100000, 'x');
  const Case cases[] = {
      {"nothing fits", 0},
      {"part of the content fits", 4096},
      {"the last byte does not fit", content.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.Write("target", kOld);
    testing::RunRestricted({.file_size_limit = c.limit}, [&] {
      try {
        FileReplacement file(target);
        file.Write(content.data(), content.size() / 2);
        file.Write(content.data() + content.size() / 2, content.size() - content.size() / 2);
        file.Commit();
        ADD_FAILURE() << "no IoError";
      } catch (const IoError& error) {
        EXPECT_EQ(error.what(), ErrorText("write", target, EFBIG));
      }
    });
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"target"});
  }
}

// BufferedReplacement: pieces of every size, from single characters to more than a buffer,
// and sizes either side of the buffer's, make exactly the content, and the target changes
// only at Commit; given up without a Commit, the target stays and nothing is left.
TEST(BufferedReplacement, PiecesOfEverySizeMakeTheContent) {
  std::string content;
  for (std::size_t i = 0; content.size() < 500000; ++i) content += static_cast<char>(i * 7 % 251);
  const std::size_t kPieces[] = {1, 3, 65535, 1, 65536, 1, 65537, 150000, 2};
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "given up");
    TempDir dir;
    const std::string target = dir.Write("target", kOld);
    {
      BufferedReplacement file(target);
      std::size_t done = 0;
      for (std::size_t piece = 0; done < content.size(); ++piece) {
        const std::size_t size =
            std::min(kPieces[piece % std::size(kPieces)], content.size() - done);
        if (size == 1) {
          file.Put(content[done]);
        } else {
          file.Write(std::string_view(content).substr(done, size));
        }
        done += size;
      }
      EXPECT_EQ(ReadFile(target), kOld);
      if (commit) file.Commit();
    }
    EXPECT_EQ(ReadFile(target), commit ? content : kOld);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"target"});
  }
}

// RemoveFile removes a file or a link itself; nothing there and a folder are left alone.
TEST(RemoveFile, RemovesTheNameOnly) {
  struct Case {
    const char* label;
    std::function<void(const std::string& folder, const std::string& target)> make;
    std::vector<std::string> entries_after;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&, const std::string&) {}, {}},
      {"a file",
       [](const std::string&, const std::string& target) { WriteFile(target, kOld); },
       {}},
      {"a link to another file",
       [](const std::string& folder, const std::string& target) {
         WriteFile(folder + "/other", kOld);
         ASSERT_EQ(::symlink("other", target.c_str()), 0);
       },
       {"other"}},
      {"a dangling link",
       [](const std::string&, const std::string& target) {
         ASSERT_EQ(::symlink("absent", target.c_str()), 0);
       },
       {}},
      {"a folder",
       [](const std::string&, const std::string& target) {
         ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
       },
       {"target"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.path() + "/target";
    c.make(dir.path(), target);
    EXPECT_NO_THROW(RemoveFile(target));
    EXPECT_EQ(FolderEntries(dir.path()), c.entries_after);
    if (c.entries_after == std::vector<std::string>{"other"}) {
      EXPECT_EQ(ReadFile(dir.path() + "/other"), kOld);
    }
  }
  {
    SCOPED_TRACE("below a file");
    TempDir dir;
    EXPECT_NO_THROW(RemoveFile(dir.Write("plain", kOld) + "/target"));
  }
}

TEST(RemoveFile, ReadOnlyFolderIsAnIoError) {
  TempDir dir;
  const std::string folder = SharedFolder(dir);
  const std::string target = folder + "/target";
  WriteFile(target, kOld);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  RunAsUnprivileged(folder, [&] {
    try {
      RemoveFile(target);
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& error) {
      EXPECT_EQ(error.what(), ErrorText("remove", target, EACCES));
    }
  });
  if (::testing::Test::IsSkipped()) return;
  EXPECT_EQ(ReadFile(target), kOld);
}

}  // namespace
}  // namespace ramivo
