#pragma once
// Tells the pages how the local service the shell supervises is doing, so that they can say that
// a capture waits for the local service rather than for the network.
//   zorv:local-service-get  page -> shell, no payload
//   zorv:local-service      shell -> pages, payload {"state": "none" | "running" | "restarting" | "stopped"}

#include <atomic>
#include <string>

#include "app/app.h"
#include "service_launch/supervisor.h"

namespace mirelle::service_launch {

std::string state_payload(ServiceState state);

class ServiceEvents {
 public:
  explicit ServiceEvents(App& app);
  // Any thread: stores the state and sends it to the pages from the main thread.
  void report(ServiceState state);

 private:
  App& app_;
  std::atomic<ServiceState> state_{ServiceState::none};
};

}  // namespace mirelle::service_launch
