/*
 * Decodes, encodes, checks and trims UTF-8 text, reading sequences with ICU's macros. Counting and
 * cutting go through decoded code points, so a character is not split, while lowering and
 * searching work on the bytes.
 */
#include "util/text.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace mirelle {

// The byte sequences are judged by ICU. A malformed one yields U+FFFD for its lead byte alone,
// and decoding goes on at the next byte.
std::u32string utf8_decode(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const size_t length = s.size();
  for (size_t i = 0; i < length;) {
    const size_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.push_back(0xFFFD);
      // U8_NEXT may have passed several bytes, so the index goes back: a final E4 B8 gives two
      // U+FFFD, one for each byte.
      i = start + 1;
    } else {
      out.push_back(static_cast<char32_t>(c));
    }
  }
  return out;
}

std::string utf8_encode(const std::u32string& s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char32_t c : s) {
    uint8_t buf[U8_MAX_LENGTH];
    size_t n = 0;
    // This macro checks neither range nor space: values must be code points up to 0x10FFFF, which
    // fit the four bytes of the buffer.
    U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buf), n);
  }
  return out;
}

size_t char_count(const std::string& s) { return utf8_decode(s).size(); }

std::string first_chars(const std::string& s, size_t n) {
  auto u = utf8_decode(s);
  // A short text comes back byte for byte, malformed parts included; a cut one has them replaced
  // by U+FFFD.
  if (u.size() <= n) return s;
  return utf8_encode(u.substr(0, n));
}

bool valid_utf8(std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const size_t length = s.size();
  for (size_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

size_t utf8_sequence_length(std::string_view s, size_t i, bool& well_formed) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const size_t start = i;
  UChar32 c;
  // Needs i below the size, as the macro reads a byte before it checks for the end.
  U8_NEXT(bytes, i, s.size(), c);
  well_formed = c >= 0;
  return i - start;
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
  // Bytes of multi-byte characters lie outside A to Z and stay as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_han(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

// An empty needle is found in every text.
bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

}  // namespace mirelle
