#include "api/http_server.h"

#include <sodium.h>

#include <algorithm>
#include <regex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "api/errors.h"
#include "store/db.h"
#include "util/text.h"
#include "util/zone.h"

namespace mirelle {

using Json = nlohmann::json;

// The match is exact, with no port or with the bound one: for 8733, localhost and localhost:8733
// pass, while localhost:80 and an empty Host do not.
bool host_allowed(const std::string& host, int port) {
  std::string p = ":" + std::to_string(port);
  for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
    std::string n = name;
    if (host == n || host == n + p) return true;
  }
  return false;
}

bool origin_allowed(const std::string& origin, int port) {
  std::string p = std::to_string(port);
  return origin == "mirelle://app" || origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p ||
         origin == "http://localhost:5173" || origin == "http://127.0.0.1:5173";
}

bool origin_allowed(const std::string& origin, int port, const std::vector<std::string>& public_origins) {
  return origin_allowed(origin, port) || std::find(public_origins.begin(), public_origins.end(), origin) != public_origins.end();
}

std::optional<std::string> public_origin_problem(const std::string& v) {
  std::string rest;
  bool https = v.rfind("https://", 0) == 0;
  if (https) rest = v.substr(8);
  else if (v.rfind("http://", 0) == 0) rest = v.substr(7);
  else return "must begin with https:// (or http://)";
  if (rest.empty()) return "names no host";
  std::string host = rest, port;
  if (auto colon = rest.rfind(':'); colon != std::string::npos && rest.back() != ']') {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || port[0] == '0')
      return "has a port that is not a number";
    if ((https && port == "443") || (!https && port == "80")) return "names the scheme's own port, which browsers leave out";
  }
  if (host.empty()) return "names no host";
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '[' || c == ']' || c == ':';
    if (c >= 'A' && c <= 'Z') return "has capital letters, which browsers write in lower case";
    if (!ok) return "is not scheme://host[:port] (no path, no trailing /)";
  }
  return std::nullopt;
}

bool is_json_content_type(const std::string& value) {
  std::string media = value.substr(0, value.find(';'));
  media = trim(media);
  if (media.size() != 16) return false;
  return strncasecmp(media.c_str(), "application/json", 16) == 0;
}

std::vector<std::string> inline_script_hashes(const std::string& html) {
  static const std::regex script(R"(<script(\s[^>]*)?>([\s\S]*?)</script>)", std::regex::icase);
  std::vector<std::string> out;
  for (std::sregex_iterator it(html.begin(), html.end(), script), end; it != end; ++it) {
    std::string attributes = (*it)[1].str();
    if (std::regex_search(attributes, std::regex(R"(\ssrc\s*=)", std::regex::icase))) continue;
    std::string body = (*it)[2].str();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    out.push_back(std::string("'sha256-") + b64 + "'");
  }
  return out;
}

std::string page_security_policy(bool with_captcha, const std::vector<std::string>& script_hashes) {
  // Scripts come only from the site: its files, and the few lines the built page carries inline,
  // each by its hash. Styles may also be inline: a style element added at run time (a tool, a
  // test harness, the first frame's palette) breaks nothing, and a style can run no code. The
  // captcha vendor's script, frames and requests come from its hosts.
  std::string vendor = with_captcha ? " https://*.qcloud.com https://*.gtimg.com" : "";
  std::string hashes;
  for (const auto& h : script_hashes) hashes += " " + h;
  return "default-src 'self'; script-src 'self'" + hashes + vendor + "; style-src 'self' 'unsafe-inline'" + vendor +
         "; img-src 'self' data: blob:" + vendor + "; font-src 'self' data:; connect-src 'self'" + vendor +
         "; frame-src 'self'" + vendor +
         "; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

// A body that is read as JSON must say so: a page of another site can send a plain-text or form
// body without asking first, but not one labelled application/json.
static bool carries_body(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  return req.has_header("Content-Length") && std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > 0;
}

void send_json(httplib::Response& res, const Json& body, int status) {
  res.status = status;
  // Invalid UTF-8 is replaced, because dump would otherwise throw, and this also runs while an
  // exception is being answered.
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void send_json_text(httplib::Response& res, std::shared_ptr<const std::string> text) {
  // Read before the capture below moves the pointer away.
  size_t size = text->size();
  // The provider holds its own shared_ptr, so the text lives until the answer is sent even if the
  // cache drops it meanwhile.
  res.set_content_provider(size, "application/json; charset=utf-8",
                           [text = std::move(text)](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(text->data() + offset, length);
                           });
}

static void send_error(httplib::Response& res, int status, const std::string& message, bool need_verify = false) {
  Json body = {{"error", message}};
  if (need_verify) body["needVerify"] = true;
  send_json(res, body, status);
}

static std::string bearer(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  static const std::string prefix = "Bearer ";
  // The scheme is compared without regard to case. A header of just "Bearer " fails the size test
  // and gives an empty token, like a missing header.
  if (h.size() > prefix.size() && strncasecmp(h.c_str(), prefix.c_str(), prefix.size()) == 0) return h.substr(prefix.size());
  return "";
}

std::optional<auth::Session> optional_session(App& app, const httplib::Request& req) {
  return app.accounts.authenticate(bearer(req));
}

auth::Session require_session(App& app, const httplib::Request& req) {
  auto s = optional_session(app, req);
  if (!s) throw ApiError(401, msg::kNoAuth);
  // The rest of the request reads local dates in the account's zone, which its client names.
  if (app.zones) set_thread_zone(app.zones->learn(s->user_id, req.get_header_value(kZoneHeader)));
  return *s;
}

static std::string status_text(int status) {
  switch (status) {
    case 400: return msg::kBadJson;
    case 404: return msg::kNotFound;
    case 405: return "不支持这种请求方式";
    case 413: return msg::kTooLarge;
    case 414: return "请求地址太长";
    default: return status >= 500 ? msg::kInternal : "请求没有成功";
  }
}

static std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nullopt, an empty one an empty string.
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void configure_server(httplib::Server& s, App& app, const int& port) {
  // The reader's limit is the upload's; every other request is held to kMaxBodyBytes below.
  s.set_payload_max_length(import::kMaxFileBytes);
  // Headers and body leave in separate writes; with Nagle on, each answer waits for a delayed ACK.
  s.set_tcp_nodelay(true);

  s.set_pre_routing_handler([&port, &app](const httplib::Request& req, httplib::Response& res) {
    set_thread_zone("");  // a pooled thread starts each request in the machine's zone
    // A request refused here leaves its body unread, so its connection cannot carry another: a
    // proxy that keeps connections open would otherwise send its next request behind that body.
    auto refuse = [&](int status, const char* message) {
      if (carries_body(req)) res.set_header("Connection", "close");
      send_error(res, status, message);
      return httplib::Server::HandlerResponse::Handled;
    };
    // A page on another site that resolves its own name to 127.0.0.1 still sends its own Host.
    if (!host_allowed(req.get_header_value("Host"), port)) return refuse(403, msg::kBadHost);
    // Only an import's upload may be larger than kMaxBodyBytes; every other body is refused on
    // its stated length, before it is read, and one without a length (chunked) is not taken.
    if (req.path != kImportParsePath) {
      if (req.has_header("Content-Length") &&
          std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxBodyBytes)
        return refuse(413, msg::kTooLarge);
      if (req.has_header("Transfer-Encoding")) return refuse(411, "请求需要写明内容长度");
    }
    std::string origin = req.get_header_value("Origin");
    bool api = req.path.rfind("/api/", 0) == 0;
    if (!origin.empty() && api) {
      if (!origin_allowed(origin, port, app.options.public_origins)) return refuse(403, msg::kBadHost);
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
      if (req.method == "OPTIONS") {
        res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "authorization, content-type, x-timezone");
        res.set_header("Access-Control-Max-Age", "600");
        res.status = 204;
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    // An upload is read only for a signed-in user: no one else makes the service hold 64 MiB.
    if (req.path == kImportParsePath && req.method == "POST" && !optional_session(app, req)) {
      res.set_header("Connection", "close");
      send_error(res, 401, msg::kNoAuth);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (api && req.method != "GET" && req.method != "HEAD" && req.path != kImportParsePath && carries_body(req) &&
        !is_json_content_type(req.get_header_value("Content-Type")))
      return refuse(415, msg::kNotJson);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Every answer: no guessing of types, never inside another site's frame, no address passed on;
  // pages get the policy they are built to meet, everything else may load nothing.
  std::vector<std::string> hashes;
  if (app.options.web_root)
    if (auto html = read_file(*app.options.web_root + "/index.html")) hashes = inline_script_hashes(*html);
  std::string page_policy = page_security_policy(app.options.captcha_app_id.has_value(), hashes);
  s.set_post_routing_handler([page_policy](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    bool page = res.get_header_value("Content-Type").rfind("text/html", 0) == 0;
    // The browser version's service worker runs under its script's policy: it fetches the site's
    // own files to keep them for offline starts, and nothing else.
    bool worker = req.path == "/sw.js" && res.status == 200;
    res.set_header("Content-Security-Policy", page     ? page_policy
                                              : worker ? "default-src 'none'; connect-src 'self'; frame-ancestors 'none'"
                                                       : "default-src 'none'; frame-ancestors 'none'");
  });

  s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const ApiError& e) {
      if (e.retry_after_s > 0) res.set_header("Retry-After", std::to_string(e.retry_after_s));
      send_error(res, e.status, e.what(), e.need_verify);
    } catch (const store::DbError& e) {
      std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      // Nothing of the request was kept; the client may send it again later.
      if (e.failure == store::Failure::disk_full) {
        res.set_header("Retry-After", "60");
        send_error(res, 507, msg::kDiskFull);
      } else if (e.failure == store::Failure::unavailable) {
        res.set_header("Retry-After", "5");
        send_error(res, 503, msg::kDatabaseDown);
      } else {
        send_error(res, 500, msg::kInternal);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      send_error(res, 500, msg::kInternal);
    } catch (...) {
      send_error(res, 500, msg::kInternal);
    }
  });

  s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    send_error(res, res.status, status_text(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));

  // For load balancers: 200 while the database answers, 503 while it does not.
  s.Get("/api/health", [&app](const httplib::Request&, httplib::Response& res) {
    bool up = !app.db || app.db->reachable();
    Json body = {{"status", up ? "ok" : "unavailable"}, {"database", up ? "reachable" : "unreachable"}};
    if (!up) body["error"] = "数据库暂时连不上";
    send_json(res, body, up ? 200 : 503);
  });

  // Which kinds of login code this service can send, so the login page opens on one that works.
  s.Get("/api/auth/code-kinds", [&app](const httplib::Request&, httplib::Response& res) {
    send_json(res, {{"kinds", app.options.code_kinds}});
  });

  add_history_routes(s, app);
  add_auth_routes(s, app);
  add_me_routes(s, app);
  add_fragment_routes(s, app);
  add_view_routes(s, app);
  add_digest_routes(s, app);
  add_insight_routes(s, app);
  add_export_routes(s, app);
  if (app.importer) add_import_routes(s, app);

  if (app.options.web_root) {
    if (!s.set_mount_point("/", *app.options.web_root))
      std::fprintf(stderr, "mirelle-service: web root %s is not a directory; the browser version is not served\n",
                   app.options.web_root->c_str());
    // The browser version installs as an app: its manifest needs its own type to be read as one.
    s.set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    // The browser version routes inside the page: unknown non-API paths get index.html.
    std::string index = *app.options.web_root + "/index.html";
    s.Get(R"(/(?!api/).*)", [index](const httplib::Request&, httplib::Response& res) {
      auto html = read_file(index);
      if (!html) {
        send_error(res, 404, msg::kNotFound);
        return;
      }
      res.set_content(*html, "text/html; charset=utf-8");
    });
  }
}

}  // namespace mirelle
