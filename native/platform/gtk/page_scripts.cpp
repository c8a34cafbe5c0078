/*
 * Builds JavaScript source as text; nothing is run here. Values enter the source as JSON literals,
 * so quotes and backslashes in them cannot end a string early. The two bridge scripts come from
 * the asset bundle and are wrapped by started_script(), while the delivery functions build a DOM
 * event for the page.
 */
#include "platform/gtk/page_scripts.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/config.h"
#include "platform/gtk/assets.h"

namespace mirelle::gtk {

namespace {

std::string json_text(std::string_view text) {
  // Invalid UTF-8 becomes the replacement character; the default error handler would throw. The
  // text a"b comes out as "a\"b", quotes included.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string bundled_script(std::string_view path) {
  auto asset = load_asset(path);
  if (!asset) throw std::runtime_error("the front-end bundle has no " + std::string(path) + "; rebuild it (npm run build:web)");
  return std::move(asset->bytes);
}

}  // namespace

std::string started_script(std::string_view built, std::string_view start_args) {
  // The newline after `built` keeps a closing line comment in it from swallowing the start call.
  return "(() => {\n" + std::string(built) + "\nmirelleShellBridge.start(" + std::string(start_args) + ");\n})();";
}

std::string page_bridge_script() {
  return started_script(bundled_script(kPageBridgeAsset), json_text(kAppOrigin));
}

std::string world_relay_script() {
  return started_script(bundled_script(kWorldRelayAsset), json_text(kAppOrigin) + ", " + json_text(kMessageHandler));
}

std::string config_script(std::string_view service_url, std::string_view captcha_script_url) {
  nlohmann::json config = {{"serviceUrl", std::string(service_url)}, {"captchaScriptUrl", std::string(captcha_script_url)}};
  return "if (location.origin === " + json_text(kAppOrigin) + ") window.__ZORV_CONFIG__ = " +
         config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ";";
}

std::string delivery_script(std::string_view name, std::string_view payload_json, std::optional<std::int64_t> after_keys) {
  nlohmann::json message = {{"name", std::string(name)}, {"payload", std::string(payload_json)}};
  if (after_keys) message["afterKeys"] = *after_keys;
  // Encoded twice: the message becomes JSON text, and that text a string literal, so `detail` is a
  // string. A payload {"n":1} is itself a string inside the message and needs a second parse.
  nlohmann::json detail = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "document.dispatchEvent(new CustomEvent(" + json_text(kToPageChannel) + ", { detail: " +
         detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " }));";
}

std::string keys_handled_script(std::uint32_t id, std::int64_t after_keys) {
  nlohmann::json message = {{"keysHandled", id}, {"afterKeys", after_keys}};
  // Only numbers and fixed keys go in, so the strict dump has no bad UTF-8 to throw on.
  nlohmann::json detail = message.dump();
  return "document.dispatchEvent(new CustomEvent(" + json_text(kToPageChannel) + ", { detail: " + detail.dump() + " }));";
}

}  // namespace mirelle::gtk
