/*
 * Checks the switch for starting at login: where its desktop entry lives, how the program path is
 * written into it, and how the bridge events turn it on and off. The path and quoting tests only
 * compare returned values, while the other two write real files under a temporary home. FakeApp
 * supplies the environment, and its platform's journal and listeners stand in for the pages.
 */
#include "autostart/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

namespace fs = std::filesystem;

TEST(Autostart, EntryLivesInTheConfigHome) {
  FakeApp f;
  f.env_vars["HOME"] = "/home/ann";
  EXPECT_EQ(autostart::entry_path(f.app.env), "/home/ann/.config/autostart/com.mirelle.app.desktop");
  f.env_vars["XDG_CONFIG_HOME"] = "/x/conf";
  EXPECT_EQ(autostart::entry_path(f.app.env), "/x/conf/autostart/com.mirelle.app.desktop");
  f.env_vars["XDG_CONFIG_HOME"] = "relative";  // ignored, as the base directory rules say
  EXPECT_EQ(autostart::entry_path(f.app.env), "/home/ann/.config/autostart/com.mirelle.app.desktop");
  f.env_vars.clear();
  // With neither variable set there is no path at all, rather than one relative to the current
  // folder.
  EXPECT_EQ(autostart::entry_path(f.app.env), std::nullopt);
}

TEST(Autostart, ExecArgumentsAreQuotedAndEscaped) {
  // A percent sign is doubled because Exec reads it as the start of a field code. Inside quotes
  // two layers of escaping add up, one for the quoting and one for the entry's string values: $
  // becomes \\$ and a single backslash becomes four. Characters such as ; and | need only the
  // quotes. Control characters, malformed UTF-8 and an empty argument give no result.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/usr/bin/mirelle", "/usr/bin/mirelle"},
      {"/home/ann/My Apps/mirelle", R"("/home/ann/My Apps/mirelle")"},
      {"/opt/100%/mirelle", "/opt/100%%/mirelle"},
      // $ and ` would be expanded by a shell-like reader; " would end the quotes; \ escapes.
      {"/opt/$(x)`y`/mi\"re\\lle", R"("/opt/\\$(x)\\`y\\`/mi\\"re\\\\lle")"},
      {"/opt/a;b|c&d/mirelle", R"("/opt/a;b|c&d/mirelle")"},
      {"/opt/本地/mirelle", "/opt/本地/mirelle"},
      {"/opt/line\nbreak", std::nullopt},
      {"/opt/\x7f", std::nullopt},
      {"/opt/\xff", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(autostart::exec_argument(argument), quoted) << argument;
}

// The process id keeps parallel test processes apart. Tests in one process share the folder, so it
// is cleared on construction as well, in case an earlier run left something behind.
struct TempHome {
  fs::path root = fs::temp_directory_path() / ("mirelle-autostart-" + std::to_string(::getpid()));
  TempHome() { fs::remove_all(root); }
  ~TempHome() { fs::remove_all(root); }
};

TEST(Autostart, SwitchingWritesAndRemovesTheEntry) {
  TempHome home;
  FakeApp f;
  f.env_vars["HOME"] = home.root.string();
  const fs::path entry = home.root / ".config/autostart/com.mirelle.app.desktop";

  EXPECT_FALSE(autostart::enabled(f.app.env));
  ASSERT_EQ(autostart::set_enabled(f.app.env, true, "/usr/bin/mirelle"), std::nullopt);
  EXPECT_TRUE(autostart::enabled(f.app.env));
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The line breaks on both sides make this a whole-line match; without them the TryExec line
  // would satisfy the search for "Exec=".
  EXPECT_NE(text.find("\nExec=/usr/bin/mirelle\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTryExec=/usr/bin/mirelle\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
  // No temporary file may stay beside the finished entry.
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));

  ASSERT_EQ(autostart::set_enabled(f.app.env, true, "/usr/bin/mirelle"), std::nullopt);  // again: still one entry
  ASSERT_EQ(autostart::set_enabled(f.app.env, false, "/usr/bin/mirelle"), std::nullopt);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(autostart::set_enabled(f.app.env, false, "/usr/bin/mirelle"), std::nullopt);  // already off

  // A path that cannot be quoted is reported as a failure, and no entry is left behind.
  EXPECT_TRUE(autostart::set_enabled(f.app.env, true, "/bad\npath").has_value());
  EXPECT_FALSE(fs::exists(entry));
}

TEST(Autostart, BridgeEventsAnswerWithTheStateOnDisk) {
  TempHome home;
  FakeApp f;
  f.env_vars["HOME"] = home.root.string();
  autostart::register_listeners(f.app, "/usr/bin/mirelle");
  // Collects the answers since the last call and clears the journal, so each check sees only its
  // own. The prefix is 20 characters long, its final space included, and the payload follows it.
  auto answers = [&] {
    std::vector<nlohmann::json> out;
    for (const auto& entry : f.platform.journal) {
      if (entry.starts_with("emit zorv:autostart ")) out.push_back(nlohmann::json::parse(entry.substr(20)));
    }
    f.platform.journal.clear();
    return out;
  };
  using J = std::vector<nlohmann::json>;

  f.platform.listeners.at("zorv:autostart-get")("null");
  // A list of pairs that start with a string becomes a JSON object, so this is one answer with two
  // fields.
  EXPECT_EQ(answers(), (J{{{"enabled", false}, {"ok", true}}}));
  f.platform.listeners.at("zorv:autostart-set")("true");
  EXPECT_EQ(answers(), (J{{{"enabled", true}, {"ok", true}}}));
  f.platform.listeners.at("zorv:autostart-get")("");
  EXPECT_EQ(answers(), (J{{{"enabled", true}, {"ok", true}}}));
  // Only a JSON boolean switches; the string "false" does not. The answer still carries the real
  // state, on, with `ok` false.
  for (const char* junk : {"null", "1", "\"false\"", "{bad"}) {
    f.platform.listeners.at("zorv:autostart-set")(junk);
    EXPECT_EQ(answers(), (J{{{"enabled", true}, {"ok", false}}})) << junk;
  }
  f.platform.listeners.at("zorv:autostart-set")("false");
  EXPECT_EQ(answers(), (J{{{"enabled", false}, {"ok", true}}}));
  // Neither the queries nor the refused payloads add a log line.
  EXPECT_EQ(f.log, (std::vector<std::string>{"[autostart] on", "[autostart] off"}));

  // A folder where the entry should go: the switch reports the failure and the state stays off.
  fs::create_directories(home.root / ".config/autostart/com.mirelle.app.desktop.tmp");
  f.platform.listeners.at("zorv:autostart-set")("true");
  EXPECT_EQ(answers(), (J{{{"enabled", false}, {"ok", false}}}));
  EXPECT_TRUE(f.log.back().starts_with("[autostart] switching on failed: ")) << f.log.back();
}

}  // namespace
}  // namespace mirelle::shell_test
