// The weekly digest: answers to its entries, delivery on or off, and the moment it is announced.
#include "api/account_routes.h"
#include "api/errors.h"

namespace mirelle {

using auth::Session;
using httplib::Request;

// The account is taken from the session in each handler, not from the path or the body.
void add_digest_routes(httplib::Server& s, App& app) {
  get_for_account(s, "/api/digests", app, [&app](const Session& who, const Request&) { return app.digests.list(who.user_id); });
  post_for_account(s, R"(/api/digests/([^/]+)/entries/([^/]+)/response)", app,
                   [&app](const Session& who, const Json& b, const Request& req) {
                     // Index 0 of matches is the whole path, so the captures start at 1:
                     // /api/digests/7/entries/2/response passes "7" and then "2".
                     return Json{{"entry", app.digests.respond(who.user_id, req.matches[1], req.matches[2], need_string(b, "response"))}};
                   });
  post_for_account(s, "/api/digests/unsubscribe", app, [&app](const Session& who, const Json& b, const Request&) {
    return app.digests.unsubscribe(who.user_id, need_string(b, "actionId"));
  });
  get_for_account(s, "/api/digests/delivery", app,
                  [&app](const Session& who, const Request&) { return app.digests.delivery(who.user_id); });
  post_for_account(s, "/api/digests/delivery", app, [&app](const Session& who, const Json& b, const Request&) {
    // need_bool makes a missing "enabled" a 400, so an incomplete body cannot be taken for
    // switching delivery off.
    return app.digests.set_delivery(who.user_id, need_bool(b, "enabled"));
  });
  get_for_account(s, "/api/digests/delivery-time", app,
                  [&app](const Session& who, const Request&) { return app.digests.delivery_time(who.user_id); });
  post_for_account(s, "/api/digests/delivery-time", app, [&app](const Session& who, const Json& b, const Request&) {
    // value() throws a type error on anything but an object, which the server's exception handler
    // would answer with a 500.
    if (!b.is_object()) throw ApiError(400, "请求体应为对象");
    // A missing member becomes null, so leaving out "day" or "time" and sending null look the same
    // to set_delivery_time. Other values go through as raw JSON.
    return app.digests.set_delivery_time(who.user_id, b.value("day", Json()), b.value("time", Json()));
  });
}

}  // namespace mirelle
