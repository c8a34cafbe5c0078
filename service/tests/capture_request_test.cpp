/*
 * Checks accepted_capture against a table of requests, each with either the exact refusal message
 * or the Submission it should become. One loop runs every row, and failures carry the row's
 * description.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/errors.h"
#include "fragments/capture_request.h"

using namespace mirelle;

namespace {

// Rows use designated initialisers, so fields left out keep their defaults; a refused row leaves
// expected out altogether, since it is never compared.
struct Case {
  const char* what;
  CaptureRequest request;
  std::string refusal;  // empty: accepted
  Submission expected{};
};

std::string many(size_t n) { return std::string(n, 'x'); }
// This character takes three bytes in UTF-8, so 32 of them are 96 bytes: the row passes only if
// the channel limit of 32 counts characters, not bytes.
std::string many_han(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "记";
  return s;
}

}  // namespace

TEST(CaptureRequest, AcceptsWhatTheRulesAllowAndSaysWhyNot) {
  const std::vector<Case> cases = {
      {"trimmed content, default channel", {.content = "  明天开会 \n"}, "", {.content = "明天开会"}},
      {"blank content", {.content = " \t\u3000"}, "内容不能为空"},
      {"no content", {}, "内容不能为空"},
      {"an empty channel is the hotkey", {.content = "a", .channel = ""}, "", {.content = "a", .channel = "hotkey"}},
      {"a named channel", {.content = "a", .channel = "share"}, "", {.content = "a", .channel = "share"}},
      {"channel of 32 characters", {.content = "a", .channel = many_han(32)}, "", {.content = "a", .channel = many_han(32)}},
      {"channel of 33 characters", {.content = "a", .channel = many(33)}, "字段 channel 太长了"},
      {"an empty client id is none", {.content = "a", .client_id = ""}, "", {.content = "a"}},
      {"client id of 129 characters", {.content = "a", .client_id = many(129)}, "字段 clientId 太长了"},
      {"source app of 201 characters", {.content = "a", .source_app = many(201)}, "字段 sourceApp 太长了"},
      {"capture time and source app kept",
       {.content = "a", .client_id = "c1", .captured_at = "2027-01-03T10:00:00.000Z", .source_app = "微信"},
       "",
       {.content = "a", .client_id = "c1", .captured_at = "2027-01-03T10:00:00.000Z", .source_app = "微信"}},
  };
  for (const auto& c : cases) {
    if (!c.refusal.empty()) {
      try {
        accepted_capture(c.request);
        // Records the failure without leaving the test, so the remaining rows still run.
        ADD_FAILURE() << c.what << ": accepted";
      } catch (const ApiError& e) {
        EXPECT_EQ(e.status, 400) << c.what;
        EXPECT_EQ(std::string(e.what()), c.refusal) << c.what;
      }
      continue;
    }
    // If an acceptable request is refused, the ApiError is not caught here and ends the whole
    // test, skipping later rows.
    Submission got = accepted_capture(c.request);
    EXPECT_EQ(got.content, c.expected.content) << c.what;
    EXPECT_EQ(got.channel, c.expected.channel) << c.what;
    EXPECT_EQ(got.client_id, c.expected.client_id) << c.what;
    EXPECT_EQ(got.captured_at, c.expected.captured_at) << c.what;
    EXPECT_EQ(got.source_app, c.expected.source_app) << c.what;
  }
}
