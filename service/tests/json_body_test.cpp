/*
 * Checks what a request must pass: a body that is a JSON object of limited depth, fields of the
 * right type, and a known host and origin. Refusals of a body or field arrive as ApiError, while
 * the host and origin checks return a plain bool.
 */
#include "api/json_body.h"

#include <gtest/gtest.h>

#include "api/errors.h"
#include "api/http_server.h"

using namespace mirelle;

namespace {

// 200 stands for a body that parsed without an exception, so the table can hold accepted and
// refused bodies alike.
int status_of(const std::string& body) {
  try {
    parse_body(body);
    return 200;
  } catch (const ApiError& e) {
    return e.status;
  }
}

// The outer object counts as a level: 31 arrays inside it make 32 and pass, 32 make 33 and are
// refused.
TEST(JsonBody, RefusesWhatIsNotAShallowRecord) {
  struct C {
    std::string body;
    int status;
  } cases[] = {
      {R"({"content":"x"})", 200},
      {R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", 200},  // brackets inside a string do not count
      {"{", 400},
      {"", 400},
      {"[1,2]", 400},
      {"\"text\"", 400},
      {"{\"a\":\"\xff\"}", 400},  // not UTF-8
      {std::string(40, '[') + std::string(40, ']'), 400},
      {"{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}", 200},
      {"{\"a\":" + std::string(32, '[') + std::string(32, ']') + "}", 400},
  };
  for (const auto& c : cases) EXPECT_EQ(status_of(c.body), c.status) << c.body;
}

TEST(JsonBody, FieldTypesAreChecked) {
  // A null field reads like a missing one, while a value of the wrong type throws. need_string
  // also refuses a string of spaces.
  Json b = Json::parse(R"({"s":"x","n":3,"b":true,"blank":"  ","nil":null})");
  EXPECT_EQ(opt_string(b, "s"), "x");
  EXPECT_FALSE(opt_string(b, "missing").has_value());
  EXPECT_FALSE(opt_string(b, "nil").has_value());
  EXPECT_THROW(opt_string(b, "n"), ApiError);
  EXPECT_THROW(need_string(b, "blank"), ApiError);
  EXPECT_THROW(opt_bool(b, "s"), ApiError);
  EXPECT_EQ(opt_int(b, "n"), 3);
  EXPECT_THROW(opt_int(b, "b"), ApiError);
}

TEST(HttpChecks, HostAndOrigin) {
  EXPECT_TRUE(host_allowed("127.0.0.1:8733", 8733));
  EXPECT_TRUE(host_allowed("localhost:8733", 8733));
  // A host without a port is accepted, but a port that is given must match.
  EXPECT_TRUE(host_allowed("127.0.0.1", 8733));
  EXPECT_FALSE(host_allowed("127.0.0.1:9999", 8733));
  EXPECT_FALSE(host_allowed("evil.example:8733", 8733));
  EXPECT_FALSE(host_allowed("", 8733));
  EXPECT_TRUE(origin_allowed("mirelle://app", 8733));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:8733", 8733));
  // This development address passes although its port is not the service's own; 8734 below does
  // not.
  EXPECT_TRUE(origin_allowed("http://localhost:5173", 8733));
  EXPECT_FALSE(origin_allowed("http://127.0.0.1:8734", 8733));
  // The app's origin must match as a whole, not just by its beginning.
  EXPECT_FALSE(origin_allowed("mirelle://app.evil", 8733));
  EXPECT_FALSE(origin_allowed("null", 8733));
}

}  // namespace
