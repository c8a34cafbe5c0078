#include "platform/gtk/page_scripts.h"

#include <nlohmann/json.hpp>

namespace mirelle::gtk {

// The page world and the bridge world share the DOM but no script objects, so they talk
// through DOM events carrying JSON text. Page scripts never see the native handler: it exists
// only in the bridge world, which runs only in the top frame of app pages.
const char* const kPageBridgeScript = R"js((() => {
  if (location.origin !== "mirelle://app" || window.top !== window) return;
  const OUT = "mirelle-bridge-out", IN = "mirelle-bridge-in";
  const NAME = /^[\p{Alphabetic}\p{N}\-\/:_]+$/u;
  const send = (message) => document.dispatchEvent(new CustomEvent(OUT, { detail: JSON.stringify(message) }));
  const handlers = new Map();
  let nextId = 1;

  const dispatch = (message) => {
    // The shell asks to hear when the keys it names have all been handled.
    if (typeof message.keysHandled === "number") {
      send({ kind: "keys-handled", id: message.keysHandled });
      return;
    }
    let payload;
    try { payload = JSON.parse(message.payload); } catch { payload = null; }
    for (const entry of [...handlers.values()]) {
      if (entry.name !== message.name) continue;
      try { entry.handler({ payload }); } catch (error) { console.error(error); }
    }
  };

  // The view hands keys to the page one at a time, so an event the shell sends right after a
  // key can arrive first. An event sent "after the keys" names how many key presses the window
  // had received; it waits until every one of them is handled here, and it comes before the
  // handling of any key after them. A count that never comes (the page started after some keys)
  // lets it go after a second.
  let keysTaken = 0;
  const heldBack = [];
  const KEYS_NEVER_COME_MS = 1000;
  const release = (due) => {
    for (let i = 0; i < heldBack.length;) {
      const entry = heldBack[i];
      if (!due(entry)) { i++; continue; }
      heldBack.splice(i, 1);
      clearTimeout(entry.timer);
      dispatch(entry.message);
    }
  };
  window.addEventListener("keydown", (event) => {
    if (!event.isTrusted) return;
    release((entry) => entry.afterKeys <= keysTaken);  // the keys before this one are handled
    keysTaken++;
    if (heldBack.some((entry) => entry.afterKeys <= keysTaken)) {
      setTimeout(() => release((entry) => entry.afterKeys <= keysTaken), 0);
    }
  }, true);

  document.addEventListener(IN, (event) => {
    if (typeof event.detail !== "string") return;
    let message;
    try { message = JSON.parse(event.detail); } catch { return; }
    if (typeof message.afterKeys !== "number" || message.afterKeys <= keysTaken) {
      dispatch(message);
      return;
    }
    const entry = { message, afterKeys: message.afterKeys };
    entry.timer = setTimeout(() => release((other) => other === entry), KEYS_NEVER_COME_MS);
    heldBack.push(entry);
  });

  const bridge = {
    emit(name, payload) {
      if (typeof name !== "string" || !NAME.test(name)) {
        return Promise.reject(new Error("invalid event name: " + String(name)));
      }
      let text;
      try { text = JSON.stringify(payload === undefined ? null : payload); } catch (error) { return Promise.reject(error); }
      send({ kind: "emit", name, payload: text === undefined ? "null" : text });
      return Promise.resolve();
    },
    listen(name, handler) {
      if (typeof name !== "string" || !NAME.test(name)) {
        return Promise.reject(new Error("invalid event name: " + String(name)));
      }
      if (typeof handler !== "function") return Promise.reject(new TypeError("handler must be a function"));
      const id = nextId++;
      handlers.set(id, { name, handler });
      return Promise.resolve(() => { handlers.delete(id); });
    },
  };
  Object.defineProperty(window, "__ZORV_BRIDGE__", { value: Object.freeze(bridge), enumerable: true });

  // Drag regions: a primary-button press on a marked element moves the window; the value "deep"
  // covers the whole subtree, except elements marked data-zorv-no-drag.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    for (let el = event.target; el instanceof Element; el = el.parentElement) {
      if (el.hasAttribute("data-zorv-no-drag")) return;
      if (!el.hasAttribute("data-zorv-drag-region")) continue;
      if (el === event.target || el.getAttribute("data-zorv-drag-region") === "deep") {
        event.preventDefault();
        send({ kind: "drag" });
      }
      return;
    }
  }, true);
})();)js";

const char* const kWorldRelayScript = R"js((() => {
  if (location.origin !== "mirelle://app" || window.top !== window) return;
  document.addEventListener("mirelle-bridge-out", (event) => {
    if (typeof event.detail === "string") window.webkit.messageHandlers.mirelle.postMessage(event.detail);
  });
})();)js";

std::string config_script(std::string_view service_url, std::string_view captcha_script_url) {
  nlohmann::json config = {{"serviceUrl", std::string(service_url)}, {"captchaScriptUrl", std::string(captcha_script_url)}};
  return "if (location.origin === \"mirelle://app\") window.__ZORV_CONFIG__ = " +
         config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ";";
}

std::string delivery_script(std::string_view name, std::string_view payload_json, std::optional<std::int64_t> after_keys) {
  nlohmann::json message = {{"name", std::string(name)}, {"payload", std::string(payload_json)}};
  if (after_keys) message["afterKeys"] = *after_keys;
  nlohmann::json detail = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "document.dispatchEvent(new CustomEvent(\"mirelle-bridge-in\", { detail: " +
         detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " }));";
}

std::string keys_handled_script(std::uint32_t id, std::int64_t after_keys) {
  nlohmann::json message = {{"keysHandled", id}, {"afterKeys", after_keys}};
  nlohmann::json detail = message.dump();
  return "document.dispatchEvent(new CustomEvent(\"mirelle-bridge-in\", { detail: " + detail.dump() + " }));";
}

}  // namespace mirelle::gtk
