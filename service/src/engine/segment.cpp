#include "engine/segment.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace mirelle::engine {

std::vector<Word> segment(const std::string& text) {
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
    out.push_back({piece, word});
  }
  return out;
}

}  // namespace mirelle::engine
