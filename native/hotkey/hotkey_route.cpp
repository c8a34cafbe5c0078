/*
 * Chooses the hotkey path once, then keeps the pages informed of it. The choice, the toggle
 * command and the desktop's latest answer sit in one shared record; a new answer updates and
 * announces it, and a page's request announces it as it stands.
 */
#include "hotkey/hotkey_route.h"

#include <memory>

#include <nlohmann/json.hpp>

namespace mirelle {

namespace {

struct Route {
  HotkeyPathChoice choice;
  std::string command;
  std::optional<std::string> bound;
};

void announce(App& app, const Route& route) {
  app.platform.emit("zorv:hotkey-path", hotkey_path_payload(route.choice, route.command, route.bound));
}

}  // namespace

std::string hotkey_path_payload(const HotkeyPathChoice& choice, const std::string& command,
                                const std::optional<std::string>& bound) {
  nlohmann::json payload = {{"path", hotkey_path_name(choice.path)},
                            {"why", choice.why},
                            {"command", command},
                            {"bound", nullptr}};
  // Null and "" tell the page different things, so an empty answer is still written as text.
  if (bound) payload["bound"] = *bound;
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HotkeyPathChoice start_hotkey_route(App& app) {
  // Both callbacks below outlive this call, and their shared ownership keeps the record alive.
  auto route = std::make_shared<Route>();
  route->choice = choose_hotkey_path(app.platform.session_offers());
  route->command = app.platform.toggle_command();
  app.platform.use_hotkey_path(route->choice.path);
  app.log("[hotkey] path: " + std::string(hotkey_path_name(route->choice.path)) + " (" + route->choice.why + ")");
  app.platform.on_desktop_binding([&app, route](std::string bound) {
    // An unset optional differs from an empty string, so a first answer of "" is still logged and
    // announced; only a repeat is dropped.
    if (route->bound == bound) return;
    app.log(bound.empty() ? std::string("[hotkey] the desktop bound no keys to the toggle")
                          : "[hotkey] the desktop bound '" + bound + "'");
    route->bound = std::move(bound);
    announce(app, *route);
  });
  app.platform.listen("zorv:hotkey-path-get", [&app, route](std::string_view) {
    app.platform.post([&app, route] { announce(app, *route); });
  });
  return route->choice;
}

}  // namespace mirelle
