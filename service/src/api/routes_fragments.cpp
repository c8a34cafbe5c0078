// Fragment endpoints: the list, the processing list with reminders, submission, corrections.
#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"
#include "fragments/capture_request.h"

namespace mirelle {

void add_fragment_routes(httplib::Server& s, App& app) {
  s.Get("/api/fragments", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    // Paging back takes its own route before "limit" is looked at, so the parsing below applies
    // only to the newest list.
    if (req.has_param("before")) return send_fragment_page(res, app, session.user_id, req);
    int limit = kDefaultListLimit;
    if (req.has_param("limit")) {
      try {
        // stoi throws on text without a leading number, such as "abc", and on values beyond int.
        // Both are caught here, as they would otherwise surface as a 500. The default limit does
        // not pass through list_limit.
        limit = std::stoi(req.get_param_value("limit"));
      } catch (...) {
        throw ApiError(400, "limit 应为正整数");
      }
      limit = list_limit(limit);
    }
    send_json_text(res, app.fragments.list_text(session.user_id, limit));
  });

  s.Get("/api/fragments/pending", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.fragments.pending(require_session(app, req).user_id));
  });

  s.Post("/api/fragments", [&app](const httplib::Request& req, httplib::Response& res) {
    // The session check precedes parsing, so a caller who is not signed in gets a 401 whatever the
    // body holds.
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    CaptureRequest capture{.content = opt_string(b, "content"),
                           .channel = opt_string(b, "channel"),
                           .client_id = opt_string(b, "clientId"),
                           .captured_at = opt_moment(b, "capturedAt"),
                           .source_app = opt_string(b, "sourceApp")};
    Submitted out = app.fragments.submit(session.user_id, accepted_capture(capture));
    // The id comes from submit's answer, so queueing must follow it. A duplicate is not queued
    // again and answers 200, where a new fragment gets 201.
    if (!out.duplicate) app.worker.enqueue(out.fragment["id"]);
    send_json(res, {{"fragment", out.fragment}, {"duplicate", out.duplicate}}, out.duplicate ? 200 : 201);
  });

  s.Post(R"(/api/fragments/([^/]+)/corrections)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // Only "field" is required. The other three reach correct as nullopt when absent or null,
    // which stays distinct from an empty string.
    Json f = app.fragments.correct(session.user_id, req.matches[1], need_string(b, "field"), opt_string(b, "oldValue"),
                                   opt_string(b, "newValue"), opt_string(b, "note"));
    send_json(res, {{"fragment", f}});
  });
}

}  // namespace mirelle
