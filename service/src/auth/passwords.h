// What makes a password acceptable, and the one form of it that is hashed.
#pragma once
#include <optional>
#include <string>

namespace mirelle::auth {

// The password in Unicode NFC, so the same characters typed on different keyboards (a composed é,
// or e and a combining accent) give one hash. Input that is not UTF-8 comes back unchanged.
std::string nfc(const std::string& password);

// Why a new password is refused (the text shown to the user), or nullopt when it is fine:
// too short or too long (counted in characters of its NFC form), only white space or control
// characters, or one of the commonest passwords (letter case ignored).
std::optional<std::string> password_refusal(const std::string& password);

bool is_common_password(const std::string& password);

}  // namespace mirelle::auth
