/*
 * Builds the sorted word table that the segmenter looks words up in, with a count, a tag and an
 * idf for each word. The constructor reads the dictionary text, sorts it, lays the engine's own
 * words over it and sorts again, and only then attaches idf values, since every lookup is a binary
 * search. Words are views into text_ or own_, so both must stay unchanged while the table is in
 * use. After construction nothing writes to the object, and shared() hands one instance to all
 * callers.
 */
#include "engine/dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "util/text.h"

namespace mirelle::engine {

namespace {

// Hundreds of thousands of entries share a few tags, so each distinct tag is stored once and
// entries hold a bare pointer. A std::set never moves its nodes and nothing is erased here, so
// earlier pointers survive later insertions. The lock covers dictionaries built on different
// threads.
const char* intern_pos(std::string_view pos) {
  static std::mutex m;
  static std::set<std::string, std::less<>> tags;
  std::lock_guard g(m);
  auto it = tags.find(pos);
  if (it == tags.end()) it = tags.emplace(pos).first;
  return it->c_str();
}

// False means the file could not be opened, and out is then left as it was.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Words of today's work, family and sports talk that the dictionary (compiled years ago) lacks or
// tags oddly. Frequencies are modest, so they only win where the older words do not fit better.
struct OwnWord {
  const char* word;
  uint32_t freq;
  const char* pos;
};
// A count of 1, as for 超市, corrects only the tag of a word the dictionary already holds with a
// count of at least 1; the larger counts can also raise its weight.
const std::vector<OwnWord>& own_words() {
  static const std::vector<OwnWord> words = {
      {"小程序", 800, "n"}, {"公众号", 600, "n"}, {"朋友圈", 600, "n"}, {"设计稿", 300, "n"}, {"交互稿", 100, "n"},
      {"原型图", 100, "n"}, {"需求文档", 100, "n"}, {"埋点", 200, "n"}, {"压测", 200, "vn"}, {"灰度", 200, "n"},
      {"联调", 200, "vn"}, {"排期", 200, "vn"}, {"复盘", 800, "vn"}, {"周会", 200, "n"}, {"站会", 100, "n"},
      {"晨会", 150, "n"}, {"评审会", 200, "n"}, {"导航栏", 150, "n"}, {"首页", 2940, "n"}, {"接口", 814, "n"},
      {"配速", 200, "n"}, {"晨跑", 300, "vn"}, {"夜跑", 200, "vn"}, {"慢跑", 300, "vn"}, {"半马", 150, "n"},
      {"全马", 150, "n"}, {"跑鞋", 300, "n"}, {"撸铁", 100, "vn"}, {"刷题", 200, "vn"}, {"网课", 300, "n"},
      {"游泳课", 100, "n"}, {"钢琴课", 100, "n"}, {"兴趣班", 200, "n"}, {"家长会", 400, "n"}, {"家长群", 100, "n"},
      {"外卖", 900, "n"}, {"网购", 300, "vn"}, {"快递", 900, "n"}, {"打卡", 400, "vn"}, {"充电宝", 200, "n"},
      {"降压药", 48, "n"}, {"体检报告", 100, "n"}, {"年终奖", 300, "n"}, {"房贷", 300, "n"}, {"车贷", 200, "n"},
      {"公积金", 500, "n"}, {"个税", 300, "n"}, {"信用卡账单", 50, "n"}, {"账单", 800, "n"}, {"记账", 300, "vn"},
      {"合同", 3572, "n"}, {"违约金", 105, "n"}, {"供应商", 270, "n"}, {"报价单", 100, "n"}, {"发布会", 500, "n"},
      {"产品经理", 300, "n"}, {"运营", 1000, "vn"}, {"数据组", 50, "n"}, {"转化率", 200, "n"}, {"留存", 200, "vn"},
      {"日活", 100, "n"}, {"新闻稿", 200, "n"}, {"年度总结", 150, "n"}, {"周报", 300, "n"}, {"月报", 200, "n"},
      {"生日蛋糕", 150, "n"}, {"生日礼物", 200, "n"}, {"新年礼物", 100, "n"}, {"新年计划", 60, "n"},
      {"短视频", 500, "n"}, {"直播", 800, "vn"}, {"播客", 200, "n"}, {"电子书", 300, "n"}, {"读书会", 200, "n"},
      {"划线", 100, "vn"}, {"书单", 200, "n"}, {"拉伸", 100, "vn"}, {"核心训练", 50, "n"}, {"心率", 109, "n"},
      {"超市", 1, "n"}, {"便利店", 1, "n"}, {"菜市场", 1, "n"}, {"健身卡", 50, "n"}, {"会员卡", 1, "n"},
      {"剃须刀", 200, "n"}, {"血压计", 12, "n"}, {"汽锅鸡", 30, "n"}, {"牛肉面", 150, "n"}, {"麻辣烫", 150, "n"},
  };
  return words;
}

}  // namespace

// A variable that is set but empty counts as unset. The path is not checked here; a bad one shows
// up later as loaded() being false.
std::string default_dictionary_path() {
  if (const char* env = std::getenv("ZORV_DICTIONARY"); env && *env) return env;
  return "/usr/lib/python3/dist-packages/jieba/dict.txt";
}

Dictionary::Dictionary(const std::string& dict_path, const std::string& idf_path) {
  // Without the main file the engine's own words are not added either, so loaded() stays false and
  // segment() takes the ICU path.
  if (!read_file(dict_path, text_)) return;
  source_ = dict_path;
  words_.reserve(360000);
  double total = 0;
  for_each_line(text_, [&](std::string_view line) {
    size_t s1 = line.find(' ');
    // A line with no space, or with nothing before it, is skipped. With one space the rest is the
    // count and the tag becomes "x"; a count that is not a number reads as 0.
    if (s1 == std::string_view::npos || s1 == 0) return;
    size_t s2 = line.find(' ', s1 + 1);
    std::string_view word = line.substr(0, s1);
    std::string freq_text(line.substr(s1 + 1, s2 == std::string_view::npos ? std::string_view::npos : s2 - s1 - 1));
    std::string_view tag = s2 == std::string_view::npos ? std::string_view("x") : line.substr(s2 + 1);
    uint32_t freq = static_cast<uint32_t>(std::strtoul(freq_text.c_str(), nullptr, 10));
    words_.push_back({word, {freq, intern_pos(tag), 0}});
    total += freq;
    max_chars_ = std::max(max_chars_, char_count(std::string(word)));
  });
  // The sort must be stable: equal words stay in file order, so overwriting the kept entry leaves
  // the last line's values.
  auto sort_words = [&] {
    std::stable_sort(words_.begin(), words_.end(), [](const Entry& a, const Entry& b) { return a.word < b.word; });
    // A word listed twice keeps its last line, as jieba reads the file.
    std::vector<Entry> unique;
    unique.reserve(words_.size());
    for (auto& e : words_) {
      if (!unique.empty() && unique.back().word == e.word) unique.back() = e;
      else unique.push_back(e);
    }
    words_.swap(unique);
  };
  sort_words();
  bool added = false;
  for (const auto& w : own_words()) {
    if (DictWord* known = find_mutable(w.word)) {
      // The dictionary knows the word: its tag is corrected (首页 is not a numeral), and a word of
      // today's talk that it holds as rare (外卖) gets today's weight.
      known->pos = intern_pos(w.pos);
      // A count is only ever raised, and total grows by the same difference: a word held at 100
      // and listed here at 900 adds 800.
      if (known->freq < w.freq) {
        total += w.freq - known->freq;
        known->freq = w.freq;
      }
      continue;
    }
    // A deque does not move its elements when it grows at the end, so views of earlier words stay
    // valid; a vector would move short strings along with their bytes.
    own_.emplace_back(w.word);
    words_.push_back({own_.back(), {w.freq, intern_pos(w.pos), 0}});
    max_chars_ = std::max(max_chars_, char_count(w.word));
    total += w.freq;
    added = true;
  }
  // Appended words sit at the end until this sort puts them in place, which the idf lookups below
  // rely on.
  if (added) sort_words();
  // The floor of 1 gives a logarithm of 0 rather than minus infinity when all counts are zero.
  log_total_ = std::log(std::max(total, 1.0));

  std::string idf_text;
  // The idf file is optional: without it each word keeps idf 0 and median_idf_ its default.
  if (read_file(idf_path, idf_text)) {
    std::vector<float> all_idf;
    for_each_line(idf_text, [&](std::string_view line) {
      size_t sp = line.find(' ');
      if (sp == std::string_view::npos) return;
      float v = std::strtof(std::string(line.substr(sp + 1)).c_str(), nullptr);
      all_idf.push_back(v);
      if (DictWord* w = find_mutable(line.substr(0, sp))) w->idf = v;
    });
    if (!all_idf.empty()) {
      // The median covers every value in the file, including those of words the dictionary lacks.
      // For an even number it is the upper middle one: of four values, index 2, the third
      // smallest.
      std::nth_element(all_idf.begin(), all_idf.begin() + all_idf.size() / 2, all_idf.end());
      median_idf_ = all_idf[all_idf.size() / 2];
    }
  }
}

// Compares bytes, the same order the sort uses. lower_bound gives the first entry not below the
// word, so equality still has to be checked. The pointer goes into words_ and is void once an
// entry is added or the table is sorted.
DictWord* Dictionary::find_mutable(std::string_view word) {
  auto it = std::lower_bound(words_.begin(), words_.end(), word, [](const Entry& e, std::string_view w) { return e.word < w; });
  return it != words_.end() && it->word == word ? &it->value : nullptr;
}

const DictWord* Dictionary::find(std::string_view word) const { return const_cast<Dictionary*>(this)->find_mutable(word); }

const Dictionary& Dictionary::shared() {
  // The initialiser runs once even if several threads arrive together, the others waiting for it,
  // so the message is printed once too. The object is never deleted.
  static const Dictionary* d = [] {
    std::string path = default_dictionary_path();
    // With no slash in the path, npos + 1 wraps to 0 and dir is empty, so idf.txt is looked for
    // under analyse/ in the working directory.
    std::string dir = path.substr(0, path.find_last_of('/') + 1);
    auto* made = new Dictionary(path, dir + "analyse/idf.txt");
    if (!made->loaded())
      std::fprintf(stderr,
                   "word dictionary not found at %s (install python3-jieba or set ZORV_DICTIONARY); "
                   "organising with plain word breaks, without parts of speech\n",
                   path.c_str());
    return made;
  }();
  return *d;
}

}  // namespace mirelle::engine
