// Topics, folders, entities, usage, memos and the client version.
#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"

namespace mirelle {

// Registers the plain reads and the changes to topics, folders and memos. Handlers take the user
// id from the session and never from the path or body, so an id in the path is always passed on
// together with its account.
void add_view_routes(httplib::Server& s, App& app) {
  // Wraps a read that needs only the user id into a route. The function is copied into the handler
  // because this lambda ends with the registration.
  auto get_list = [&](const char* path, std::function<Json(const std::string&)> read) {
    s.Get(path, [&app, read](const httplib::Request& req, httplib::Response& res) {
      send_json(res, read(require_session(app, req).user_id));
    });
  };
  // These five paths are also registered, with the same reads, in add_history_routes. The first
  // registered match answers, so a read changed here has to be changed there too.
  get_list("/api/topics", [&app](const std::string& u) { return app.topics.list(u); });
  get_list("/api/folders", [&app](const std::string& u) { return app.views.folders(u); });
  get_list("/api/entities", [&app](const std::string& u) { return app.views.entities(u); });
  get_list("/api/usage", [&app](const std::string& u) { return app.views.usage(u); });
  get_list("/api/memos", [&app](const std::string& u) { return app.views.memos(u); });

  s.Get(R"(/api/entities/([^/]+)/history)", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.views.entity_history(require_session(app, req).user_id, req.matches[1]));
  });

  s.Post(R"(/api/topics/([^/]+)/rename)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // The topic is named in the path and its new name in the body; a missing name stops the
    // request before rename is called.
    app.topics.rename(session.user_id, req.matches[1], need_string(b, "name"));
    send_json(res, {{"ok", true}});
  });
  s.Post(R"(/api/topics/([^/]+)/merge)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // The topic in the path is the one merged, `intoId` the one it goes into; swapping them would
    // reverse the merge.
    app.topics.merge(session.user_id, req.matches[1], need_string(b, "intoId"));
    send_json(res, {{"ok", true}});
  });
  s.Post(R"(/api/topics/([^/]+)/undo)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    auto index = opt_int(b, "eventIndex");
    // Tests for presence, not for the value, so index 0 is valid and goes through. The range is
    // left to undo.
    if (!index) throw ApiError(400, "缺少字段 eventIndex");
    app.topics.undo(session.user_id, req.matches[1], *index);
    send_json(res, {{"ok", true}});
  });
  s.Get(R"(/api/topics/([^/]+)/brief)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    if (!req.has_param("week")) throw ApiError(400, "缺少参数 week");
    send_json(res, app.topics.brief(session.user_id, req.matches[1], req.get_param_value("week")));
  });

  s.Post(R"(/api/folders/([^/]+)/usage)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // The body must still parse, but `kind` may be left out and then counts as a view.
    app.views.folder_usage(session.user_id, req.matches[1], opt_string(b, "kind").value_or("view"));
    send_json(res, {{"ok", true}});
  });

  s.Post("/api/memos", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // All three fields may be absent: the first two are passed on as empty optionals and the text
    // gets a default. Success is answered with 201, unlike the other changes here.
    send_json(res, app.views.create_memo(session.user_id, opt_string(b, "fragmentId"), opt_memo_day(b, "at"),
                                         opt_string(b, "what").value_or("")), 201);
  });
  s.Delete(R"(/api/memos/([^/]+))", [&app](const httplib::Request& req, httplib::Response& res) {
    app.views.delete_memo(require_session(app, req).user_id, req.matches[1]);
    send_json(res, {{"ok", true}});
  });

  s.Post(R"(/api/memos/([^/]+)/announce)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // Both `due` and `device` are required, so a claim concerns one due time of the memo and names
    // the device making it. The result tells that device whether its claim was the first.
    send_json(res, {{"first", app.views.claim_announcement(session.user_id, req.matches[1], need_string(b, "due"),
                                                                need_string(b, "device"))}});
  });

  // The one route here that asks for no session, so a client can compare its build before signing
  // in.
  s.Get("/api/app-version", [&app](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"builtAt", app.options.client_built_at}});
  });
}

}  // namespace mirelle
