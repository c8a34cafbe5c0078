#pragma once
// Scripts the shell puts into its own pages (top frame of the app origin only).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelle::gtk {

// Name of the isolated script world that alone can reach the native message handler.
inline constexpr const char* kBridgeWorld = "mirelle-bridge";
inline constexpr const char* kMessageHandler = "mirelle";

// Page world: window.__ZORV_BRIDGE__ and the drag regions.
extern const char* const kPageBridgeScript;
// Bridge world: relays between the page world and the native handler.
extern const char* const kWorldRelayScript;

// window.__ZORV_CONFIG__ for the given service base URL.
std::string config_script(std::string_view service_url, std::string_view captcha_script_url);
// Delivers one bridge event to the page; evaluated in the bridge world. With `after_keys`, the
// page holds it back until it has taken that many key presses (or a second has passed).
std::string delivery_script(std::string_view name, std::string_view payload_json,
                            std::optional<std::int64_t> after_keys = std::nullopt);
// Asks the page to answer `keys-handled` with `id` once it has taken `after_keys` key presses and
// run their handlers (or a second has passed).
std::string keys_handled_script(std::uint32_t id, std::int64_t after_keys);

}  // namespace mirelle::gtk
