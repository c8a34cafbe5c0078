// Account endpoints: the account, identity proof, identities, password, sessions, export, deletion.
#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"
#include "api/request_client.h"

namespace mirelle {

// Registers the account routes. Each handler resolves the session before it acts and hands the
// whole session, not just the user id, to the account rules; the export is the exception and needs
// only the user id.
void add_me_routes(httplib::Server& s, App& app) {
  s.Get("/api/me", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.accounts.account(require_session(app, req)));
  });

  s.Post("/api/me/verify", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // All three fields are required. Argument evaluation order is unspecified in C++, so with
    // several missing, which one is reported first is not fixed.
    app.accounts.verify_identity(session, need_string(b, "kind"), need_string(b, "target"), need_string(b, "code"),
                                 client_of(app, req));
    send_json(res, {{"ok", true}});
  });

  s.Post("/api/me/bind", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    app.accounts.bind(session, need_string(b, "kind"), need_string(b, "target"), need_string(b, "code"), client_of(app, req));
    send_json(res, {{"ok", true}});
  });

  s.Delete(R"(/api/me/idents/([^/]+))", [&app](const httplib::Request& req, httplib::Response& res) {
    // The pattern takes one path segment, so an identity id containing a plain slash would not
    // reach this route.
    app.accounts.unbind(require_session(app, req), req.matches[1]);
    send_json(res, {{"ok", true}});
  });

  s.Post("/api/me/password", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json b = parse_body(req.body);
    // The two fields differ when absent: the new password gets a default, while the current one
    // stays an empty optional, so set_password can tell "not sent" from "sent".
    app.accounts.set_password(session, opt_string(b, "password").value_or(""), opt_string(b, "currentPassword"),
                              client_of(app, req));
    send_json(res, {{"ok", true}});
  });

  s.Get("/api/me/sessions", [&app](const httplib::Request& req, httplib::Response& res) {
    send_json(res, app.accounts.sessions(require_session(app, req)));
  });

  s.Post("/api/me/sessions/revoke-others", [&app](const httplib::Request& req, httplib::Response& res) {
    // The session passed in also tells the account code which one to keep.
    app.accounts.end_other_sessions(require_session(app, req));
    send_json(res, {{"ok", true}});
  });

  s.Delete(R"(/api/me/sessions/([^/]+))", [&app](const httplib::Request& req, httplib::Response& res) {
    // The id comes from the client, so the caller's session goes along with it to say whose
    // sessions are meant.
    app.accounts.end_session(require_session(app, req), req.matches[1]);
    send_json(res, {{"ok", true}});
  });

  s.Get("/api/me/export", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    // Only a missing format becomes markdown; a given value is passed on unchecked, which leaves
    // export_data to decide what it accepts.
    std::string format = req.has_param("format") ? req.get_param_value("format") : "markdown";
    send_json(res, app.views.export_data(session.user_id, format));
  });

  s.Post("/api/me/delete", [&app](const httplib::Request& req, httplib::Response& res) {
    app.accounts.request_deletion(require_session(app, req));
    send_json(res, {{"ok", true}});
  });
}

}  // namespace mirelle
