// The rule engine: everything it reads out of one note, without looking at any other note.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/time_expr.h"
#include "util/clock.h"

namespace mirelle::engine {

inline constexpr const char* kModelVersion = "rule-engine-v1";

struct EntityMention {
  std::string name;
  std::string type;  // "person" | "project" | "item" | "concept"
};

// What the engine knows of one user beyond the note in hand, read from the user's earlier lines and
// corrections. Empty for a note read on its own.
struct Evidence {
  int seen = 0;    // the user's lines with the word went to the category
  int taught = 0;  // the user moved lines with the word to the category
};
struct UserMemory {
  std::set<std::string> people;                  // names the user's lines showed for sure
  std::set<std::string> family;                  // of them, the user's family
  std::map<std::string, std::string> threads;    // recurring things the user writes about: name -> type
  std::map<std::string, std::string> aliases;    // another spelling of a thread -> its name
  // word -> category -> evidence; a person's or a thread's lines are kept under "人:" / "事:" + name
  std::map<std::string, std::map<std::string, Evidence>> evidence;
  std::set<std::string> removed_tags, removed_entities;
  std::optional<std::string> open_book;          // the book the user was reading lately
};

struct Analysis {
  std::string title;
  std::string summary;
  std::optional<std::string> formatted;  // markdown-lite, only for longer notes
  std::vector<std::string> tags;
  std::optional<std::string> category;      // a name from the category table
  std::optional<std::string> category_raw;  // when no category was reached
  std::vector<std::string> naming_basis;    // the keywords the category rests on
  std::vector<EntityMention> entities;
  std::optional<TimeMention> reminder;
  std::vector<std::string> person_candidates;  // names one line cannot prove; two lines do
  std::vector<std::string> thread_candidates;  // things that become threads when they recur
  std::vector<std::string> features;           // the words category evidence is kept for
};

Analysis analyse(const std::string& content, Millis captured_at, const UserMemory& memory = {});

// The words of a note that say what it is about, for learning categories from the user's lines.
std::vector<std::string> category_features(const std::string& content);

// Content words: names, things, places, activities; the names found in the note come first on a
// tie in frequency and swallow the pieces of themselves (王老师, not 老师).
std::vector<std::string> find_tags(const std::string& content, size_t limit = 3, const std::vector<EntityMention>& names = {},
                                   const std::set<std::string>& removed = {});
// Spellings that differ only in letter case, character width or spacing fold to one key.
std::string fold_key(const std::string& name);
// People and things one note shows, with what the user's other lines showed (known names and
// threads). Names the note alone cannot prove go to `candidates`.
std::vector<EntityMention> find_entities(const std::string& content, const UserMemory& memory = {},
                                         std::vector<std::string>* candidates = nullptr);
// A doubled pet name (朵朵): nearly always a child's or a family member's.
bool is_pet_name(const std::string& name);
// Words that may name a recurring thing: specific nouns and pairs of nouns (供应商合同).
std::vector<std::string> thread_words(const std::string& content);
std::string make_title(const std::string& content);
std::string make_summary(const std::string& content);
std::optional<std::string> make_formatted(const std::string& content, const std::string& title);

// Repeated captures: the same words, give or take punctuation, spacing and a few characters.
double similarity(const std::string& a, const std::string& b);
inline constexpr double kSameMeaning = 0.8;

// Where and when the note was taken, in words: "周二晚上用快捷键记下", "在 微信 里记下".
std::string describe_context(const std::string& channel, const std::optional<std::string>& source_app, Millis captured_at);

// Mood of a text on valence/arousal axes; weight is how many mood words were found.
struct Mood {
  double v = 0.5, a = 0.5;
  int weight = 0;
};
Mood mood_of(const std::string& text);

}  // namespace mirelle::engine
