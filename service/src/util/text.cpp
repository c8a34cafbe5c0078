/*
 * Turns UTF-8 into code points and back, so that counting, cutting and trimming work on characters
 * and never split a multi-byte sequence. utf8_decode is the base of these: it accepts any bytes
 * and puts U+FFFD where they do not form a character. Text rebuilt with utf8_encode therefore
 * carries that replacement instead of the original bad bytes.
 */
#include "util/text.h"

namespace mirelle {

std::u32string utf8_decode(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // stray continuation byte gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so a valid character right after a broken lead byte is still
      // found.
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) ok = false;
      // Each continuation byte adds six bits: E4 BD A0 goes 0x4, 0x13D, 0x4F60.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Also refuses overlong forms (C0 80 would be zero in two bytes), surrogates and values above
    // U+10FFFF.
    if (!ok || (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string utf8_encode(const std::u32string& s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

size_t char_count(const std::string& s) { return utf8_decode(s).size(); }

std::string first_chars(const std::string& s, size_t n) {
  auto u = utf8_decode(s);
  // Short enough text is returned byte for byte; only a cut goes through re-encoding.
  if (u.size() <= n) return s;
  return utf8_encode(u.substr(0, n));
}

bool valid_utf8(const std::string& s) {
  for (char32_t c : utf8_decode(s))
    if (c == 0xFFFD) return s.find("\xEF\xBF\xBD") != std::string::npos;
  return true;
}

static bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0; }

std::string trim(const std::string& s) {
  auto u = utf8_decode(s);
  size_t b = 0, e = u.size();
  while (b < e && is_space(u[b])) ++b;
  while (e > b && is_space(u[e - 1])) --e;
  return utf8_encode(u.substr(b, e - b));
}

std::string ascii_lower(std::string s) {
  // The bytes of multi-byte characters are all 0x80 or above, so they are never changed.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_han(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

}  // namespace mirelle
