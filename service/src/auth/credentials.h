// Pure rules about sign-in material: what a phone number or e-mail address looks like, how a
// password is hashed, and how a target is masked for display.
#pragma once
#include <optional>
#include <string>

namespace mirelle::auth {

struct Target {
  std::string kind;   // "phone" | "email"
  std::string value;  // phone digits, or the e-mail as given (trimmed)
  std::string key;    // what identities are matched on: digits, or the lower-cased address
};

// nullopt when the kind is unknown or the value does not look like a phone number / address.
std::optional<Target> normalise_target(const std::string& kind, const std::string& raw);
std::string mask(const std::string& kind, const std::string& value);

inline constexpr size_t kMinPasswordChars = 8;
inline constexpr size_t kMaxPasswordChars = 128;
std::string hash_password(const std::string& password);  // Argon2id, 19 MiB, 2 passes
bool verify_password(const std::string& hash, const std::string& password);
void burn_password_time(const std::string& password);  // same cost as a verify, for unknown accounts

}  // namespace mirelle::auth
