#pragma once
// What a web view may load: only pages of the app origin, plus the captcha vendor's challenge
// frames. Web links the user follows open in the user's browser; everything else is refused.

#include <string>
#include <string_view>

namespace mirelle {

// load_in_frame: only a frame inside an app page may show it, never the window itself.
enum class Navigation { load, load_in_frame, open_in_browser, refuse };

// True for addresses under mirelle://app/ (the origin the bridge is offered to).
bool is_app_page(std::string_view uri);
// An object URL the app page made (a file it hands to the user), not one of another origin.
bool is_app_download(std::string_view uri);

// "scheme://host[:port]" of an http(s) address, lower-cased; empty for anything else (and for
// addresses with user info, which could pass one host off as another).
std::string web_origin(std::string_view uri);

// `frame_origin`: the origin whose pages may load in frames (the captcha vendor's), or empty.
Navigation decide_navigation(std::string_view uri, bool user_gesture, std::string_view frame_origin = {});

}  // namespace mirelle
