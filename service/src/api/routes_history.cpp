// Reading further back than the full pull: older stream pages, search over all lines, a topic's
// weeks and their members, an entity's mentions; and the derived answers of the full pull, served
// from the per-account cache while nothing they rest on has changed.
#include "api/derived_cache.h"
#include "api/errors.h"
#include "api/http_server.h"
#include "fragments/history.h"
#include "util/text.h"

namespace mirelle {

namespace {

// How long an account stays without changes before its kept answers are made again in the background.
constexpr Millis kDerivedQuietMs = 1000;

// Reads the page size. A missing parameter gives the fallback, while text without a leading
// number, a number too big for int, zero and negatives are answered with 400. Too large a limit is
// lowered without an error: with `most` at 50, a request for 80 gets 50.
int limit_param(const httplib::Request& req, int fallback, int most) {
  if (!req.has_param("limit")) return fallback;
  int limit = 0;
  try {
    limit = std::stoi(req.get_param_value("limit"));
  } catch (...) {
    // std::stoi throws both for text that is no number and for one out of int's range; both end
    // here as a 400.
    throw ApiError(400, "limit 应为正整数");
  }
  if (limit < 1) throw ApiError(400, "limit 应为正整数");
  return std::min(limit, most);
}

// No parameter and a bad one are different cases: without it the result is empty, otherwise the
// text goes to parse_cursor.
std::optional<store::Cursor> cursor_param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return parse_cursor(req.get_param_value(name));
}

// The archive is optional in the app, so its routes come through here and answer 503 without one.
// The reference stays owned by the app.
Archive& archive_of(App& app) {
  if (!app.archive) throw ApiError(503, msg::kInternal);
  return *app.archive;
}

}  // namespace

// Precondition: the request carries `before`, because the cursor is dereferenced below without
// another test.
void send_fragment_page(httplib::Response& res, App& app, const std::string& user_id, const httplib::Request& req) {
  auto before = cursor_param(req, "before");
  int limit = limit_param(req, kDefaultPageLimit, kMaxPageLimit);
  send_json_text(res, std::make_shared<const std::string>(archive_of(app).page_before(user_id, *before, limit)));
}

// Registers the older-history reads and the cached forms of the derived reads. One cache is shared
// by the handlers that need it: each holds a copy of the shared pointer, which keeps the cache
// alive after this function returns.
void add_history_routes(httplib::Server& s, App& app) {
  auto cache = std::make_shared<DerivedCache>(*app.db, system_clock(), kDerivedQuietMs);

  s.Get("/api/fragments/search", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    std::string q = req.has_param("q") ? trim(req.get_param_value("q")) : "";
    // The test runs after trimming, so a query of spaces alone is refused like a missing one.
    if (q.empty()) throw ApiError(400, "缺少参数 q");
    if (char_count(q) > 100) throw ApiError(400, "搜索词太长了");
    int limit = limit_param(req, kDefaultSearchLimit, kMaxSearchLimit);
    send_json_text(res, std::make_shared<const std::string>(
                            archive_of(app).search(session.user_id, q, cursor_param(req, "before"), limit)));
  });

  s.Get(R"(/api/topics/([^/]+)/members)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    if (!req.has_param("week")) throw ApiError(400, "缺少参数 week");
    send_json_text(res, std::make_shared<const std::string>(
                            archive_of(app).topic_members(session.user_id, req.matches[1], req.get_param_value("week"))));
  });

  s.Get(R"(/api/topics/([^/]+)/weeks)", [&app, cache](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    std::string id = req.matches[1];
    // Fetched before the cache is asked, so without an archive the answer is 503 even for weeks
    // kept earlier.
    Archive& archive = archive_of(app);
    std::string user = session.user_id;
    // The prefix keeps a topic's weeks apart from the "history:" answers and from the keys that
    // are plain paths. User and id are captured by value because the function may run again after
    // this request has ended.
    send_json_text(res, cache->get(user, "weeks:" + id, [&archive, user, id] { return archive.topic_weeks(user, id); }));
  });

  s.Get(R"(/api/entities/([^/]+)/mentions)", [&app](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    int limit = limit_param(req, kDefaultPageLimit, kMaxPageLimit);
    send_json_text(res, std::make_shared<const std::string>(archive_of(app).entity_mentions(
                            session.user_id, req.matches[1], cursor_param(req, "after"), limit)));
  });

  // The full pull's derived reads. Registered ahead of their own routes, which serve the same
  // paths uncached.
  auto cached = [&](const char* path, std::function<nlohmann::json(const std::string&)> read) {
    // `read` and the shared cache are copied into the handler, since the local `cached` is gone
    // when requests arrive. `path` is kept as a bare pointer, so it must be a string literal or
    // live as long as the server.
    s.Get(path, [&app, cache, read, path](const httplib::Request& req, httplib::Response& res) {
      auto session = require_session(app, req);
      std::string user = session.user_id;
      // The path serves as the cache key within the account. The replace handler turns invalid
      // UTF-8 into the replacement character; the default one would throw and fail the whole
      // answer.
      send_json_text(res, cache->get(user, path, [read, user] { return read(user).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }));
    });
  };
  cached("/api/topics", [&app](const std::string& u) { return app.topics.list(u); });
  cached("/api/folders", [&app](const std::string& u) { return app.views.folders(u); });
  cached("/api/entities", [&app](const std::string& u) { return app.views.entities(u); });
  cached("/api/usage", [&app](const std::string& u) { return app.views.usage(u); });
  cached("/api/memos", [&app](const std::string& u) { return app.views.memos(u); });
  cached("/api/digests", [&app](const std::string& u) { return app.digests.list(u); });
  cached("/api/insights", [&app](const std::string& u) { return app.insights.read(u); });
  s.Get(R"(/api/entities/([^/]+)/history)", [&app, cache](const httplib::Request& req, httplib::Response& res) {
    auto session = require_session(app, req);
    std::string id = req.matches[1];
    std::string user = session.user_id;
    // Keyed by entity, so two entities of one account do not share an answer.
    send_json_text(res, cache->get(user, "history:" + id, [&app, user, id] {
      return app.views.entity_history(user, id).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }));
  });
}

}  // namespace mirelle
