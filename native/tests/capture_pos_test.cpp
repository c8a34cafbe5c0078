/*
 * Checks how the capture window's position is parsed, formatted, saved and restored. The first
 * tests use plain values; the CapturePosFiles fixture points HOME at a fresh temporary folder, so
 * save and restore work on a real file there. Window positions, monitors and recorded moves come
 * from the fake platform. A file that is missing, malformed or off every monitor must lead to no
 * move, and failures leave the log empty.
 */
#include "capture_pos/capture_pos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

TEST(CapturePos, ParsesIntegersOnly) {
  struct Case {
    const char* text;
    std::optional<Position> expected;
  };
  // Integers are read as signed 64-bit and then cut to 32 bits: 4294967396 is 2^32 + 100 and gives
  // 100, -4294967297 is -2^32 - 1 and gives -1. 2147483648 wraps to the lowest 32-bit value.
  // Numbers written as 100.0 or 1e2 are refused although their value is whole.
  const Case cases[] = {
      {R"({"x":100,"y":80})", Position{100, 80}},
      {R"({"y":80,"x":-500})", Position{-500, 80}},
      {R"( { "x" : 1 , "y" : 2 , "extra": true } )", Position{1, 2}},
      {R"({"x":4294967396,"y":-4294967297})", Position{100, -1}},  // low 32 bits kept
      {R"({"x":9223372036854775807,"y":-9223372036854775808})", Position{-1, 0}},
      {R"({"x":2147483648,"y":0})", Position{-2147483647 - 1, 0}},
      {R"({"x":9223372036854775808,"y":0})", std::nullopt},  // above the signed 64-bit range
      {R"({"x":-9223372036854775809,"y":0})", std::nullopt},
      {R"({"x":100.0,"y":80})", std::nullopt},
      {R"({"x":1e2,"y":80})", std::nullopt},
      {R"({"x":"100","y":80})", std::nullopt},
      {R"({"x":100})", std::nullopt},
      {R"({"x":null,"y":80})", std::nullopt},
      {R"([100,80])", std::nullopt},
      {R"(100)", std::nullopt},
      {R"({"x":100,"y":80)", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_pos::parse(c.text), c.expected) << c.text;
  }
}

TEST(CapturePos, FormatsWithoutSpacesOrLineBreak) {
  EXPECT_EQ(capture_pos::format({100, -80}), R"({"x":100,"y":-80})");
  // 2147483648 does not fit an int literal, so the lowest value is written as a subtraction.
  EXPECT_EQ(capture_pos::format({-2147483647 - 1, 2147483647}), R"({"x":-2147483648,"y":2147483647})");
}

TEST(CapturePos, PointMustLieOnAMonitor) {
  const std::vector<Monitor> one = {{0, 0, 2880, 1800}};
  // The second monitor stands left of the first and 200 pixels lower, covering x from -1920 to -1
  // and y from 200 to 1279.
  const std::vector<Monitor> two = {{0, 0, 2880, 1800}, {-1920, 200, 1920, 1080}};
  struct Case {
    Position p;
    const std::vector<Monitor>* monitors;
    bool valid;
  };
  // The left and top edges belong to a monitor, the right and bottom ones do not: 2879 is inside a
  // width of 2880, while 2880 is outside. On the second monitor y = 1280 is 200 + 1080, just past
  // the bottom.
  const Case cases[] = {
      {{100, 80}, &one, true},      {{0, 0}, &one, true},        {{2879, 1799}, &one, true},
      {{2880, 80}, &one, false},    {{100, 1800}, &one, false},  {{-500, 80}, &one, false},
      {{-500, 300}, &two, true},    {{-1920, 200}, &two, true},  {{-1921, 300}, &two, false},
      {{-500, 100}, &two, false},   {{-500, 1280}, &two, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_pos::on_some_monitor(c.p, *c.monitors), c.valid) << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE(capture_pos::on_some_monitor({0, 0}, {}));
  // The right edge, 2147483000 + 2000, exceeds the 32-bit maximum of 2147483647, so the sum needs
  // a wider type.
  EXPECT_TRUE(capture_pos::on_some_monitor({2147483600, 0}, {{2147483000, 0, 2000, 10}}));
}

class CapturePosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/mirelle-pos-XXXXXX";
    dir = ::mkdtemp(pattern);
    f.env_vars["HOME"] = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path() { return dir + "/.config/com.mirelle.app/capture-pos.json"; }
  void write(const std::string& text) {
    std::filesystem::create_directories(dir + "/.config/com.mirelle.app");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // code under test reads it.
    std::ofstream(path()) << text;
  }
  // A missing file reads as an empty string.
  std::string read() {
    std::ifstream in(path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir;
  FakeApp f;
};

TEST_F(CapturePosFiles, FileFollowsXdgConfigHome) {
  EXPECT_EQ(capture_pos::file(f.app), path());
  f.env_vars["XDG_CONFIG_HOME"] = "/elsewhere";
  EXPECT_EQ(capture_pos::file(f.app), "/elsewhere/com.mirelle.app/capture-pos.json");
  f.env_vars["XDG_CONFIG_HOME"] = "relative/dir";  // ignored, as relative XDG paths must be
  EXPECT_EQ(capture_pos::file(f.app), path());
  f.env_vars.clear();
  EXPECT_FALSE(capture_pos::file(f.app).has_value());
}

TEST_F(CapturePosFiles, SaveCreatesTheFolderAndOverwrites) {
  f.platform.windows["capture"].position = {-300, 25};
  capture_pos::save(f.app);
  EXPECT_EQ(read(), R"({"x":-300,"y":25})");
  capture_pos::save(f.app);
  f.platform.windows["capture"].position = {7, 8};
  capture_pos::save(f.app);
  // The shorter text replaces the longer one completely, with no tail of the old content left.
  EXPECT_EQ(read(), R"({"x":7,"y":8})");
  EXPECT_FALSE(std::filesystem::exists(path() + ".tmp"));
}

TEST_F(CapturePosFiles, RestoreMovesOnlyToAValidSavedPlace) {
  struct Case {
    const char* content;  // nullptr: no file
    std::optional<std::string> move;
  };
  // The -500 case parses but lies on none of the fake's default screens; the rows after it fail
  // while parsing.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {R"({"x":100,"y":80})", "move capture 100,80"},
      {R"({"x":-500,"y":80})", std::nullopt},
      {R"({"x":100.0,"y":80})", std::nullopt},
      {R"({"x":"100","y":80})", std::nullopt},
      {R"({"x":100})", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Removed each round, so that the no-file case is real and no row sees the previous content.
    std::filesystem::remove(path());
    if (c.content) write(c.content);
    f.platform.journal.clear();
    capture_pos::restore(f.app);
    if (c.move) {
      EXPECT_EQ(f.platform.journal, std::vector<std::string>{*c.move}) << c.content;
    } else {
      EXPECT_TRUE(f.platform.journal.empty()) << (c.content ? c.content : "(no file)");
    }
  }
  EXPECT_TRUE(f.log.empty());  // failures are silent
}

TEST_F(CapturePosFiles, RestoreAcceptsAMonitorLeftOfTheFirst) {
  // The same -500 that was refused above now falls within -1920 to -1, so the window moves.
  f.platform.screens = std::vector<Monitor>{{0, 0, 2880, 1800}, {-1920, 0, 1920, 1080}};
  write(R"({"x":-500,"y":80})");
  capture_pos::restore(f.app);
  EXPECT_EQ(f.platform.windows["capture"].position, (Position{-500, 80}));
}

TEST_F(CapturePosFiles, NoMonitorListOrNoWindowMeansNoMove) {
  write(R"({"x":100,"y":80})");
  // Without a monitor list the saved point cannot be checked, so it is not used.
  f.platform.screens.reset();
  capture_pos::restore(f.app);
  EXPECT_TRUE(f.platform.journal.empty());
  f.platform.screens = std::vector<Monitor>{{0, 0, 2880, 1800}};
  f.platform.windows.erase("capture");
  capture_pos::restore(f.app);
  // With no window there is no position to store, and the existing file must keep its content.
  capture_pos::save(f.app);
  EXPECT_TRUE(f.platform.journal.empty());
  EXPECT_EQ(read(), R"({"x":100,"y":80})");
}

TEST_F(CapturePosFiles, UnwritableFolderIsIgnored) {
  // A plain file in the folder's place makes creating the folder fail even for root, which removed
  // permissions would not.
  std::ofstream(dir + "/.config") << "a file where the folder should be";
  f.platform.windows["capture"].position = {1, 2};
  capture_pos::save(f.app);
  EXPECT_TRUE(f.log.empty());
}

}  // namespace
}  // namespace mirelle::shell_test
