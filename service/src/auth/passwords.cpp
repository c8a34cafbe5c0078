/*
 * Brings passwords to NFC and decides whether a new one is acceptable. The refusal checks run on
 * the normalised form, cheapest first, and end with a lookup in a set built once from the embedded
 * list.
 */
#include "auth/passwords.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string_view>
#include <unordered_set>

#include "auth/credentials.h"
#include "util/text.h"

namespace mirelle {
std::string_view common_passwords_text();  // the shipped list, embedded at build time
}

namespace mirelle::auth {

namespace {
const std::unordered_set<std::string>& common_set() {
  // Built on first use; C++ makes other threads wait until the set is complete.
  static const std::unordered_set<std::string> set = [] {
    std::unordered_set<std::string> out;
    std::string_view text = common_passwords_text();
    size_t i = 0;
    while (i < text.size()) {
      size_t end = text.find('\n', i);
      if (end == std::string_view::npos) end = text.size();
      std::string line(text.substr(i, end - i));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Entries are lower-cased but not normalised, so a non-ASCII one matches only if the list
      // already holds it in NFC.
      if (!line.empty() && line[0] != '#') out.insert(ascii_lower(line));
      i = end + 1;
    }
    return out;
  }();
  return set;
}

// White space, control and format characters (NUL, tabs, no-break and ideographic spaces, the
// zero-width ones) are nothing a person could remember as a password.
bool only_blank_or_control(const icu::UnicodeString& u) {
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    int8_t type = u_charType(c);
    bool blank = u_isUWhiteSpace(c) || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SPACE_SEPARATOR;
    if (!blank) return false;
    // Characters beyond U+FFFF take two UTF-16 units, so the step is 2 for them and 1 for the
    // rest.
    i += U16_LENGTH(c);
  }
  return true;
}
}  // namespace

std::string nfc(const std::string& password) {
  if (!valid_utf8(password)) return password;
  UErrorCode err = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err)) return password;
  icu::UnicodeString out = n->normalize(icu::UnicodeString::fromUTF8(password), err);
  if (U_FAILURE(err)) return password;
  std::string s;
  out.toUTF8String(s);
  return s;
}

bool is_common_password(const std::string& password) { return common_set().count(ascii_lower(nfc(password))) > 0; }

std::optional<std::string> password_refusal(const std::string& password) {
  std::string p = nfc(password);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(p);
  // Counts code points, not bytes: eight Chinese characters are 24 bytes of UTF-8 yet count as 8.
  size_t chars = static_cast<size_t>(u.countChar32());
  // The messages spell out 8 and 128, so they must change together with the constants.
  if (chars < kMinPasswordChars) return "密码至少 8 位";
  if (chars > kMaxPasswordChars) return "密码最多 128 位";
  if (only_blank_or_control(u)) return "密码不能只有空格或控制字符";
  if (is_common_password(p)) return "这个密码太常见，很容易被猜到，换一个吧";
  return std::nullopt;
}

}  // namespace mirelle::auth
