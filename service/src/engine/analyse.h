// The rule engine: everything it reads out of one note, without looking at any other note.
#pragma once
#include <optional>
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
};

Analysis analyse(const std::string& content, Millis captured_at);

// Content words: names, things, places, activities; the names found in the note come first on a
// tie in frequency and swallow the pieces of themselves (王老师, not 老师).
std::vector<std::string> find_tags(const std::string& content, size_t limit = 3, const std::vector<EntityMention>& names = {});
// Spellings that differ only in letter case, character width or spacing fold to one key.
std::string fold_key(const std::string& name);
std::vector<EntityMention> find_entities(const std::string& content);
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
