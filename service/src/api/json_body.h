// Request bodies: JSON records only, with a nesting limit checked before the parser builds anything.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "util/json_depth.h"

namespace mirelle {

using Json = nlohmann::json;

inline constexpr int kMaxJsonDepth = 32;
inline constexpr size_t kMaxBodyBytes = 1024 * 1024;

Json parse_body(const std::string& body);  // throws ApiError 400 (bad JSON, not a record, too deep)

// Field readers: a missing or null member gives nullopt; a member of the wrong type is a 400.
std::optional<std::string> opt_string(const Json& body, const char* key);
std::string need_string(const Json& body, const char* key);  // present, a string, not blank
std::optional<bool> opt_bool(const Json& body, const char* key);
bool need_bool(const Json& body, const char* key);  // present and true or false
std::optional<int64_t> opt_int(const Json& body, const char* key);
// A moment (capturedAt) or a memo's day, checked to be a real one (see client_time.h); a bad one
// is a 400 naming the field and what is wrong with it.
std::optional<std::string> opt_moment(const Json& body, const char* key);
std::optional<std::string> opt_memo_day(const Json& body, const char* key);

}  // namespace mirelle
