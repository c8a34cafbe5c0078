// Random identifiers, tokens and codes from libsodium's secure source, and hashes of secrets.
#pragma once
#include <string>

namespace mirelle {

std::string new_id(const std::string& prefix);  // prefix + 16 random hex digits
std::string random_token();                     // 256 random bits, hex
std::string six_digit_code();
std::string sha256_hex(const std::string& data);
bool same_secret(const std::string& a, const std::string& b);  // constant-time for equal lengths

}  // namespace mirelle
