// The weekly digest: answers to its entries, delivery on or off, and the moment it is announced.
#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"

namespace mirelle {

void add_digest_routes(httplib::Server& s, App& app) {
  s.Get("/api/digests", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.digests.list(require_session(app, req).user_id));
  });
  s.Post(R"(/api/digests/([^/]+)/entries/([^/]+)/response)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    send_json(res, {{"entry", app.digests.respond(session.user_id, req.matches[1], req.matches[2], need_string(b, "response"))}});
  });
  s.Post("/api/digests/unsubscribe", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    send_json(res, app.digests.unsubscribe(session.user_id, need_string(b, "actionId")));
  });
  s.Get("/api/digests/delivery", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.digests.delivery(require_session(app, req).user_id));
  });
  s.Post("/api/digests/delivery", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    send_json(res, app.digests.set_delivery(session.user_id, need_bool(b, "enabled")));
  });

  s.Get("/api/digests/delivery-time", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.digests.delivery_time(require_session(app, req).user_id));
  });
  s.Post("/api/digests/delivery-time", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    if (!b.is_object()) throw ApiError(400, "请求体应为对象");
    send_json(res, app.digests.set_delivery_time(session.user_id, b.value("day", Json()), b.value("time", Json())));
  });
}

}  // namespace mirelle
