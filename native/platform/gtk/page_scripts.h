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
// The DOM event on `document` that carries the shell's messages into the page world (the page
// bridge listens for the same name, BridgeChannel.toPage in web/core/events.ts).
inline constexpr std::string_view kToPageChannel = "mirelle-bridge-in";

// The bridge's two scripts are built with the front end (web/shell-bridge) and embedded with it.
// Page world: window.__ZORV_BRIDGE__, the order of events and keys, and the drag regions.
inline constexpr std::string_view kPageBridgeAsset = "/shell-bridge/page.js";
// Bridge world: relays between the page world and the native handler.
inline constexpr std::string_view kWorldRelayAsset = "/shell-bridge/relay.js";

// A built bridge script (it defines one global, `mirelleShellBridge`) wrapped so that the global
// stays inside, and started with `start_args` (JSON values, comma-separated).
std::string started_script(std::string_view built, std::string_view start_args);
// The two scripts from the embedded bundle, started for the app origin; throws when the bundle
// lacks them (a front end built without its bridge).
std::string page_bridge_script();
std::string world_relay_script();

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
