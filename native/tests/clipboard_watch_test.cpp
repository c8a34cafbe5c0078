/*
 * Tests the clipboard watcher at two levels: the functions that parse a choice, match an
 * application name and build a payload, and the registered listeners driven through a FakeApp. In
 * the listener tests a choice arrives as JSON on zorv:shell-preferences, and run_posted then runs
 * whatever the listener queued. A clipboard change after that either stops early or reads the text
 * and emits it, which the read counter and the journal tell apart.
 */
#include "clipboard/clipboard_watch.h"

#include <gtest/gtest.h>

#include "capture/capture_window.h"
#include "fake_platform.h"

namespace mirelle {
using shell_test::FakeApp;
namespace {

TEST(ClipboardWatch, ReadsTheChoiceAndKeepsTheLastOneForJunk) {
  clipboard::Choice base;
  // The empty string and the number are dropped and the remaining name is lowercased, so three
  // entries give one.
  auto all = clipboard::parse_choice(R"({"clipboard":"all","blocklist":["KeePassXC","",7]})", base);
  EXPECT_EQ(all.mode, "all");
  EXPECT_EQ(all.blocklist, std::vector<std::string>{"keepassxc"});
  // An unknown mode becomes confirm rather than keeping the "all" passed in. The two payloads
  // below are not objects, one of them not even JSON, and they do keep it.
  EXPECT_EQ(clipboard::parse_choice(R"({"clipboard":"sometimes"})", all).mode, "confirm");
  EXPECT_EQ(clipboard::parse_choice("[]", all).mode, "all");
  EXPECT_EQ(clipboard::parse_choice("{oops", all).mode, "all");
}

TEST(ClipboardWatch, MatchesListedApplicationsIgnoringCase) {
  clipboard::Choice c{"all", {"keepassxc", "gnucash"}};
  EXPECT_TRUE(clipboard::blocked(c, "KeePassXC"));
  // A listed name also matches inside a longer identifier.
  EXPECT_TRUE(clipboard::blocked(c, "org.keepassxc.KeePassXC"));
  EXPECT_FALSE(clipboard::blocked(c, "Gedit"));
  EXPECT_FALSE(clipboard::blocked(c, ""));
}

int emitted(const shell_test::FakePlatform& p) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // adds 0 or 1.
  for (const auto& entry : p.journal) n += entry.rfind("emit zorv:clipboard-text ", 0) == 0;
  return n;
}

TEST(ClipboardWatch, HandsCopiedTextToThePagesOnlyInModeAllFromAnotherUnlistedApp) {
  FakeApp f;
  clipboard::register_listeners(f.app);
  ASSERT_TRUE(f.platform.clipboard_changed);
  f.platform.clipboard_text = "买牛奶";
  f.platform.frontmost = RunningApp{77, "Gedit"};
  auto choose = [&f](const char* payload) {
    f.platform.listeners.at("zorv:shell-preferences")(payload);
    f.platform.run_posted();
  };

  // Until the page has told its choice, and in mode off, nothing is read.
  f.platform.clipboard_changed();
  choose(R"({"clipboard":"off","blocklist":[]})");
  f.platform.clipboard_changed();
  EXPECT_EQ(f.platform.clipboard_reads, 0);

  // In confirm the page gets the text too: it offers it before anything is taken.
  choose(R"({"clipboard":"confirm","blocklist":[]})");
  f.platform.clipboard_changed();
  EXPECT_EQ(f.platform.clipboard_reads, 1);
  // An assertion, because back() on an empty journal is undefined.
  ASSERT_EQ(emitted(f.platform), 1);
  EXPECT_EQ(f.platform.journal.back(), R"(emit zorv:clipboard-text {"sourceApp":"Gedit","text":"买牛奶"})");

  choose(R"({"clipboard":"all","blocklist":["keepassxc"]})");
  f.platform.clipboard_changed();
  EXPECT_EQ(f.platform.clipboard_reads, 2);
  ASSERT_EQ(emitted(f.platform), 2);
  EXPECT_EQ(f.platform.journal.back(), R"(emit zorv:clipboard-text {"sourceApp":"Gedit","text":"买牛奶"})");

  f.platform.frontmost = RunningApp{78, "KeePassXC"};
  f.platform.clipboard_changed();
  f.platform.frontmost = RunningApp{f.platform.pid, "Mirelle"};
  f.platform.clipboard_changed();
  // Still 2: the listed application and the shell's own pid are both turned away before the text
  // is read, not after.
  EXPECT_EQ(f.platform.clipboard_reads, 2);

  f.platform.frontmost = RunningApp{77, "Gedit"};
  // With no text on the clipboard the read still counts, giving 3, but nothing is emitted.
  f.platform.clipboard_text.reset();
  f.platform.clipboard_changed();
  EXPECT_EQ(f.platform.clipboard_reads, 3);
  EXPECT_EQ(emitted(f.platform), 2);
  for (const auto& line : f.log) EXPECT_EQ(line.find("买牛奶"), std::string::npos) << line;
}

TEST(ClipboardWatch, TheTextPayloadSurvivesBytesThatAreNotUtf8) {
  // The byte FF cannot occur in UTF-8, so it comes out as U+FFFD, encoded EF BF BD.
  EXPECT_EQ(clipboard::text_payload("a\xff", "Gedit"), "{\"sourceApp\":\"Gedit\",\"text\":\"a\xEF\xBF\xBD\"}");
}

TEST(ClipboardWatch, TheHotkeyAndTheTrayShowNothingWhileAListedApplicationIsInFront) {
  FakeApp f;
  clipboard::register_listeners(f.app);
  // The mode is off on purpose: the blocklist holds back the capture window even when copied text
  // is not watched.
  f.platform.listeners.at("zorv:shell-preferences")(R"({"clipboard":"off","blocklist":["keepassxc"]})");
  f.platform.run_posted();
  f.platform.frontmost = RunningApp{78, "KeePassXC"};
  toggle_capture(f.app);
  EXPECT_FALSE(f.platform.windows["capture"].visible);
  // The key hold has to end even though no window was shown.
  EXPECT_EQ(f.platform.key_holds_ended, 1);
  ASSERT_FALSE(f.log.empty());
  EXPECT_EQ(f.log.back(), "capture show: a blocklisted application is in front; nothing shown");

  f.platform.frontmost = RunningApp{77, "Gedit"};
  toggle_capture(f.app);
  EXPECT_TRUE(f.platform.windows["capture"].visible);
  // Emptied again, for the other tests of this process.
  f.platform.listeners.at("zorv:shell-preferences")(R"({"clipboard":"confirm","blocklist":[]})");
  f.platform.run_posted();
}

}  // namespace
}  // namespace mirelle
