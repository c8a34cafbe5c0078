// Routes of the signed-in account: the session is checked first, then a POST's JSON body is
// read, and the answer is sent as JSON. The handler only names what it calls.
#pragma once
#include <string>

#include "api/http_server.h"
#include "api/json_body.h"

namespace mirelle {

// `answer(session, request)` gives the reply.
template <class Answer>
void get_for_account(httplib::Server& s, const std::string& path, App& app, Answer answer) {
  s.Get(path, [&app, answer](const httplib::Request& req, httplib::Response& res) {
    send_json(res, answer(require_session(app, req), req));
  });
}

// `answer(session, body, request)` gives the reply.
template <class Answer>
void post_for_account(httplib::Server& s, const std::string& path, App& app, Answer answer) {
  s.Post(path, [&app, answer](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    Json body = parse_body(req.body);
    send_json(res, answer(session, body, req));
  });
}

}  // namespace mirelle
