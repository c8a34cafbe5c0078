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

// The Folders shelf: four drawers of three cells, one cell per category of the table above.
struct Drawer {
  std::string id, name;
  std::vector<std::pair<std::string, std::string>> cells;  // cell id, display name (= category)
};
const std::vector<Drawer>& shelf();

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

// People words. A family word names one person of the user's family ("我妈" is 妈妈);
// answers the name it is filed under, or empty.
std::string family_name(const std::string& word);
// Titles after a surname: 张总, 刘老师, 郑师兄, 王姐.
const std::vector<std::u32string>& person_titles();
// Words right before a name that say a person follows (和, 跟, 给, 找, 约…).
const std::vector<std::u32string>& person_leads();
// Words right after a name that say it was a person: said, asked, thought, did (说, 觉得, 负责…).
bool is_person_follow(const std::string& word);
// Doubled characters that are words, not pet names: 天天, 慢慢, 看看, 妈妈.
bool is_doubled_word(const std::u32string& word);
// A single character that cannot be the given name after a surname: 说, 在, 的, 看…
bool is_not_given_name(char32_t c);

}  // namespace mirelle::engine
