#include "engine/segment.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "engine/dictionary.h"
#include "util/text.h"

namespace mirelle::engine {

namespace {

constexpr size_t kLongestWord = 10;  // longer dictionary entries are idioms and names of laws

std::vector<Word> icu_segment(const std::string& text) {
  std::vector<Word> out;
  UErrorCode status = U_ZERO_ERROR;
  // Creating the iterator loads dictionaries; one prototype is cloned per call (clones are cheap
  // and each is used by one thread only).
  static std::unique_ptr<icu::BreakIterator> prototype(
      icu::BreakIterator::createWordInstance(icu::Locale::getSimplifiedChinese(), status));
  static std::mutex m;
  std::unique_ptr<icu::BreakIterator> it;
  {
    std::lock_guard g(m);
    if (!prototype) return out;
    it.reset(prototype->clone());
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    std::string piece;
    u.tempSubStringBetween(start, end).toUTF8String(piece);
    bool word = it->getRuleStatus() != UBRK_WORD_NONE;
    // Without parts of speech every word of two or more characters is taken as a noun, so tags
    // and threads still come from the note's words.
    out.push_back({piece, word, word ? (utf8_decode(piece).size() >= 2 ? "n" : "x") : "", false});
  }
  return out;
}

bool is_latin_or_digit(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// The most probable cut of one run of Han characters: each word scores log(freq / total), an
// unknown single character log(1 / total); the best sum over the whole run wins.
void cut_han(const Dictionary& dict, const std::u32string& run, std::vector<Word>& out) {
  size_t n = run.size();
  std::vector<double> best(n + 1, 0.0);
  std::vector<size_t> next(n + 1, n);
  std::vector<std::string> pieces;  // reused for lookups
  for (size_t i = n; i-- > 0;) {
    best[i] = -1e300;
    size_t limit = std::min(n - i, std::min(dict.max_chars(), kLongestWord));
    std::string word;
    for (size_t len = 1; len <= limit; ++len) {
      word += utf8_encode(std::u32string(1, run[i + len - 1]));
      const DictWord* w = dict.find(word);
      if (!w && len > 1) continue;
      double score = std::log(w && w->freq > 0 ? static_cast<double>(w->freq) : 1.0) - dict.log_total() + best[i + len];
      if (score > best[i]) {
        best[i] = score;
        next[i] = i + len;
      }
    }
  }
  for (size_t i = 0; i < n; i = next[i]) {
    std::string text = utf8_encode(run.substr(i, next[i] - i));
    const DictWord* w = dict.find(text);
    out.push_back({text, true, w ? w->pos : "x", w != nullptr});
  }
}

}  // namespace

std::vector<Word> segment(const std::string& text) {
  const Dictionary& dict = Dictionary::shared();
  if (!dict.loaded()) return icu_segment(text);
  std::vector<Word> out;
  auto u = utf8_decode(text);
  size_t i = 0;
  while (i < u.size()) {
    size_t j = i;
    if (is_han(u[i])) {
      while (j < u.size() && is_han(u[j])) ++j;
      cut_han(dict, u.substr(i, j - i), out);
    } else if (is_latin_or_digit(u[i])) {
      bool letters = false;
      while (j < u.size() && (is_latin_or_digit(u[j]) || ((u[j] == U'.' || u[j] == U'%') && j > i))) {
        letters = letters || u[j] > U'9';
        ++j;
      }
      // "3." at the end of a sentence is a number and a full stop.
      while (j > i + 1 && u[j - 1] == U'.') --j;
      out.push_back({utf8_encode(u.substr(i, j - i)), true, letters ? "eng" : "m", false});
    } else {
      while (j < u.size() && !is_han(u[j]) && !is_latin_or_digit(u[j])) ++j;
      out.push_back({utf8_encode(u.substr(i, j - i)), false, "", false});
    }
    i = j;
  }
  return out;
}

bool is_noun_pos(const std::string& pos) {
  return pos == "n" || pos == "nr" || pos == "nrt" || pos == "nrfg" || pos == "ns" || pos == "nt" || pos == "nz" ||
         pos == "vn" || pos == "an" || pos == "j" || pos == "eng" || pos == "i";
}

bool is_verb_pos(const std::string& pos) { return !pos.empty() && pos[0] == 'v' && pos != "vn"; }

bool is_function_pos(const std::string& pos) {
  if (pos.empty()) return true;
  switch (pos[0]) {
    case 'u': case 'p': case 'c': case 'r': case 'm': case 'q': case 'd': case 'y': case 'e': case 'o': case 'h':
    case 'k': case 'f':
      return true;
    default:
      return pos == "ad" || pos == "df";
  }
}

}  // namespace mirelle::engine
