/*
 * Two platform callbacks meet in one shared choice. The preferences listener replaces it from the
 * page's JSON, and the clipboard watcher consults it before asking for text and again when the
 * text arrives. Text that passes is emitted together with the name of the application that was in
 * front.
 */
#include "clipboard/clipboard_watch.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace mirelle::clipboard {

namespace {

// Choice's own default mode is "confirm", which counts as reading, so the starting "off" has to be
// spelled out here.
Choice& choice_in_force() {
  // Until the page has told its choice, nothing is read.
  static Choice choice{"off", {}};
  return choice;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Builds a fresh choice instead of merging into the current one: {"blocklist": ["Bank", "", 7]}
// gives mode "confirm" and the list ["bank"], and {} empties the list. Malformed JSON yields a
// discarded value, not an exception, and so fails the object test. Empty entries are dropped
// because an empty string is found in any name and would block every named application.
Choice parse_choice(std::string_view payload_json, const Choice& current) {
  auto payload = nlohmann::json::parse(payload_json, nullptr, false);
  if (!payload.is_object()) return current;
  Choice next;
  auto mode = payload.find("clipboard");
  if (mode != payload.end() && mode->is_string() && (*mode == "all" || *mode == "off" || *mode == "confirm")) next.mode = *mode;
  auto list = payload.find("blocklist");
  if (list != payload.end() && list->is_array())
    for (const auto& entry : *list)
      if (entry.is_string() && !entry.get<std::string>().empty()) next.blocklist.push_back(lower(entry.get<std::string>()));
  return next;
}

// Only the name is lowered here; the entries must be lower case already, as parse_choice leaves
// them. The entry "bank" blocks "MyBank Desktop".
bool blocked(const Choice& choice, std::string_view app_name) {
  if (app_name.empty()) return false;
  const std::string name = lower(app_name);
  return std::any_of(choice.blocklist.begin(), choice.blocklist.end(),
                     [&name](const std::string& entry) { return name.find(entry) != std::string::npos; });
}

std::string text_payload(std::string_view text, std::string_view source_app) {
  // Copied text may be any bytes; what is not UTF-8 is replaced rather than refused.
  return nlohmann::json{{"text", text}, {"sourceApp", source_app}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool reads_clipboard(const Choice& choice) { return choice.mode == "all" || choice.mode == "confirm"; }

const Choice& current_choice() { return choice_in_force(); }

bool front_app_blocked(App& app) {
  auto front = app.platform.frontmost_application();
  return front && front->pid != app.platform.own_pid() && blocked(choice_in_force(), front->name);
}

void register_listeners(App& app) {
  app.platform.listen(std::string(kShellPreferencesEvent), [&app](std::string_view payload) {
    std::string copy(payload);
    // The view owns nothing and the task may run after the listener has returned, hence the copy.
    app.platform.post([copy] { choice_in_force() = parse_choice(copy, choice_in_force()); });
  });
  app.platform.watch_clipboard([&app] {
    if (!reads_clipboard(choice_in_force())) return;
    auto front = app.platform.frontmost_application();
    // Copied in one of our own windows, or while a listed application is in front: not read.
    if (front && (front->pid == app.platform.own_pid() || front_app_blocked(app))) return;
    std::string source = front ? front->name : "";
    app.platform.read_clipboard_text([&app, source](std::optional<std::string> text) {
      // The text arrives through a callback, so the mode may have become "off" since the read was
      // requested.
      if (!text || text->empty() || !reads_clipboard(choice_in_force())) return;
      app.platform.emit(kClipboardTextEvent, text_payload(*text, source));
    });
  });
}

}  // namespace mirelle::clipboard
