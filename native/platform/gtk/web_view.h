#pragma once
// A web view for one of the shell's pages: app-origin navigation only, the bridge and config
// scripts in the top frame, and the native end of the bridge.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "diag/env.h"

namespace mirelle::gtk {

// The view's ViewHooks are kept under this key; clearing it cuts the view off from its hooks.
inline constexpr const char* kViewHooksKey = "mirelle-hooks";

struct ViewHooks {
  // A page emitted a bridge event (name already checked, payload is JSON text).
  std::function<void(std::string name, std::string payload)> on_emit;
  // A primary-button press on a drag region.
  std::function<void()> on_drag;
  // The page has handled the keys a request_keys_handled() named.
  std::function<void(std::uint32_t id)> on_keys_handled;
};

// `related` shares its web process with the new view (null for the first view).
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related, const Env& env, bool transparent,
                               ViewHooks hooks);

// The view shows a page of the app origin.
bool shows_app_page(WebKitWebView* view);

// Hands a bridge event to the page's listeners; pages not of the app origin get nothing. With
// `after_keys`, the page holds the event back until it has taken that many key presses.
void deliver_event(WebKitWebView* view, std::string_view name, std::string_view payload_json,
                   std::optional<std::int64_t> after_keys = std::nullopt);

// Asks the page to say (through ViewHooks::on_keys_handled) when it has handled `after_keys` key
// presses, the handlers of the last one included.
void request_keys_handled(WebKitWebView* view, std::uint32_t id, std::int64_t after_keys);

}  // namespace mirelle::gtk
