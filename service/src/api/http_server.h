// The HTTP face of the service: loopback only, Host and Origin checks, CORS for the app's own
// origins, body limits, one JSON error shape, static files of the browser version.
#pragma once
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "auth/captcha.h"
#include "derived/digest.h"
#include "derived/insights.h"
#include "derived/topics.h"
#include "derived/views.h"
#include "derived/zones.h"
#include "fragments/fragments.h"
#include "mirelle/release.h"
#include "fragments/history.h"
#include "fragments/worker.h"
#include "import/importer.h"
#include "api/json_body.h"
#include "store/db.h"

namespace mirelle {

// The one request that carries a whole file: an import's upload, bounded by its own limit.
inline constexpr const char* kImportParsePath = "/api/import/parse";

struct ServiceOptions {
  std::optional<std::string> web_root;
  // The site's own addresses as a browser names them (`https://notes.example.org`), for a service
  // behind a proxy; API requests from them are accepted like those of the app itself.
  std::vector<std::string> public_origins;
  // Kinds of login code that can be sent ("phone", "email"), for the login page.
  std::vector<std::string> code_kinds = {"phone", "email"};
  std::string client_built_at{release::kBuiltAt};
  std::optional<std::string> captcha_app_id;
  std::shared_ptr<auth::CaptchaVerifier> captcha;  // set whenever captcha_app_id is
  // Proxies whose X-Forwarded-For names the client (see api/client_address.h).
  std::vector<std::string> trusted_proxies;
};

struct App {
  auth::Accounts& accounts;
  Fragments& fragments;
  Topics& topics;
  Views& views;
  Worker& worker;
  ServiceOptions options;
  Digests& digests;
  Insights& insights;
  store::Db* db = nullptr;  // for the health check
  import::Importer* importer = nullptr;
  Archive* archive = nullptr;  // older pages and search
  AccountZones* zones = nullptr;  // each account's time zone, learnt from its client
};

// Installs checks, routes and handlers. `port` is the bound port (for the Host and Origin checks).
void configure_server(httplib::Server& server, App& app, const int& port);

// Helpers for route handlers.
void send_json(httplib::Response& res, const nlohmann::json& body, int status = 200);
// Sends finished JSON text that is shared with a cache, from where it lies: no copy per request.
void send_json_text(httplib::Response& res, std::shared_ptr<const std::string> text);
auth::Session require_session(App& app, const httplib::Request& req);
std::optional<auth::Session> optional_session(App& app, const httplib::Request& req);

void add_auth_routes(httplib::Server& s, App& app);
void add_me_routes(httplib::Server& s, App& app);
void add_fragment_routes(httplib::Server& s, App& app);
void add_view_routes(httplib::Server& s, App& app);
void add_digest_routes(httplib::Server& s, App& app);
void add_insight_routes(httplib::Server& s, App& app);
void add_import_routes(httplib::Server& s, App& app);
void add_export_routes(httplib::Server& s, App& app);
void add_history_routes(httplib::Server& s, App& app);  // ahead of the others: it caches some of their paths
// GET /api/fragments with `before`: the page of older lines.
void send_fragment_page(httplib::Response& res, App& app, const std::string& user_id, const httplib::Request& req);

// Pure checks, exposed for tests.
bool host_allowed(const std::string& host_header, int port);
bool origin_allowed(const std::string& origin, int port);
bool origin_allowed(const std::string& origin, int port, const std::vector<std::string>& public_origins);
// Why a --public-origin value is not an origin as browsers write it (nullopt when it is one).
std::optional<std::string> public_origin_problem(const std::string& value);
// Whether a Content-Type names JSON (`application/json`, parameters such as charset allowed).
bool is_json_content_type(const std::string& value);
// The Content-Security-Policy of the served pages; a configured captcha adds its vendor.
std::string page_security_policy(bool with_captcha, const std::vector<std::string>& script_hashes = {});
// The CSP sources ('sha256-…') of the inline scripts of a built page, which the page needs to run.
std::vector<std::string> inline_script_hashes(const std::string& html);

}  // namespace mirelle
