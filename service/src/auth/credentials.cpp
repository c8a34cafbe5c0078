/*
 * Checks and normalises sign-in targets, masks them for display, and hashes and verifies passwords
 * with libsodium. Passwords go through nfc before hashing, and verifying tries that same form
 * first. The hashing calls share one pair of slots that bounds their memory.
 */
#include "auth/credentials.h"

#include <sodium.h>

#include <semaphore>
#include <stdexcept>

#include "auth/passwords.h"
#include "util/text.h"

namespace mirelle::auth {

// The hash string records its own cost settings, so changing these two affects new hashes only;
// old ones still verify.
static constexpr unsigned long long kOps = 2;
static constexpr size_t kMem = 19u * 1024u * 1024u;

// Each hash holds 19 MiB for its whole run; a burst of logins must not add that up per thread.
static std::counting_semaphore<2> hashing_slots(2);
// Never take a second slot while holding one: two threads doing so would wait for each other for
// good.
struct HashingSlot {
  HashingSlot() { hashing_slots.acquire(); }
  ~HashingSlot() { hashing_slots.release(); }
};

std::optional<Target> normalise_target(const std::string& kind, const std::string& raw) {
  if (kind == "phone") {
    std::string digits;
    for (char c : raw)
      if (c >= '0' && c <= '9') digits += c;
    // "100-0000 0000" leaves 11 digits and passes; a number written with a country code has too
    // many and is refused.
    if (digits.size() != 11 || digits[0] != '1') return std::nullopt;
    return Target{kind, digits, digits};
  }
  if (kind == "email") {
    std::string v = trim(raw);
    auto at = v.find('@');
    if (v.size() > 254 || at == std::string::npos || at == 0 || v.find('@', at + 1) != std::string::npos) return std::nullopt;
    auto dot = v.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= v.size()) return std::nullopt;
    for (char c : v)
      if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
    return Target{kind, v, ascii_lower(v)};
  }
  return std::nullopt;
}

std::string mask(const std::string& kind, const std::string& value) {
  if (kind == "phone" && value.size() >= 7) return value.substr(0, 3) + "****" + value.substr(value.size() - 4);
  auto at = value.find('@');
  if (kind == "email" && at != std::string::npos) {
    std::string name = value.substr(0, at);
    std::string shown = name.size() <= 2 ? name.substr(0, 1) : name.substr(0, 2);
    return shown + "***" + value.substr(at);
  }
  return value;
}

std::string hash_password(const std::string& password) {
  std::string p = nfc(password);
  char out[crypto_pwhash_STRBYTES];
  HashingSlot slot;
  if (crypto_pwhash_str_alg(out, p.data(), p.size(), kOps, kMem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

static bool verify_exact(const std::string& hash, const std::string& password) {
  HashingSlot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Hashes made before passwords were normalised hold the bytes as typed; those still match.
bool verify_password(const std::string& hash, const std::string& password) {
  std::string p = nfc(password);
  if (verify_exact(hash, p)) return true;
  return p != password && verify_exact(hash, password);
}

void burn_password_time(const std::string& password) {
  // The dummy is hashed once, on the first call, with the same settings as real passwords.
  static const std::string dummy = hash_password("not-a-real-password");
  (void)verify_password(dummy, password);
}

}  // namespace mirelle::auth
