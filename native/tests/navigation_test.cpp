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

}  // namespace
}  // namespace mirelle::shell_test
