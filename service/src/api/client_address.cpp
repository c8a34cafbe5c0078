/*
 * Turns addresses into keys that limits can count by, and picks the client's key out of a proxy
 * chain. client_address starts from the peer and reads the header only if the peer matches a
 * listed proxy; both sides of that match go through address_key, so different spellings of one
 * address agree.
 */
#include "api/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "util/text.h"

namespace mirelle {

std::string address_key(const std::string& raw) {
  std::string text = trim(raw);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    char buf[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &v4, buf, sizeof buf);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return "";
  const unsigned char* b = v6.s6_addr;
  bool mapped = std::all_of(b, b + 10, [](unsigned char x) { return x == 0; }) && b[10] == 0xff && b[11] == 0xff;
  if (mapped) {
    char buf[INET_ADDRSTRLEN];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
    return buf;
  }
  bool loopback = std::all_of(b, b + 15, [](unsigned char x) { return x == 0; }) && b[15] == 1;
  if (loopback) return "::1";
  in6_addr prefix = v6;
  std::fill(prefix.s6_addr + 8, prefix.s6_addr + 16, 0);
  char buf[INET6_ADDRSTRLEN];
  return std::string(inet_ntop(AF_INET6, &prefix, buf, sizeof buf)) + "/64";
}

namespace {
bool trusted(const std::string& key, const std::vector<std::string>& proxies) {
  // An unreadable list entry has an empty key, which must not match an empty client.
  for (const auto& p : proxies)
    if (!key.empty() && address_key(p) == key) return true;
  return false;
}
}  // namespace

std::string client_address(const std::string& peer, const std::string& forwarded_for,
                           const std::vector<std::string>& trusted_proxies) {
  std::string client = address_key(peer);
  if (client.empty()) client = peer;
  if (!trusted(client, trusted_proxies)) return client;
  std::vector<std::string> hops;
  size_t start = 0;
  // The <= also takes the piece after a last comma, so an empty header gives one empty hop and the
  // peer is returned.
  while (start <= forwarded_for.size()) {
    size_t comma = forwarded_for.find(',', start);
    if (comma == std::string::npos) comma = forwarded_for.size();
    hops.push_back(trim(forwarded_for.substr(start, comma - start)));
    start = comma + 1;
  }
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    std::string key = address_key(*it);
    if (key.empty()) return client;  // a hop we cannot read: stop at the last trusted one
    client = key;
    if (!trusted(key, trusted_proxies)) return client;
  }
  return client;
}

}  // namespace mirelle
