// Word segmentation: the most probable cut of each run of Han characters by the dictionary's word
// frequencies (jieba's own method, without its guess at unknown words), runs of Latin letters and
// digits as one word each, everything else as separators. Without a dictionary, ICU's word breaks.
#pragma once
#include <string>
#include <vector>

namespace mirelle::engine {

struct Word {
  std::string text;
  bool is_word;          // false for punctuation and white space
  std::string pos = "";  // the dictionary's part of speech; "eng" Latin, "m" digits, "x" unknown
  bool known = false;    // the dictionary holds the word as it stands
};
std::vector<Word> segment(const std::string& text);

// A noun-like part of speech: a thing, place, name, work, or an activity named as a noun.
bool is_noun_pos(const std::string& pos);
bool is_verb_pos(const std::string& pos);
// Parts of speech that never carry a subject of their own: particles, prepositions,
// conjunctions, pronouns, numerals, measures, adverbs, interjections, onomatopoeia.
bool is_function_pos(const std::string& pos);

}  // namespace mirelle::engine
