// Runs part of a test in a forked child under a restriction the test's own process must not
// take on: an unprivileged user, whom permission bits stop (the tests run as root in CI), or a
// limit on the size of the files it writes, so that writing fails part way as on a full disk.
// Neither needs mount rights or a user account.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace ramivo::testing {

// The user and group "nobody": root can become them whether or not the system names them.
inline constexpr uid_t kUnprivilegedId = 65534;

struct Restriction {
  // Run as kUnprivilegedId, without supplementary groups, when the test runs as root; any
  // other user is unprivileged already.
  bool unprivileged = false;
  // A write past this many bytes of a file fails with EFBIG (SIGXFSZ is ignored).
  std::optional<std::uint64_t> file_size_limit = std::nullopt;
};

// Forks, applies `restriction` in the child and runs `body` there. The body uses gtest's
// assertions and GTEST_SKIP as a test does: their results come back and are reported in the
// test, at the body's lines, as is an exception that leaves the body or a child that dies.
// When the restriction cannot be applied, the test is skipped with the reason; the caller
// checks ::testing::Test::IsSkipped() afterwards.
void RunRestricted(const Restriction& restriction, const std::function<void()>& body);

// In a child: no more limit on the size of files (the limit goes back up to the hard one),
// for the checks that follow the failure.
void LiftFileSizeLimit();

}  // namespace ramivo::testing
