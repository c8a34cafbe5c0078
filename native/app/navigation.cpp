#include "app/navigation.h"

#include <string>

#include "app/config.h"

namespace mirelle {

bool is_app_page(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

Navigation decide_navigation(std::string_view uri, bool user_gesture) {
  // Frames created empty or from srcdoc inherit the page's origin and never leave it.
  if (is_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc") return Navigation::load;
  if ((uri.starts_with("https://") || uri.starts_with("http://")) && user_gesture) {
    return Navigation::open_in_browser;
  }
  return Navigation::refuse;
}

}  // namespace mirelle
