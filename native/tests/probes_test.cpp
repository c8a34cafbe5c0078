/*
 * Exercises the boot probes: their switch, the wording of the network result, the command runner
 * and a complete run on threads. run_command is tried on real child processes. The last case
 * starts both probes with delays of 1 ms, collects their log lines under a mutex and then runs the
 * work they posted for the main thread.
 */
#include "diag/probes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_platform.h"

namespace mirelle::shell_test {
namespace {

TEST(Probes, OnlyExactlyOneSwitchesThemOn) {
  // Unset and empty are separate cases, and "1 " with a trailing space stays off, so the value is
  // neither trimmed nor parsed as a number.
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
  EXPECT_TRUE(off.log.empty());
}

TEST(Probes, NetProbeLines) {
  EXPECT_EQ(net_probe_message(CommandOutput{0, "200", ""}), "[spike] net probe: HTTP 200");
  EXPECT_EQ(net_probe_message(CommandOutput{7, "000", "curl: (7) Failed to connect\n"}),
            "[spike] net probe curl exit 7: curl: (7) Failed to connect");
  // The byte 0xff is not valid UTF-8 and becomes U+FFFD, written as EF BF BD; the blanks around
  // the text are trimmed.
  EXPECT_EQ(net_probe_message(CommandOutput{-1, "", " \xff killed\n"}), "[spike] net probe curl exit -1: \xEF\xBF\xBD killed");
  EXPECT_EQ(net_probe_message(SpawnError{"No such file or directory"}),
            "[spike] net probe spawn failed: No such file or directory");
}

TEST(Probes, RunCommandUsesAnArgumentVector) {
  // A shell would expand these; an argument vector passes them through untouched.
  auto out = std::get<CommandOutput>(run_command({"printf", "%s|%s", "$(id)", "a b;c"}));
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, "$(id)|a b;c");

  auto failed = std::get<CommandOutput>(run_command({"sh", "-c", "echo oops >&2; exit 3"}));
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(decode_trimmed(failed.err), "oops");

  auto killed = std::get<CommandOutput>(run_command({"sh", "-c", "kill -9 $$"}));
  // A child ended by a signal has no exit code. -1 lies outside the 0 to 255 of a normal exit, so
  // the two cannot be confused.
  EXPECT_EQ(killed.status, -1);

  auto missing = run_command({"mirelle-no-such-program"});
  // Failing to start is a different alternative from running and failing; the std::get below would
  // throw on the wrong one.
  ASSERT_TRUE(std::holds_alternative<SpawnError>(missing));
  EXPECT_EQ(std::get<SpawnError>(missing).message, "No such file or directory");
}

TEST(Probes, BothProbesReportToTheLog) {
  // Left alive on purpose: the detached probe threads may still be returning from their last line.
  auto* f = new FakeApp;
  // Static storage keeps the mutex and the lines alive for a probe thread that is still logging
  // after the test body has returned.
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
  // Waits at most 2000 times 10 ms, about 20 s, so a lost line fails the count below and does not
  // hang the run.
  for (int i = 0; i < 2000 && count() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<std::string> seen;
  {
    std::lock_guard lock(log_mutex);
    seen = lines;
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "[smoke] ZORV_SMOKE=1 -> boot probes on");
  // The probes run side by side and their lines may come in either order; only the opening line
  // has a fixed place.
  bool curl_line = false, cycle_line = false;
  for (const auto& l : seen) {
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
