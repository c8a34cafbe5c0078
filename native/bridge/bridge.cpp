/*
 * Translates between bridge events and calls into the shell. Listeners decode a JSON payload into
 * a plain value and pass it on: the hotkey change is handled within the listener, the capture
 * events are posted as tasks. Both hold a reference to the App, which must outlive them.
 */
#include "bridge/bridge.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <nlohmann/json.hpp>

#include "capture/capture_window.h"
#include "hotkey/shortcut.h"

namespace mirelle::bridge {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past one whole code point and makes c negative for ill-formed UTF-8, so
    // broken bytes refuse the name.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    bool alphanumeric = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
    if (!alphanumeric) return false;
  }
  return true;
}

std::string hotkey_from_payload(std::string_view payload_json) {
  // With exceptions off, malformed JSON yields a discarded value that is not a string, so it takes
  // the same fallback as null or 42.
  auto payload = nlohmann::json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
  if (payload.is_string()) return payload.get<std::string>();
  return std::string(kDefaultHotkey);
}

bool is_hand_off_end(std::string_view payload_json) {
  auto payload = nlohmann::json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
  return payload.is_string() && payload.get<std::string>() == "hand-off";
}

std::optional<ToggleAnswer> toggle_answer_from_payload(std::string_view payload_json) {
  auto payload = nlohmann::json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_object()) return std::nullopt;
  auto press = payload.find("press");
  auto another = payload.find("anotherOne");
  if (press == payload.end() || !press->is_number_unsigned() || another == payload.end() || !another->is_boolean()) {
    return std::nullopt;
  }
  auto number = press->get<std::uint64_t>();
  // Zero means no press is waiting, and a larger number would be cut by the cast: 4294967297 would
  // become 1 and could answer press 1.
  if (number == 0 || number > UINT32_MAX) return std::nullopt;
  return ToggleAnswer{static_cast<std::uint32_t>(number), another->get<bool>()};
}

void emit(App& app, std::string_view name, std::string_view payload_json) {
  if (!is_valid_event_name(name)) return;
  app.platform.emit(name, payload_json);
}

void register_native_listeners(App& app) {
  app.platform.listen("zorv:hotkey-changed", [&app](std::string_view payload) {
    register_shortcut_for_page(app, hotkey_from_payload(payload));
  });
  app.platform.listen("zorv:capture-closed", [&app](std::string_view payload) {
    // Decoded before posting, because payload is a view whose text may be gone when the task runs.
    bool hand_off_end = is_hand_off_end(payload);
    app.platform.post([&app, hand_off_end] { on_capture_closed(app, hand_off_end); });
  });
  app.platform.listen("zorv:capture-toggle-answer", [&app](std::string_view payload) {
    auto answer = toggle_answer_from_payload(payload);
    // The waiting press stays set, so the timeout in toggle_capture decides instead.
    if (!answer) return;
    app.platform.post([&app, answer = *answer] { on_capture_toggle_answer(app, answer.press, answer.another_one); });
  });
  // Only the Capture page sends it; the line itself is the Main page's business.
  app.platform.listen("zorv:captured", [&app](std::string_view) {
    app.platform.post([&app] { on_hand_off_started(app); });
  });
}

}  // namespace mirelle::bridge
