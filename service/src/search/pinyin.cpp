/*
 * Parses the generated readings text once into a shared read-only table and uses it in both
 * directions. spells goes from characters to letters, looking for a run whose readings use the
 * letters up; initial_strings goes from letters to syllables and collects the first-letter strings
 * such a run could have. Both compare bytes exactly, so they expect letters as pinyin_letters
 * returns them.
 */
#include "search/pinyin.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "util/text.h"

namespace mirelle::search {

extern const char* const kPinyinReadings;  // generated from pinyin_readings.txt

namespace {

// The syllables are ordered so that lower_bound can find one by its beginning; longest, in bytes,
// limits the pieces worth looking up.
struct Table {
  std::unordered_map<char32_t, CharReadings> by_char;
  std::set<std::string> syllables;
  size_t longest = 0;
};

const Table& table() {
  // Built by the first caller while other threads wait, then never changed, so the pointers
  // readings_of returns stay valid while the program runs.
  static const Table t = [] {
    Table out;
    for_each_line(kPinyinReadings, [&](std::string_view text) {
      std::string line(text);
      size_t tab = line.find('\t');
      if (tab == std::string::npos) return;
      std::u32string ch = utf8_decode(line.substr(0, tab));
      if (ch.size() != 1) return;
      CharReadings r;
      std::string rest = line.substr(tab + 1);
      size_t p = 0;
      while (p < rest.size()) {
        size_t sp = rest.find(' ', p);
        if (sp == std::string::npos) sp = rest.size();
        if (sp > p) r.fulls.push_back(rest.substr(p, sp - p));
        p = sp + 1;
      }
      std::vector<std::string> heads;
      for (const auto& f : r.fulls) {
        out.syllables.insert(f);
        out.longest = std::max(out.longest, f.size());
        std::string one = f.substr(0, 1);
        if (std::find(heads.begin(), heads.end(), one) == heads.end()) heads.push_back(one);
        if (f.size() >= 2 && (f[0] == 'z' || f[0] == 'c' || f[0] == 's') && f[1] == 'h') {
          std::string two = f.substr(0, 2);
          if (std::find(heads.begin(), heads.end(), two) == heads.end()) heads.push_back(two);
        }
      }
      // A one-letter reading such as a is already in fulls and would only be tried twice.
      for (const auto& h : heads)
        if (std::find(r.fulls.begin(), r.fulls.end(), h) == r.fulls.end()) r.heads.push_back(h);
      out.by_char.emplace(ch[0], std::move(r));
    });
    return out;
  }();
  return t;
}

bool starts_with_at(const std::string& s, size_t at, const std::string& piece) {
  return s.compare(at, piece.size(), piece) == 0 && at + piece.size() <= s.size();
}

}  // namespace

const CharReadings* readings_of(char32_t c) {
  const auto& t = table().by_char;
  auto it = t.find(c);
  return it == t.end() ? nullptr : &it->second;
}

std::optional<std::string> pinyin_letters(const std::string& query) {
  std::string q = trim(query);
  if (q.empty()) return std::nullopt;
  std::string letters;
  for (char c : q) {
    if (c == ' ') continue;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    letters.push_back(static_cast<char>(c | 0x20));
  }
  if (letters.size() < 2) return std::nullopt;
  return letters;
}

bool spells(const std::u32string& text, const std::string& letters) {
  const size_t n = text.size();
  std::vector<const CharReadings*> readings(n);
  bool any = false;
  for (size_t i = 0; i < n; ++i) any |= (readings[i] = readings_of(text[i])) != nullptr;
  if (!any || letters.empty()) return false;
  // Fails already seen for (character, letter position): keeps polyphonic branching linear.
  const size_t width = letters.size() + 1;
  // Whether the rest can be spelled depends on the character and letter position alone, not on the
  // start, so failures carry over from one start to the next.
  std::vector<bool> failed(n * width, false);
  auto extend = [&](auto&& self, size_t j, size_t p) -> bool {
    if (j >= n || !readings[j]) return false;
    if (failed[j * width + p]) return false;
    const CharReadings& r = *readings[j];
    size_t rest = letters.size() - p;
    // For zhongg against the readings zhong and guo, the first takes five letters; at p = 5 one
    // letter is left, guo is longer and begins with it, so the match succeeds.
    for (const auto& piece : r.fulls) {
      if (starts_with_at(letters, p, piece)) {
        if (piece.size() == rest || self(self, j + 1, p + piece.size())) return true;
      } else if (piece.size() > rest && piece.compare(0, rest, letters, p, rest) == 0) {
        return true;  // the last syllable, typed only in part
      }
    }
    // Also reached when a full reading fitted but the characters after it did not.
    for (const auto& piece : r.heads) {
      if (!starts_with_at(letters, p, piece)) continue;
      if (piece.size() == rest || self(self, j + 1, p + piece.size())) return true;
    }
    failed[j * width + p] = true;
    return false;
  };
  for (size_t start = 0; start < n; ++start)
    if (readings[start] && extend(extend, start, 0)) return true;
  return false;
}

// Works from the last letter back, so the tails of every later position are ready. With ni as a
// syllable, nih gives nih (letter by letter) and nh (ni, then h).
std::vector<std::string> initial_strings(const std::string& letters, size_t cap) {
  const Table& t = table();
  // From each position: the initial strings the rest can be read as (any), and those of the
  // readings that use at least one initial (a reading by full syllables alone spells a substring
  // of the full readings, which the letters themselves find).
  const size_t n = letters.size();
  std::vector<std::set<std::string>> any(n + 1), with_head(n + 1);
  any[n].insert("");
  for (size_t p = n; p-- > 0;) {
    auto add = [&](std::set<std::string>& out, const std::set<std::string>& tails) {
      for (const auto& tail : tails) {
        if (out.size() >= cap) return;
        out.insert(letters[p] + tail);
      }
    };
    std::vector<size_t> heads = {p + 1};
    // zh is one character's initial but adds only z, since the indexed initials hold one letter
    // per character.
    if (p + 2 <= n && letters[p + 1] == 'h' && (letters[p] == 'z' || letters[p] == 'c' || letters[p] == 's')) heads.push_back(p + 2);
    for (size_t next : heads) {
      add(any[p], any[next]);
      // The head taken here is the one required, so any tail will do; the syllable branch below
      // needs tails that contain one.
      add(with_head[p], any[next]);
    }
    // One letter is already covered as a head and would add the same strings.
    for (size_t len = 2; len <= t.longest && p + len <= n; ++len) {
      std::string piece = letters.substr(p, len);
      bool last = p + len == n;
      bool full = t.syllables.count(piece) > 0;
      // If some syllable begins with the piece, lower_bound lands on one that does. Only the last
      // syllable may be cut short.
      bool prefix = last && !full && [&] {
        auto it = t.syllables.lower_bound(piece);
        return it != t.syllables.end() && it->compare(0, piece.size(), piece) == 0;
      }();
      if (!full && !prefix) continue;
      add(any[p], any[p + len]);
      add(with_head[p], with_head[p + len]);
    }
  }
  return {with_head[0].begin(), with_head[0].end()};
}

}  // namespace mirelle::search
