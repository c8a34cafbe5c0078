// Insights: read, opt in or out, and reject one (a rejected insight never comes back).
#include "api/http_server.h"
#include "api/json_body.h"

namespace mirelle {

void add_insight_routes(httplib::Server& s, App& app) {
  s.Get("/api/insights", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.insights.read(require_session(app, req).user_id));
  });
  s.Post("/api/insights/toggle", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    send_json(res, app.insights.toggle(session.user_id, need_bool(b, "enabled")));
  });
  s.Post(R"(/api/insights/([^/]+)/reject)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    app.insights.reject(session.user_id, req.matches[1]);
    send_json(res, {{"ok", true}});
  });
}

}  // namespace mirelle
