/*
 * Checks, table by table, how addresses are sorted: whether a navigation loads in the view, loads
 * in a frame, goes to the browser or is refused, and whether a download belongs to the app. The
 * functions are called directly with strings and share no state between cases. web_origin feeds
 * decide_navigation: the origin it derives from a configured script address is the third argument
 * that opens frames to that origin.
 */
#include "app/navigation.h"

#include <gtest/gtest.h>

namespace mirelle::shell_test {
namespace {

TEST(Navigation, OnlyTheAppOriginLoads) {
  struct Case {
    const char* uri;
    bool gesture;
    Navigation expected;
  };
  const Case cases[] = {
      {"mirelle://app/index.html", false, Navigation::load},
      {"mirelle://app/capture.html", false, Navigation::load},
      {"mirelle://app/index.html?capture=1", false, Navigation::load},
      {"about:blank", false, Navigation::load},
      {"about:srcdoc", false, Navigation::load},
      {"https://example.org/", true, Navigation::open_in_browser},
      {"http://127.0.0.1:8733/", true, Navigation::open_in_browser},
      {"https://example.org/", false, Navigation::refuse},  // scripted redirects never leave
      {"mirelle://app.evil/index.html", true, Navigation::refuse},
      {"mirelle://app@evil/index.html", true, Navigation::refuse},
      {"mirelle://other/index.html", true, Navigation::refuse},
      {"mirelle://app", true, Navigation::refuse},
      {"data:text/html,<script>1</script>", true, Navigation::refuse},
      {"file:///etc/passwd", true, Navigation::refuse},
      {"javascript:alert(1)", true, Navigation::refuse},
      {"about:config", true, Navigation::refuse},
      {"ftp://example.org/", true, Navigation::refuse},
      {"", true, Navigation::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.uri, c.gesture), c.expected) << c.uri;
}

TEST(Navigation, TheCaptchaOriginLoadsInFramesOnly) {
  // The host is lower-cased and the path dropped. The check below is an ASSERT because the table
  // means nothing if this origin is wrong or empty.
  const std::string vendor = web_origin("https://Turing.Captcha.qcloud.com/TCaptcha.js");
  ASSERT_EQ(vendor, "https://turing.captcha.qcloud.com");
  struct Case {
    const char* uri;
    Navigation expected;
  };
  // Scheme, host and port must all agree with the origin, ignoring the case of the host. A
  // different port, a longer host that merely starts the same, a parent domain, or a user name
  // before the @ is enough for refusal, so a plain prefix comparison would not do.
  const Case cases[] = {
      {"https://turing.captcha.qcloud.com/cap_union_new_show?aid=1", Navigation::load_in_frame},
      {"https://TURING.captcha.qcloud.com/", Navigation::load_in_frame},
      {"http://turing.captcha.qcloud.com/", Navigation::refuse},  // another scheme is another origin
      {"https://turing.captcha.qcloud.com:8443/", Navigation::refuse},
      {"https://turing.captcha.qcloud.com.evil.org/", Navigation::refuse},
      {"https://evil.org@turing.captcha.qcloud.com/", Navigation::refuse},
      {"https://captcha.qcloud.com/", Navigation::refuse},
      {"mirelle://app/index.html", Navigation::load},
  };
  // With the gesture false, a web address outside the origin comes out as refuse and not as
  // open_in_browser.
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.uri, false, vendor), c.expected) << c.uri;
  // Without a configured origin nothing loads in frames.
  EXPECT_EQ(decide_navigation("https://turing.captcha.qcloud.com/", false, ""), Navigation::refuse);
}

TEST(Navigation, WebOrigin) {
  // The origin ends at the first slash, question mark or hash, and an explicit port is kept. An
  // empty result means no usable origin: it covers user names in the address, a missing host,
  // other schemes and empty input.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:4100/captcha.js", "http://127.0.0.1:4100"},
      {"https://Example.org", "https://example.org"},
      {"https://example.org?x=1", "https://example.org"},
      {"https://example.org#top", "https://example.org"},
      {"https://u:p@example.org/", ""},
      {"https:///path", ""},
      {"mirelle://app/index.html", ""},
      {"ftp://example.org/", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(web_origin(uri), origin) << uri;
}

TEST(Navigation, AppDownload) {
  const std::pair<const char*, bool> cases[] = {
      {"blob:mirelle://app/5f0c-4e", true},
      {"blob:https://turing.captcha.qcloud.com/5f0c", false},  // a frame's file is not the app's
      {"blob:null/5f0c", false},
      {"blob:mirelle://application/5f0c", false},
      {"mirelle://app/index.html", false},
      {"blob:mirelle://app", false},
      {"", false},
  };
  for (const auto& [uri, app] : cases) EXPECT_EQ(is_app_download(uri), app) << uri;
}

}  // namespace
}  // namespace mirelle::shell_test
