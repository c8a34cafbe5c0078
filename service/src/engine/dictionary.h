// The word list the rule engine segments and tags with: jieba's dictionary (word, frequency, part
// of speech) and its inverse document frequencies, as Debian's python3-jieba installs them, plus a
// small table of newer words of the engine's own. Loaded once, read by every thread.
#pragma once
#include <cstdint>
#include <string>
#include <deque>
#include <string_view>
#include <vector>

namespace mirelle::engine {

struct DictWord {
  uint32_t freq = 0;
  const char* pos = "";  // jieba's tag: n, nr, ns, nz, v, vn, a, d, p, c, u…, m, q, r, t, f, x…
  float idf = 0;         // 0 when the idf table does not know the word
};

class Dictionary {
 public:
  // The shared dictionary. Its files are found at ZORV_DICTIONARY (the dict.txt; idf.txt is read
  // from analyse/ beside it) or where python3-jieba puts them; without them the engine falls back
  // to ICU's word breaks and says so once on stderr.
  static const Dictionary& shared();
  // Builds one from given files (tests, benches); a missing file leaves it empty.
  Dictionary(const std::string& dict_path, const std::string& idf_path);

  const DictWord* find(std::string_view word) const;
  bool loaded() const { return !words_.empty(); }
  double log_total() const { return log_total_; }
  size_t max_chars() const { return max_chars_; }
  float median_idf() const { return median_idf_; }
  const std::string& source() const { return source_; }

 private:
  struct Entry {
    std::string_view word;
    DictWord value;
  };
  DictWord* find_mutable(std::string_view word);
  std::string text_;  // the dictionary file's bytes; words point into them
  std::deque<std::string> own_;  // the engine's additions, which words point into
  std::vector<Entry> words_;     // sorted by word: 349 046 words in about 11 MB
  double log_total_ = 0;
  size_t max_chars_ = 1;
  float median_idf_ = 11.7f;
  std::string source_;
};

std::string default_dictionary_path();

}  // namespace mirelle::engine
