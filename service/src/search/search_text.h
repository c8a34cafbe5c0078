// What the search index holds for one line, and the rule a stored line is checked against.
//
// The searched texts are those of the client's local search: content, each tag, summary,
// contextDesc and sourceApp. The index document is those texts, one a line, followed by the
// pinyin of every run of Chinese characters (full readings run together, then initials) so that
// substring indexes find pinyin queries too; the grams are every one- and two-character piece of
// the document, for queries too short for trigrams. The index only narrows the lines down: every
// candidate is checked with `matches`, the client's own rule.
#pragma once
#include <string>
#include <vector>

namespace mirelle::search {

struct Needles {
  std::vector<std::string> long_ones;   // three characters or more: trigram index
  std::vector<std::string> short_ones;  // one or two characters: gram index
};

std::string index_document(const std::vector<std::string>& texts);
// Distinct pieces of `document`, each between single spaces (leading and trailing space too).
std::string index_grams(const std::string& document);

// The strings one of which a line's document must contain for the line to match `query`.
Needles needles_for(const std::string& query);

// The client's rule: the query (trimmed) occurs as it is in one of the texts, or its letters
// spell a run of Chinese characters in them.
bool matches(const std::vector<std::string>& texts, const std::string& query);

}  // namespace mirelle::search
