// Sign-in endpoints: codes, code login, password login, logout, captcha configuration.
#include "api/errors.h"
#include "api/http_server.h"
#include "api/json_body.h"
#include "api/request_client.h"

namespace mirelle {

// The token sits one level down, as {"token": {"token": "..."}}. Only the code login asks for
// isNew; the password login leaves the member out.
static Json login_answer(const auth::LoginResult& r, bool with_is_new) {
  Json out = {{"token", {{"token", r.token}}}};
  if (with_is_new) out["isNew"] = r.is_new;
  return out;
}

void add_auth_routes(httplib::Server& s, App& app) {
  s.Post("/api/auth/code", [&app](const httplib::Request& req, httplib::Response& res) {
    Json b = parse_body(req.body);
    std::string purpose = opt_string(b, "purpose").value_or("login");
    std::string client = client_of(app, req);
    // With a captcha configured, phone codes need its result, and the verifier must pass it.
    if (app.options.captcha_app_id && opt_string(b, "kind") == "phone")
      auth::require_passed_captcha(*app.options.captcha,
                                   {opt_string(b, "ticket").value_or(""), opt_string(b, "randstr").value_or(""), client});
    // A login code is asked for by someone not yet signed in, so the session is looked up only for
    // other purposes. It may still be empty then, and send_code receives it that way.
    auto caller = purpose == "login" ? std::nullopt : optional_session(app, req);
    // Runs after the captcha check, whose throw keeps a code from being sent. A body without a
    // kind skips that check, since an empty optional does not equal "phone", and is refused here
    // by need_string.
    app.accounts.send_code(need_string(b, "kind"), need_string(b, "target"), purpose, caller, client);
    send_json(res, {{"ok", true}});
  });

  s.Get("/api/auth/captcha-config", [&app](const httplib::Request&, httplib::Response& res) {
    // Without a captcha, appId is still present, as null.
    send_json(res, {{"appId", app.options.captcha_app_id ? Json(*app.options.captcha_app_id) : Json()}});
  });

  s.Post("/api/auth/login", [&app](const httplib::Request& req, httplib::Response& res) {
    Json b = parse_body(req.body);
    // Read with opt_string because need_string would refuse a password made only of spaces; just
    // the empty one is turned away.
    std::string password = opt_string(b, "password").value_or("");
    if (password.empty()) throw ApiError(400, "请输入密码");
    auto r = app.accounts.login_with_password(need_string(b, "email"), password, opt_string(b, "deviceId").value_or(""),
                                              opt_string(b, "deviceName").value_or("Web"), client_of(app, req));
    send_json(res, login_answer(r, false));
  });

  s.Post("/api/auth/login-code", [&app](const httplib::Request& req, httplib::Response& res) {
    Json b = parse_body(req.body);
    // Missing, null and false all differ from true and are refused here; a non-boolean such as
    // "true" already fails inside opt_bool.
    if (opt_bool(b, "agree") != true) throw ApiError(400, "请先同意用户协议和隐私政策");
    auto r = app.accounts.login_with_code(need_string(b, "kind"), need_string(b, "target"), need_string(b, "code"),
                                          opt_string(b, "deviceId").value_or(""), opt_string(b, "deviceName").value_or(""),
                                          client_of(app, req));
    send_json(res, login_answer(r, true));
  });

  s.Post("/api/auth/logout", [&app](const httplib::Request& req, httplib::Response& res) {
    // Without a valid session there is nothing to end and the answer is still ok, so repeating a
    // logout is harmless.
    if (auto session = optional_session(app, req)) app.accounts.logout(*session);
    send_json(res, {{"ok", true}});
  });
}

}  // namespace mirelle
