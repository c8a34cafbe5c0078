// Insights: read, opt in or out, and reject one (a rejected insight never comes back).
#include "api/account_routes.h"

namespace mirelle {

using auth::Session;
using httplib::Request;

void add_insight_routes(httplib::Server& s, App& app) {
  get_for_account(s, "/api/insights", app, [&app](const Session& who, const Request&) { return app.insights.read(who.user_id); });
  post_for_account(s, "/api/insights/toggle", app, [&app](const Session& who, const Json& b, const Request&) {
    return app.insights.toggle(who.user_id, need_bool(b, "enabled"));
  });
  // Nothing is read from the body: the insight is named in the path.
  s.Post(R"(/api/insights/([^/]+)/reject)", [&app](const Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    app.insights.reject(session.user_id, req.matches[1]);
    send_json(res, {{"ok", true}});
  });
}

}  // namespace mirelle
