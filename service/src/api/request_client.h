// The client address of a request, as the per-client limits count it.
#pragma once
#include "api/client_address.h"
#include "api/http_server.h"

namespace mirelle {

inline std::string client_of(const App& app, const httplib::Request& req) {
  std::string forwarded = app.options.trusted_proxies.empty() ? "" : req.get_header_value("X-Forwarded-For");
  return client_address(req.remote_addr, forwarded, app.options.trusted_proxies);
}

}  // namespace mirelle
