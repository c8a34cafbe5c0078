#pragma once
// What a web view may load: only pages of the app origin. Web links the user follows open in
// the user's browser; everything else is refused.

#include <string_view>

namespace mirelle {

enum class Navigation { load, open_in_browser, refuse };

// True for addresses under mirelle://app/ (the origin the bridge is offered to).
bool is_app_page(std::string_view uri);

Navigation decide_navigation(std::string_view uri, bool user_gesture);

}  // namespace mirelle
