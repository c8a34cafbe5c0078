/*
 * Tells PostgreSQL addresses from file paths and locates a password in them by plain text search,
 * without decoding or validating the URI. split() finds the user part and password_option() scans
 * the query; has_password and redacted_location combine the two.
 */
#include "store/location.h"

namespace mirelle::store {

namespace {
struct Parts {
  size_t user_begin = std::string::npos, authority_end = std::string::npos, at = std::string::npos;
};

Parts split(const std::string& s) {
  Parts p;
  size_t scheme = s.find("://");
  if (scheme == std::string::npos) return p;
  p.user_begin = scheme + 3;
  p.authority_end = s.find_first_of("/?", p.user_begin);
  if (p.authority_end == std::string::npos) p.authority_end = s.size();
  size_t at = s.rfind('@', p.authority_end);
  if (at != std::string::npos && at >= p.user_begin) p.at = at;
  return p;
}

// Start of the value of the first password= option in the query, or npos.
size_t password_option(const std::string& s, size_t from) {
  size_t q = s.find('?', from);
  if (q == std::string::npos) return std::string::npos;
  for (size_t i = q + 1; i < s.size();) {
    size_t end = s.find('&', i);
    if (end == std::string::npos) end = s.size();
    if (s.compare(i, 9, "password=") == 0) return i + 9;
    i = end + 1;
  }
  return std::string::npos;
}
}  // namespace

bool is_postgres_location(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

bool has_password(const std::string& location) {
  if (!is_postgres_location(location)) return false;
  Parts p = split(location);
  // A colon after the @ belongs to the port, so only one before it counts.
  bool in_user = p.at != std::string::npos && location.find(':', p.user_begin) < p.at;
  return in_user || password_option(location, p.user_begin) != std::string::npos;
}

std::string redacted_location(const std::string& location) {
  if (!is_postgres_location(location)) return location;
  std::string s = location;
  Parts p = split(s);
  if (p.at != std::string::npos) {
    size_t colon = s.find(':', p.user_begin);
    if (colon < p.at) s.replace(colon + 1, p.at - colon - 1, "***");
  }
  // Searched after the first replacement, so v indexes the text as it now stands.
  size_t v = password_option(s, split(s).user_begin);
  if (v != std::string::npos) {
    size_t end = s.find('&', v);
    s.replace(v, (end == std::string::npos ? s.size() : end) - v, "***");
  }
  return s;
}

}  // namespace mirelle::store
