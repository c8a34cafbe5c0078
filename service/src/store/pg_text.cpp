/*
 * Escapes and unescapes text in one pass from left to right each way; text that holds neither a
 * NUL nor a mark comes back unchanged.
 */
#include "store/pg_text.h"

#include <cstring>

namespace mirelle::store {

namespace {
constexpr char kMark[] = "\xEF\xBF\xBF";  // U+FFFF, a noncharacter that text never needs
constexpr size_t kMarkLen = 3;
}  // namespace

std::string pg_text_out(const std::string& text) {
  if (text.find('\0') == std::string::npos && text.find(kMark) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\0') {
      out.append(kMark, kMarkLen).push_back('0');
      ++i;
    } else if (text.compare(i, kMarkLen, kMark) == 0) {
      // Doubling keeps a mark before a literal 0 apart from a NUL: mark, 0 goes out as mark, mark,
      // 0, and pg_text_in consumes the pair whole.
      out.append(kMark, kMarkLen).append(kMark, kMarkLen);
      i += kMarkLen;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string pg_text_in(std::string text) {
  size_t at = text.find(kMark);
  if (at == std::string::npos) return text;
  std::string out(text, 0, at);
  for (size_t i = at; i < text.size();) {
    if (text.compare(i, kMarkLen, kMark) != 0) {
      out.push_back(text[i++]);
      continue;
    }
    // A mark at the very end makes next equal text.size(), where compare is still allowed and
    // finds no match, so the last branch keeps it.
    size_t next = i + kMarkLen;
    if (next < text.size() && text[next] == '0') {
      out.push_back('\0');
      i = next + 1;
    } else if (text.compare(next, kMarkLen, kMark) == 0) {
      out.append(kMark, kMarkLen);
      i = next + kMarkLen;
    } else {
      out.append(kMark, kMarkLen);  // a lone mark written before this mapping: kept as it is
      i = next;
    }
  }
  return out;
}

}  // namespace mirelle::store
