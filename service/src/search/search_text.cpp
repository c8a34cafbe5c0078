/*
 * Prepares text for substring search and applies the final match rule. On the storing side,
 * index_document adds the spelled pinyin to the texts and index_grams cuts a document into short
 * pieces; on the asking side, needles_for turns a query into strings to look up in either. The two
 * sides must agree on initials, window size and whitespace, or a line that matches would never
 * become a candidate.
 */
#include "search/search_text.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "search/pinyin.h"
#include "util/text.h"

namespace mirelle::search {

namespace {

constexpr size_t kVariantReach = 3;  // characters on each side of a polyphonic one
constexpr size_t kVariantsPerChar = 3;

std::u32string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) all.push_back('\n');  // no Chinese character, so no run spans two texts
    all += texts[i];
  }
  return utf8_decode(all);
}

bool space(char32_t c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == 0x3000; }

// The readings of run[from, to) with the character at `swap` read as `alternate`.
void spell_run(const std::vector<const CharReadings*>& run, size_t from, size_t to, size_t swap,
               const std::string* alternate, std::string& full, std::string& initials) {
  for (size_t i = from; i < to; ++i) {
    const std::string& r = (i == swap && alternate) ? *alternate : run[i]->fulls.front();
    full += r;
    initials.push_back(r[0]);
  }
}

}  // namespace

std::string index_document(const std::vector<std::string>& texts) {
  std::string doc;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) doc.push_back('\n');
    doc += texts[i];
  }
  std::u32string chars = joined(texts);
  std::vector<std::string> spelled;
  size_t i = 0;
  while (i < chars.size()) {
    if (!readings_of(chars[i])) {
      ++i;
      continue;
    }
    std::vector<const CharReadings*> run;
    while (i < chars.size() && readings_of(chars[i])) run.push_back(readings_of(chars[i++]));
    std::string full, initials;
    // run.size() is no valid index, so no character is swapped and each takes its first reading.
    spell_run(run, 0, run.size(), run.size(), nullptr, full, initials);
    spelled.push_back(full);
    spelled.push_back(initials);
    // Other readings of polyphonic characters, each in a short window around it.
    for (size_t k = 0; k < run.size(); ++k) {
      for (size_t a = 1; a < run[k]->fulls.size() && a <= kVariantsPerChar; ++a) {
        // For k = 5 in a run of 20 the window is [2, 9): the character and three on each side. At
        // the ends of the run it is cut short.
        size_t from = k >= kVariantReach ? k - kVariantReach : 0, to = std::min(run.size(), k + kVariantReach + 1);
        std::string f, in;
        spell_run(run, from, to, k, &run[k]->fulls[a], f, in);
        spelled.push_back(f);
        // With the same first letter, these initials would be a piece of the run's initials, which
        // are already stored.
        if (run[k]->fulls[a][0] != run[k]->fulls.front()[0]) spelled.push_back(in);
      }
    }
  }
  std::unordered_set<std::string> seen;
  for (const auto& s : spelled)
    if (seen.insert(s).second) {
      doc.push_back('\n');
      doc += s;
    }
  return doc;
}

// "ab c" gives " a ab b c ": no piece contains whitespace or reaches across it. The spaces around
// each piece let a search for " a " find that piece alone and not the a in ab.
std::string index_grams(const std::string& document) {
  std::u32string chars = utf8_decode(document);
  std::unordered_set<std::u32string> seen;
  std::string out = " ";
  auto add = [&](std::u32string g) {
    if (seen.insert(g).second) {
      out += utf8_encode(g);
      out.push_back(' ');
    }
  };
  for (size_t i = 0; i < chars.size(); ++i) {
    if (space(chars[i])) continue;
    add(chars.substr(i, 1));
    if (i + 1 < chars.size() && !space(chars[i + 1])) add(chars.substr(i, 2));
  }
  return out;
}

Needles needles_for(const std::string& query) {
  std::string q = trim(query);
  std::set<std::string> all;
  if (!q.empty()) all.insert(q);
  if (auto letters = pinyin_letters(q)) {
    all.insert(*letters);
    for (auto& s : initial_strings(*letters)) all.insert(s);
  }
  Needles out;
  for (const auto& n : all) {
    size_t count = char_count(n);
    bool has_space = false;
    // A short needle with whitespace inside could never be found, because index_grams makes no
    // such piece.
    for (char32_t c : utf8_decode(n)) has_space |= space(c);
    if (count >= 3) out.long_ones.push_back(n);
    else if (!has_space) out.short_ones.push_back(n);
  }
  return out;
}

bool matches(const std::vector<std::string>& texts, const std::string& query) {
  std::string q = trim(query);
  if (q.empty()) return false;
  // Each text is searched by itself, so a literal hit cannot begin in one and end in the next. The
  // comparison is by bytes and case counts.
  for (const auto& t : texts)
    if (t.find(q) != std::string::npos) return true;
  auto letters = pinyin_letters(q);
  return letters && spells(joined(texts), *letters);
}

}  // namespace mirelle::search
