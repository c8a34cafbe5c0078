// Fragment endpoints: the list, the processing list with reminders, submission, corrections.
#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"
#include "util/text.h"

namespace mirelle {

static std::optional<std::string> bounded(const Json& b, const char* key, size_t max_chars) {
  auto v = opt_string(b, key);
  if (v && char_count(*v) > max_chars) throw ApiError(400, std::string("字段 ") + key + " 太长了");
  return v;
}

void add_fragment_routes(httplib::Server& s, App& app) {
  s.Get("/api/fragments", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    if (req.has_param("before")) return send_fragment_page(res, app, session.user_id, req);
    int limit = kDefaultListLimit;
    if (req.has_param("limit")) {
      try {
        limit = std::stoi(req.get_param_value("limit"));
      } catch (...) {
        throw ApiError(400, "limit 应为正整数");
      }
      if (limit < 1) throw ApiError(400, "limit 应为正整数");
      limit = std::min(limit, kMaxListLimit);
    }
    send_json_text(res, app.fragments.list_text(session.user_id, limit));
  });

  s.Get("/api/fragments/pending", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.fragments.pending(require_session(app, req).user_id));
  });

  s.Post("/api/fragments", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    Submission sub;
    sub.content = trim(opt_string(b, "content").value_or(""));
    if (sub.content.empty()) throw ApiError(400, "内容不能为空");
    sub.channel = bounded(b, "channel", 32).value_or("hotkey");
    if (sub.channel.empty()) sub.channel = "hotkey";
    sub.client_id = bounded(b, "clientId", 128);
    if (sub.client_id && sub.client_id->empty()) sub.client_id.reset();
    sub.captured_at = opt_moment(b, "capturedAt");
    sub.source_app = bounded(b, "sourceApp", 200);
    Submitted out = app.fragments.submit(session.user_id, sub);
    if (!out.duplicate) app.worker.enqueue(out.fragment["id"]);
    send_json(res, {{"fragment", out.fragment}, {"duplicate", out.duplicate}}, out.duplicate ? 200 : 201);
  });

  s.Post(R"(/api/fragments/([^/]+)/corrections)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    Json f = app.fragments.correct(session.user_id, req.matches[1], need_string(b, "field"), bounded(b, "oldValue", 200),
                                   bounded(b, "newValue", 200), bounded(b, "note", 500));
    send_json(res, {{"fragment", f}});
  });
}

}  // namespace mirelle
