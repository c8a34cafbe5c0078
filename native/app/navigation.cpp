/*
 * Sorts addresses by plain prefix checks, without a full URL parser and without state.
 * decide_navigation tries app pages first, then the frame origin by way of web_origin, then web
 * links with a user gesture, and refuses what is left.
 */
#include "app/navigation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/config.h"

namespace mirelle {

bool is_app_page(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

bool is_app_download(std::string_view uri) {
  const std::string prefix = "blob:" + std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

std::string web_origin(std::string_view uri) {
  std::string_view scheme;
  if (uri.starts_with("https://")) {
    scheme = "https://";
  } else if (uri.starts_with("http://")) {
    scheme = "http://";
  } else {
    return {};
  }
  std::string_view rest = uri.substr(scheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos) {
    return {};
  }
  std::string origin = std::string(scheme) + std::string(authority);
  std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin;
}

Navigation decide_navigation(std::string_view uri, bool user_gesture, std::string_view frame_origin) {
  // Frames created empty or from srcdoc inherit the page's origin and never leave it.
  if (is_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc") return Navigation::load;
  // An empty frame_origin would otherwise equal the empty result of web_origin for a non-web
  // address, and that address would load in a frame.
  if (!frame_origin.empty() && web_origin(uri) == frame_origin) return Navigation::load_in_frame;
  if ((uri.starts_with("https://") || uri.starts_with("http://")) && user_gesture) {
    return Navigation::open_in_browser;
  }
  return Navigation::refuse;
}

}  // namespace mirelle
