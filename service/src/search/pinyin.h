// Pinyin readings of Chinese characters and the pinyin match of a query, by the same rule as the
// client's local search: a query of Latin letters (spaces allowed, two letters at least) matches a
// run of characters when it spells them syllable by syllable, each as a full reading or its
// initial (first letter, or zh/ch/sh), the last one possibly cut short. Every reading of a
// polyphonic character counts.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace mirelle::search {

struct CharReadings {
  std::vector<std::string> fulls;  // toneless, ü written v; the first is the most common
  std::vector<std::string> heads;  // first letters and zh/ch/sh, none equal to a full reading
};

// nullptr for a character without readings (not Chinese, or unknown to the table).
const CharReadings* readings_of(char32_t c);

// The letters a query spells, lower case without spaces; nullopt when the query is not Latin
// letters and spaces, or is a single letter.
std::optional<std::string> pinyin_letters(const std::string& query);

// Whether `letters` spell a run of `text`'s characters.
bool spells(const std::u32string& text, const std::string& letters);

// Every string of first letters that some reading of `letters` as syllables gives (the letters
// read one by one among them), at most `cap` of them: the initials a matching run must carry.
std::vector<std::string> initial_strings(const std::string& letters, size_t cap = 48);

}  // namespace mirelle::search
