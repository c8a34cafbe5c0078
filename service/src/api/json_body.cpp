/*
 * Turns a request body into a JSON object and reads typed members from it for the route handlers.
 * parse_body comes first: the readers look members up with find, which on anything but an object
 * reports every member as absent. The opt_ readers keep absence apart from a wrong type, and the
 * need_ readers build on them to refuse absence too. A refusal is thrown as ApiError, so it ends
 * the handler at that point.
 */
#include "api/json_body.h"

#include <ctime>

#include "api/client_time.h"
#include "api/errors.h"
#include "util/text.h"

namespace mirelle {

Json parse_body(const std::string& body) {
  // A body sent without a length is only measured once read.
  if (body.size() > kMaxBodyBytes) throw ApiError(413, msg::kTooLarge);
  if (json_depth(body) > kMaxJsonDepth) throw ApiError(400, msg::kTooDeep);
  // With exceptions off, bad syntax comes back as a discarded value instead of a throw, so it
  // shares one 400 with valid JSON that is no object, such as [1].
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw ApiError(400, msg::kBadJson);
  return j;
}

static std::string field_error(const char* key, const char* want) {
  return std::string("字段 ") + key + " 应为" + want;
}

std::optional<std::string> opt_string(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, field_error(key, "文本"));
  return it->get<std::string>();
}

std::string need_string(const Json& body, const char* key) {
  auto v = opt_string(body, key);
  // Trimming serves only the blank test; the text is returned with its spaces.
  if (!v || trim(*v).empty()) throw ApiError(400, std::string("缺少字段 ") + key);
  return *v;
}

std::optional<bool> opt_bool(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw ApiError(400, field_error(key, "真或假"));
  return it->get<bool>();
}

bool need_bool(const Json& body, const char* key) {
  auto v = opt_bool(body, key);
  if (!v) throw ApiError(400, std::string("缺少字段 ") + key);
  return *v;
}

std::optional<int64_t> opt_int(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  // A number written 3.0 is stored as a float and so is refused.
  if (!it->is_number_integer() && !it->is_number_unsigned()) throw ApiError(400, field_error(key, "整数"));
  return it->get<int64_t>();
}

// Next year: a capture's clock may run a little ahead, and a memo may be for next year.
static int last_sane_year() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tm_year counts from 1900: in 2025 it holds 125, which gives 2026.
  return utc.tm_year + 1900 + 1;
}

std::optional<std::string> opt_moment(const Json& body, const char* key) {
  auto v = opt_string(body, key);
  if (!v) return v;
  if (auto problem = moment_problem(*v, last_sane_year())) throw ApiError(400, std::string("字段 ") + key + " " + *problem);
  return v;
}

std::optional<std::string> opt_memo_day(const Json& body, const char* key) {
  auto v = opt_string(body, key);
  if (!v) return v;
  if (auto problem = memo_day_problem(*v, last_sane_year())) throw ApiError(400, std::string("字段 ") + key + " " + *problem);
  return v;
}

}  // namespace mirelle
