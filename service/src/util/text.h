// UTF-8 helpers: the rule engine and the limits count characters, not bytes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mirelle {

std::u32string utf8_decode(const std::string& s);  // invalid bytes become U+FFFD
std::string utf8_encode(const std::u32string& s);
size_t char_count(const std::string& s);
std::string first_chars(const std::string& s, size_t n);
bool valid_utf8(std::string_view s);
// The UTF-8 sequence at `s[i]`: its length, and whether it is well formed. A malformed one spans
// its lead byte and the continuation bytes that were still possible (ICU's maximal subpart).
size_t utf8_sequence_length(std::string_view s, size_t i, bool& well_formed);
std::string trim(const std::string& s);  // ASCII and ideographic white space
std::string ascii_lower(std::string s);
bool is_han(char32_t c);
bool contains(const std::string& hay, const std::string& needle);

// Calls `each` with every line of `text`, without its "\n" or "\r\n".
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
  }
}

}  // namespace mirelle
