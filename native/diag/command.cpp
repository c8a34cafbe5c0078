/*
 * Turns raw program output into clean text: a first pass copies valid UTF-8 and substitutes U+FFFD
 * for the rest, a second cuts white space from both ends.
 */
#include "diag/command.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "diag/env.h"

namespace mirelle {

std::string decode_trimmed(const std::string& bytes) {
  std::string text;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // ICU's macro indexes with 32-bit integers, so bytes past INT32_MAX are left out.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) {
      // Each byte that starts no character stands for itself.
      text += "\xEF\xBF\xBD";
      // U8_NEXT may have stepped over several bytes of a broken sequence. Going back to start + 1
      // gives E2 82 41 two replacement characters and then "A".
      i = start + 1;
    } else {
      text.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
  }
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t start = 0, end = text.size();
  while (start < end && space(text[start])) ++start;
  while (end > start && space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

}  // namespace mirelle
