/*
 * Draws random bytes or a SHA-256 digest from libsodium and returns them as hex text, and also
 * makes decimal codes and compares secrets.
 */
#include "util/ids.h"

#include <sodium.h>

#include <cstdio>

namespace mirelle {

static std::string hex(const unsigned char* p, size_t n) {
  std::string out(n * 2, '\0');
  // The extra one is room for the terminating zero, which lands on the string's own terminator.
  sodium_bin2hex(out.data(), out.size() + 1, p, n);
  return out;
}

std::string new_id(const std::string& prefix) {
  unsigned char b[8];
  randombytes_buf(b, sizeof b);
  return prefix + hex(b, sizeof b);
}

std::string random_token() {
  unsigned char b[32];
  randombytes_buf(b, sizeof b);
  return hex(b, sizeof b);
}

std::string six_digit_code() {
  char buf[8];
  // Padding keeps leading zeros, so 42 becomes "000042".
  std::snprintf(buf, sizeof buf, "%06u", randombytes_uniform(1000000));
  return buf;
}

std::string sha256_hex(const std::string& data) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return hex(out, sizeof out);
}

bool same_secret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace mirelle
