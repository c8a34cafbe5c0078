/*
 * Keeps the last reported service state in an atomic and gives it to the pages in two ways: as the
 * answer when a page asks, and as a push after a report.
 */
#include "service_launch/service_events.h"

#include "bridge/bridge.h"

namespace mirelle::service_launch {

std::string state_payload(ServiceState state) {
  return std::string(R"({"state":")") + std::string(state_name(state)) + "\"}";
}

ServiceEvents::ServiceEvents(App& app) : app_(app) {
  app_.platform.listen("zorv:local-service-get", [this](std::string_view) {
    bridge::emit(app_, "zorv:local-service", state_payload(state_.load()));
  });
}

void ServiceEvents::report(ServiceState state) {
  state_.store(state);
  app_.platform.post([this, state] { bridge::emit(app_, "zorv:local-service", state_payload(state)); });
}

}  // namespace mirelle::service_launch
