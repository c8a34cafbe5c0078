// UTF-8 helpers: the rule engine and the limits count characters, not bytes.
#pragma once
#include <string>
#include <vector>

namespace mirelle {

std::u32string utf8_decode(const std::string& s);  // invalid bytes become U+FFFD
std::string utf8_encode(const std::u32string& s);
size_t char_count(const std::string& s);
std::string first_chars(const std::string& s, size_t n);
bool valid_utf8(const std::string& s);
std::string trim(const std::string& s);  // ASCII and ideographic white space
std::string ascii_lower(std::string s);
bool is_han(char32_t c);
bool contains(const std::string& hay, const std::string& needle);

}  // namespace mirelle
