// Who is asking, for limits per client: the connection's own peer, or, when that peer is a proxy
// the operator named (--trusted-proxy), the address the proxy put into X-Forwarded-For. The header
// is never believed from anyone else, since any client can write it.
#pragma once
#include <string>
#include <vector>

namespace mirelle {

// The address as limits count it: IPv4 as written, IPv4-mapped IPv6 as IPv4, other IPv6
// addresses cut to their /64 (one household or host usually holds a whole /64). Empty when
// `text` is not an IP address.
std::string address_key(const std::string& text);

// `forwarded_for` is the X-Forwarded-For header (empty when none). Walking from its right end,
// the first entry that is not itself a trusted proxy is the client; a malformed entry there ends
// the walk at the last trusted hop.
std::string client_address(const std::string& peer, const std::string& forwarded_for,
                           const std::vector<std::string>& trusted_proxies);

}  // namespace mirelle
