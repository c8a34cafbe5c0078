// Word segmentation through ICU's dictionary-based break iterator (handles Chinese without spaces).
#pragma once
#include <string>
#include <vector>

namespace mirelle::engine {

struct Word {
  std::string text;
  bool is_word;  // false for punctuation and white space
};
std::vector<Word> segment(const std::string& text);

}  // namespace mirelle::engine
