/*
 * Exercises the checks on incoming HTTP requests and the security policy for pages. parse_body
 * either returns or throws an ApiError with a status, and the typed getters then read fields from
 * a parsed record. The header checks and the policy builder work on plain values, so no server is
 * started and no state passes between tests. Accepted inputs stand beside near misses, which pin
 * down where a rule stops.
 */
#include "api/json_body.h"

#include <gtest/gtest.h>

#include "api/errors.h"
#include "api/http_server.h"

using namespace mirelle;

namespace {

// The 200 is this helper's own sign for "nothing thrown". An exception of an unrelated type is not
// caught and fails the test.
int status_of(const std::string& body) {
  try {
    parse_body(body);
    return 200;
  } catch (const ApiError& e) {
    return e.status;
  }
}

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
  // The outer object counts towards the depth: 31 arrays inside it make 32 levels and pass, 32
  // make 33 and are refused.
  for (const auto& c : cases) EXPECT_EQ(status_of(c.body), c.status) << c.body;
}

TEST(JsonBody, FieldTypesAreChecked) {
  Json b = Json::parse(R"({"s":"x","n":3,"b":true,"blank":"  ","nil":null})");
  EXPECT_EQ(opt_string(b, "s"), "x");
  EXPECT_FALSE(opt_string(b, "missing").has_value());
  // An explicit null reads as absent, not as a wrong type.
  EXPECT_FALSE(opt_string(b, "nil").has_value());
  EXPECT_THROW(opt_string(b, "n"), ApiError);
  EXPECT_THROW(need_string(b, "blank"), ApiError);
  EXPECT_THROW(opt_bool(b, "s"), ApiError);
  EXPECT_EQ(opt_int(b, "n"), 3);
  // true is not converted to 1.
  EXPECT_THROW(opt_int(b, "b"), ApiError);
}

TEST(HttpChecks, HostAndOrigin) {
  EXPECT_TRUE(host_allowed("127.0.0.1:8733", 8733));
  EXPECT_TRUE(host_allowed("localhost:8733", 8733));
  // A host without a port passes, while a different port does not.
  EXPECT_TRUE(host_allowed("127.0.0.1", 8733));
  EXPECT_FALSE(host_allowed("127.0.0.1:9999", 8733));
  EXPECT_FALSE(host_allowed("evil.example:8733", 8733));
  EXPECT_FALSE(host_allowed("", 8733));
  EXPECT_TRUE(origin_allowed("mirelle://app", 8733));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:8733", 8733));
  // This port differs from the service's and is still accepted; the 8734 case below shows that a
  // differing port is not accepted in general.
  EXPECT_TRUE(origin_allowed("http://localhost:5173", 8733));
  EXPECT_FALSE(origin_allowed("http://127.0.0.1:8734", 8733));
  // A comparison by prefix would let this one through.
  EXPECT_FALSE(origin_allowed("mirelle://app.evil", 8733));
  // Browsers send the word null for an opaque origin, such as a sandboxed frame.
  EXPECT_FALSE(origin_allowed("null", 8733));
}

TEST(HttpChecks, PublicOriginsMatchExactly) {
  std::vector<std::string> site = {"https://notes.example.org"};
  EXPECT_TRUE(origin_allowed("https://notes.example.org", 8733, site));
  EXPECT_TRUE(origin_allowed("mirelle://app", 8733, site));
  // The near misses vary the ending, scheme, port, letter case, trailing slash and host.
  for (const char* other : {"https://notes.example.org.evil.example", "http://notes.example.org", "https://notes.example.org:8443",
                            "https://NOTES.example.org", "https://notes.example.org/", "https://evil.example"})
    EXPECT_FALSE(origin_allowed(other, 8733, site)) << other;
}

// Origins are compared exactly, so a configured one must have the browser's form: lower-case host,
// no path, no default port. An empty result means no problem was found.
TEST(HttpChecks, APublicOriginIsWrittenAsBrowsersWriteIt) {
  for (const char* good : {"https://notes.example.org", "https://notes.example.org:8443", "http://127.0.0.1:8080", "https://[::1]:9443"})
    EXPECT_EQ(public_origin_problem(good), std::nullopt) << good;
  for (const char* bad : {"notes.example.org", "https://", "https://notes.example.org/", "https://notes.example.org/app",
                          "https://Notes.example.org", "https://notes.example.org:443", "http://notes.example.org:80",
                          "https://notes.example.org:x", "https://user@notes.example.org", "ftp://notes.example.org"})
    EXPECT_NE(public_origin_problem(bad), std::nullopt) << bad;
}

TEST(HttpChecks, OnlyJsonContentTypesAreReadAsJson) {
  for (const char* yes : {"application/json", "application/json; charset=utf-8", "Application/JSON", " application/json ;charset=UTF-8"})
    EXPECT_TRUE(is_json_content_type(yes)) << yes;
  // Searching for the JSON type anywhere would accept the charset case, and matching its beginning
  // would accept jsonp.
  for (const char* no : {"", "text/plain", "text/plain; charset=application/json", "application/x-www-form-urlencoded",
                         "multipart/form-data; boundary=x", "application/jsonp", "application/json-seq"})
    EXPECT_FALSE(is_json_content_type(no)) << no;
}

TEST(HttpChecks, PagePolicyAllowsOnlyTheSiteItselfUnlessACaptchaIsConfigured) {
  std::string plain = page_security_policy(false);
  EXPECT_NE(plain.find("default-src 'self'"), std::string::npos);
  EXPECT_NE(plain.find("frame-ancestors 'none'"), std::string::npos);
  // The semicolon in the searched text proves that nothing follows 'self' in this directive.
  EXPECT_NE(plain.find("script-src 'self';"), std::string::npos);  // no inline script
  EXPECT_EQ(plain.find("qcloud"), std::string::npos);
  EXPECT_NE(page_security_policy(true).find("script-src 'self' https://*.qcloud.com"), std::string::npos);
}

TEST(HttpChecks, InlineScriptsOfThePageAreAllowedByTheirHash) {
  // The hash of "alert(1)" as browsers compute it for a CSP source.
  std::string html = "<head><script>alert(1)</script><script type=\"module\" src=\"/assets/a.js\"></script></head>";
  auto hashes = inline_script_hashes(html);
  // The second script is loaded through src and has no inline text, so it adds no hash.
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  EXPECT_NE(page_security_policy(false, hashes).find("script-src 'self' 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"),
            std::string::npos);
}

}  // namespace
