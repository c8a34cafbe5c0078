// The rule engine's word tables: categories, stop words, mood words, surnames.
#pragma once
#include <string>
#include <vector>

namespace mirelle::engine {

struct CategoryRule {
  std::string name;
  std::string folder_id;  // the shelf cell the category's topic is placed in
  std::vector<std::string> keywords;
};
const std::vector<CategoryRule>& category_table();

bool is_stop_word(const std::string& word);
bool is_time_word(const std::string& word);
// Words that carry no subject of their own: verbs of handing and helping, adverbs, conjunctions,
// pronoun phrases, and units of measure (交给, 马上, 公里).
bool is_function_word(const std::string& word);
bool is_measure_word(const std::string& word);

struct MoodWord {
  std::string word;
  double valence;  // 0 unpleasant ... 1 pleasant
  double arousal;  // 0 calm ... 1 excited
};
const std::vector<MoodWord>& mood_words();

bool is_surname(char32_t c);

}  // namespace mirelle::engine
