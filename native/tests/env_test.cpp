/*
 * Checks a wrapper around an environment lookup that answers a ZORV_ name from its MIRELLE_
 * counterpart when the new name is unset, and warns when it does. The first test runs a table of
 * cases, and the second repeats lookups on one wrapper to see that the warnings do not repeat.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diag/env.h"

using namespace mirelle;

namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> vars;
  const char* asked;
  // An empty optional means unset, which differs from a variable set to the empty string.
  std::optional<std::string> value;
  bool warns;
};

}  // namespace

TEST(FormerPrefix, NewNameWinsAndTheOldOneIsReadOnlyForZorvNames) {
  const std::vector<Case> cases = {
      {"new name only", {{"ZORV_GPU", "never"}}, "ZORV_GPU", "never", false},
      {"old name only", {{"MIRELLE_GPU", "always"}}, "ZORV_GPU", "always", true},
      {"both: the new one", {{"ZORV_GPU", "never"}, {"MIRELLE_GPU", "always"}}, "ZORV_GPU", "never", false},
      {"an empty new one still counts as set", {{"ZORV_GPU", ""}, {"MIRELLE_GPU", "always"}}, "ZORV_GPU", "", false},
      {"neither", {}, "ZORV_GPU", std::nullopt, false},
      {"other names are not rewritten", {{"MIRELLE_HOME", "/x"}}, "HOME", std::nullopt, false},
      {"an old name asked directly is plain", {{"MIRELLE_GPU", "always"}}, "MIRELLE_GPU", "always", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    // Built anew for each row, since a wrapper remembers which names it has warned about. Both
    // lambdas refer to locals of this iteration, so the wrapper must not outlive it.
    Env env = with_former_prefix(
        [&](const char* name) -> std::optional<std::string> {
          auto it = c.vars.find(name);
          if (it == c.vars.end()) return std::nullopt;
          return it->second;
        },
        [&](const std::string& message) { warnings.push_back(message); });
    EXPECT_EQ(env(c.asked), c.value) << c.what;
    EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.what;
    if (c.warns) {
      EXPECT_NE(warnings[0].find("MIRELLE_GPU"), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find("ZORV_GPU"), std::string::npos) << warnings[0];
    }
  }
}

TEST(FormerPrefix, SaysSoOncePerName) {
  std::vector<std::string> warnings;
  Env env = with_former_prefix(
      [](const char* name) -> std::optional<std::string> {
        std::string n = name;
        if (n == "MIRELLE_GPU" || n == "MIRELLE_SERVICE_RESTART_MS") return "1";
        return std::nullopt;
      },
      [&](const std::string& message) { warnings.push_back(message); });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(env("ZORV_GPU"), "1");
    EXPECT_EQ(env("ZORV_SERVICE_RESTART_MS"), "1");
  }
  // Six lookups over two names give two warnings, one for each name.
  EXPECT_EQ(warnings.size(), 2u);
}
