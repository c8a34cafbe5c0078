/*
 * Finds tags by scanning decoded code points, so the stop characters and the length limit work on
 * characters, not UTF-8 bytes. Results are encoded back and kept in order of first appearance.
 */
#include "import/hashtags.h"

#include <algorithm>

#include "util/text.h"

namespace mirelle::import {

namespace {

constexpr size_t kMaxTagChars = 40;

bool ends_tag(char32_t c) {
  static const std::u32string stops = U" \t\r\n#,.;:!?()[]{}<>\"'，。；：！？、（）【】《》「」“”‘’\u3000";
  return stops.find(c) != std::u32string::npos;
}

}  // namespace

std::vector<std::string> hashtags(const std::string& text) {
  std::u32string s = utf8_decode(text);
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != U'#') continue;
    bool starts_word = i == 0 || s[i - 1] == U' ' || s[i - 1] == U'\t' || s[i - 1] == U'\n' || s[i - 1] == U'\u3000';
    if (!starts_word) continue;
    size_t j = i + 1;
    while (j < s.size() && !ends_tag(s[j])) ++j;
    // "#/" or "#2" alone is not a tag; a trailing "/" belongs to no tag.
    std::u32string tag = s.substr(i + 1, j - i - 1);
    while (!tag.empty() && tag.back() == U'/') tag.pop_back();
    // True for an empty tag as well, which the test below rejects anyway.
    bool all_digits = std::all_of(tag.begin(), tag.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
    if (!tag.empty() && !all_digits && tag.size() <= kMaxTagChars) {
      std::string t = utf8_encode(tag);
      if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    // The loop's ++i then lands on the character that ended the tag. In "#a#b" that is the second
    // '#', which follows 'a' and so starts no tag: only "a" is found.
    i = j - 1;
  }
  return out;
}

// Also skips empty tags and repeats within `more`, since each is checked against the list as it
// grows.
void add_tags(std::vector<std::string>& tags, const std::vector<std::string>& more) {
  for (const auto& t : more)
    if (!t.empty() && std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
}

}  // namespace mirelle::import
