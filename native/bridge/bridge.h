#pragma once
// The native side of the event bridge: the event-name rule, the shell's one outgoing event and
// its listeners.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace mirelle::bridge {

// Letters or digits of any script, or one of - / : _ ; at least one character.
bool is_valid_event_name(std::string_view name);

// The hotkey text carried by a zorv:hotkey-changed payload; the default combination unless the
// payload is a JSON string.
std::string hotkey_from_payload(std::string_view payload_json);

// The payload the Capture page sends with zorv:capture-closed at the end of a hand-off; any
// other payload is a dismissal.
inline constexpr std::string_view kHandOffEndPayload = R"("hand-off")";
bool is_hand_off_end(std::string_view payload_json);

// The Capture page's answer to zorv:capture-toggle: {"press": <the press's number>, "anotherOne":
// <whether a hand-off ran where the press fell>}; nothing for any other payload.
struct ToggleAnswer {
  std::uint32_t press = 0;
  bool another_one = false;
  bool operator==(const ToggleAnswer&) const = default;
};
std::optional<ToggleAnswer> toggle_answer_from_payload(std::string_view payload_json);

// Sends an event to every target; a refused name is dropped.
void emit(App& app, std::string_view name, std::string_view payload_json);

// zorv:hotkey-changed, zorv:capture-closed, zorv:capture-toggle-answer, and zorv:captured (only to
// learn that a hand-off runs).
void register_native_listeners(App& app);

}  // namespace mirelle::bridge
