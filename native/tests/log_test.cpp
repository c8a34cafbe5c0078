/*
 * Checks the application's log, from the text of a line to the file it ends up in.
 * format_timestamp and log_line are pure and tried with fixed seconds. append_log gets its
 * environment, time and size limit as arguments, so the file tests work in temporary folders with
 * a made-up HOME. It finds the path through log_file, creates the folder, moves a file past the
 * limit aside and gives up quietly when it cannot write.
 */
#include "diag/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "diag/paths.h"

namespace mirelle::shell_test {
namespace {

TEST(Log, TimestampsFollowTheCalendar) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // The rows sit on both sides of the turns of a day, a leap day and a year. A negative time is
  // clamped to the epoch instead of giving a date in 1969.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00"},
      {59, "1970-01-01 00:00:59"},
      {-5, "1970-01-01 00:00:00"},
      {86399, "1970-01-01 23:59:59"},
      {951782400, "2000-02-29 00:00:00"},  // divisible by 400: leap
      {4107542400, "2100-03-01 00:00:00"},  // divisible by 100 only: not leap
      {1709251199, "2024-02-29 23:59:59"},
      {1709251200, "2024-03-01 00:00:00"},
      {1735689599, "2024-12-31 23:59:59"},
      {1735689600, "2025-01-01 00:00:00"},
      {253402300799, "9999-12-31 23:59:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.seconds), c.text) << c.seconds;
}

TEST(Log, LineIsBracketedTimestampSpaceMessageLineFeed) {
  EXPECT_EQ(log_line(59, "capture show (main_hidden=false, temp_hide=false)"),
            "[1970-01-01 00:00:59] capture show (main_hidden=false, temp_hide=false)\n");
  EXPECT_EQ(log_line(0, "two\nlines"), "[1970-01-01 00:00:00] two\nlines\n");
}

// Captures the map by value, because the returned function outlives the parameter.
Env env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A file that cannot be opened reads as an empty string, so a missing log fails a comparison with
// expected text without an error of its own.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Log, AppendsUnderXdgStateHomeCreatingTheFolder) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/mirelle-log-XXXXXX";
  std::string home = ::mkdtemp(pattern);
  append_log(env_of({{"HOME", home}}), 1709251199, "first");
  append_log(env_of({{"HOME", home}}), 1709251200, "second");
  EXPECT_EQ(slurp(home + "/.local/state/com.mirelle.app/mirelle-app.log"),
            "[2024-02-29 23:59:59] first\n[2024-03-01 00:00:00] second\n");

  // XDG_STATE_HOME wins over the default below HOME, and the file starts fresh there.
  append_log(env_of({{"HOME", home}, {"XDG_STATE_HOME", home + "/state"}}), 59, "moved");
  EXPECT_EQ(slurp(home + "/state/com.mirelle.app/mirelle-app.log"), "[1970-01-01 00:00:59] moved\n");
  std::filesystem::remove_all(home);
}

TEST(Log, TheFileIsTheUsersAloneAndKeepsOnlyTheRecentPast) {
  char pattern[] = "/tmp/mirelle-log-XXXXXX";
  std::string home = ::mkdtemp(pattern);
  const std::string file = home + "/.local/state/com.mirelle.app/mirelle-app.log";
  const auto mode = [](const std::string& path) {
    // Zeroed, so that a failed stat yields mode 0, which cannot pass for 0600.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  };
  append_log(env_of({{"HOME", home}}), 0, "first");
  EXPECT_EQ(mode(file), 0600u);
  ::chmod(file.c_str(), 0644);  // as an older version wrote it
  append_log(env_of({{"HOME", home}}), 1, "second");
  EXPECT_EQ(mode(file), 0600u);

  // Past the limit the lines so far move aside (one generation) and a new file begins.
  append_log(env_of({{"HOME", home}}), 2, "third", 40);
  // The limit is held against the size before the write. The first two lines make 28 + 29 = 57
  // bytes, over 40, so third starts a new file; that file has 28 bytes, so fourth still joins it
  // although the sum is 57 again.
  append_log(env_of({{"HOME", home}}), 3, "fourth", 40);
  EXPECT_EQ(slurp(file + ".1"), "[1970-01-01 00:00:00] first\n[1970-01-01 00:00:01] second\n");
  EXPECT_EQ(slurp(file), "[1970-01-01 00:00:02] third\n[1970-01-01 00:00:03] fourth\n");
  EXPECT_EQ(mode(file), 0600u);
  std::filesystem::remove_all(home);
}

TEST(Log, NothingIsWrittenWithoutHome) {
  char pattern[] = "/tmp/mirelle-log-XXXXXX";
  std::string dir = ::mkdtemp(pattern);
  // HOME is required even when XDG_STATE_HOME would give the folder, and a HOME that is not valid
  // UTF-8 counts as none.
  EXPECT_FALSE(log_file(env_of({{"XDG_STATE_HOME", dir}})).has_value());
  EXPECT_FALSE(log_file(env_of({{"HOME", "\xff"}})).has_value());
  append_log(env_of({{"XDG_STATE_HOME", dir}}), 0, "lost");
  EXPECT_TRUE(std::filesystem::is_empty(dir));

  // The real entry point with HOME unset returns quietly.
  std::optional<std::string> saved;
  // Copied into a string, since the pointer from getenv need not stay valid once the environment
  // changes.
  if (const char* h = std::getenv("HOME")) saved = h;
  ::unsetenv("HOME");
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  app_log("lost too");
  ::unsetenv("XDG_STATE_HOME");
  // Put back for the tests that run later in this process.
  if (saved) ::setenv("HOME", saved->c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

TEST(Log, UnwritableFolderIsSwallowed) {
  char pattern[] = "/tmp/mirelle-log-XXXXXX";
  std::string home = ::mkdtemp(pattern);
  // A plain file where the folder .local should go makes creating the log folder fail. The
  // temporary stream closes at the end of this statement, so the file is in place before the
  // append.
  std::ofstream(home + "/.local") << "not a folder";
  append_log(env_of({{"HOME", home}}), 0, "nowhere to go");
  // Reaching this line is the check: an exception from append_log would have ended the test before
  // it.
  SUCCEED();
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace mirelle::shell_test
