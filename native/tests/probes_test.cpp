/*
 * Covers the optional boot probes and the helpers beneath them: the switch read from the
 * environment, running a command, repairing its output as text and wording the log line. The early
 * tests call these pieces one by one with fixed input. The last one runs the probes whole, with a
 * real curl process and background threads, and then drains the fake platform's queue to see the
 * capture window shown and hidden.
 */
#include "diag/probes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "diag/env.h"
#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

TEST(Probes, OnlyExactlyOneSwitchesThemOn) {
  // An absent value means the variable is not set at all, which is tested apart from an empty one.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"1", true}, {std::nullopt, false}, {"", false}, {"true", false}, {"01", false}, {"1 ", false},
  };
  for (const auto& [value, on] : cases) {
    FakeApp f;
    if (value) f.env_vars["ZORV_SMOKE"] = *value;
    EXPECT_EQ(probes_enabled(f.app.env), on) << value.value_or("(unset)");
  }
  FakeApp off;
  off.env_vars["ZORV_SMOKE"] = "true";
  spike_boot_probes(off.app);
  // Switched off, the probes must stay silent; not even a line saying so is logged.
  EXPECT_TRUE(off.log.empty());
}

TEST(Probes, NetProbeLines) {
  EXPECT_EQ(net_probe_message(CommandOutput{0, "200", ""}), "[spike] net probe: HTTP 200");
  EXPECT_EQ(net_probe_message(CommandOutput{7, "000", "curl: (7) Failed to connect\n"}),
            "[spike] net probe curl exit 7: curl: (7) Failed to connect");
  // The byte 0xFF cannot occur in UTF-8, so it becomes U+FFFD, and the surrounding blanks and
  // newline are trimmed.
  EXPECT_EQ(net_probe_message(CommandOutput{-1, "", " \xff killed\n"}), "[spike] net probe curl exit -1: \xEF\xBF\xBD killed");
  EXPECT_EQ(net_probe_message(SpawnError{"No such file or directory"}),
            "[spike] net probe spawn failed: No such file or directory");
}

TEST(Probes, TextIsCheckedAndRepairedByCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    bool well_formed;
    std::string repaired;  // what decode_trimmed makes of it
  };
  const std::string replacement = "\xEF\xBF\xBD";
  // Repair puts in one replacement character per bad byte, not per bad sequence: the four bytes
  // above U+10FFFF give four, and a three-byte character cut after two gives two. The NUL case
  // passes a length because the text would otherwise end at the NUL. In the last case the literal
  // is split so that b is not read as another hex digit of the escape.
  const Case cases[] = {
      {"ASCII with a NUL", std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"Chinese text", "速记 \xF0\x9F\x93\x9D", true, "速记 \xF0\x9F\x93\x9D"},
      {"overlong slash", "\xC0\xAF", false, replacement + replacement},
      {"surrogate half", "\xED\xA0\x80", false, replacement + replacement + replacement},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, replacement + replacement + replacement + replacement},
      {"cut off at the end", "ok \xE8\xAE", false, "ok " + replacement + replacement},
      {"stray continuation byte", "a\x80" "b", false, "a" + replacement + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.bytes), c.well_formed) << c.what;
    EXPECT_EQ(decode_trimmed(c.bytes), c.repaired) << c.what;
  }
}

TEST(Probes, RunCommandUsesAnArgumentVector) {
  // A shell would expand these; an argument vector passes them through untouched.
  auto out = std::get<CommandOutput>(run_command({"printf", "%s|%s", "$(id)", "a b;c"}));
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, "$(id)|a b;c");

  auto failed = std::get<CommandOutput>(run_command({"sh", "-c", "echo oops >&2; exit 3"}));
  EXPECT_EQ(failed.status, 3);
  // Standard error is captured apart from standard output, and trimming removes the newline added
  // by echo.
  EXPECT_EQ(decode_trimmed(failed.err), "oops");

  auto killed = std::get<CommandOutput>(run_command({"sh", "-c", "kill -9 $$"}));
  // A process ended by a signal has no exit code of its own, so it is reported as -1.
  EXPECT_EQ(killed.status, -1);

  auto missing = run_command({"mirelle-no-such-program"});
  ASSERT_TRUE(std::holds_alternative<SpawnError>(missing));
  EXPECT_EQ(std::get<SpawnError>(missing).message, "No such file or directory");
}

TEST(Probes, BothProbesReportToTheLog) {
  // Left alive on purpose: the detached probe threads may still be returning from their last line.
  auto* f = new FakeApp;
  // Static, because the detached threads may still call the log function after this test has
  // returned.
  static std::mutex log_mutex;
  static std::vector<std::string> lines;
  f->app.log = [](std::string_view line) {
    std::lock_guard lock(log_mutex);
    lines.emplace_back(line);
  };
  f->env_vars["ZORV_SMOKE"] = "1";
  f->env_vars["ZORV_SERVICE_URL"] = "http://127.0.0.1:9/";  // discard port: nothing listens
  spike_boot_probes(f->app, {std::chrono::milliseconds(1), std::chrono::milliseconds(1)});

  auto count = [&] {
    std::lock_guard lock(log_mutex);
    return lines.size();
  };
  // Waits up to 20 seconds (2000 rounds of 10 ms) but stops as soon as three lines are there.
  for (int i = 0; i < 2000 && count() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> seen;
  {
    // Copies under the lock so that the checks below need not hold it.
    std::lock_guard lock(log_mutex);
    seen = lines;
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "[smoke] ZORV_SMOKE=1 -> boot probes on");
  // The two probes run independently, so their lines may come in either order; only the first line
  // has a fixed place.
  bool curl_line = false, cycle_line = false;
  for (const auto& l : seen) {
    // Exit code 7 is curl's code for a failed connection, which is what a port without a listener
    // gives.
    curl_line |= l.starts_with("[spike] net probe curl exit 7: ");
    cycle_line |= l == "[spike] capture auto show/hide cycle done";
  }
  EXPECT_TRUE(curl_line);
  EXPECT_TRUE(cycle_line);
  // Two toggles were posted to the main thread: show, then the hide sequence.
  f->platform.run_posted();
  EXPECT_FALSE(f->platform.windows["capture"].visible);
  EXPECT_EQ(f->platform.journal.back(), "hide capture");
}

}  // namespace
}  // namespace mirelle::shell_test
