/*
 * Checks the UTF-8 helpers on well-formed and malformed bytes. One shared table drives validation,
 * decoding and encoding; a second covers sequence lengths, and the last test covers counting,
 * cutting and trimming by character.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.h"

using namespace mirelle;

namespace {

struct Case {
  const char* what;
  std::string bytes;
  bool valid;
  std::u32string decoded;  // a malformed sequence is U+FFFD for its lead byte, then the next byte
};

// Some literals are split, as in "\x80" "b", because a hex escape takes in every hex digit that
// follows it and would swallow the b. An x is no hex digit, so "\x80x" needs no split.
const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      {"empty", "", true, U""},
      {"ASCII", "ab", true, U"ab"},
      {"Chinese", "\xE9\x80\x9F\xE8\xAE\xB0", true, U"速记"},
      {"outside the BMP", "\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"the replacement character itself", "\xEF\xBF\xBD", true, U"\uFFFD"},
      {"lone continuation byte", "a\x80" "b", false, U"a\uFFFDb"},
      {"overlong slash", "\xC0\xAF", false, U"\uFFFD\uFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short at the end", "\xE9\x80", false, U"\uFFFD\uFFFD"},
      {"cut short before ASCII", "\xE9\x80x", false, U"\uFFFD\uFFFDx"},
      {"invalid lead byte", "\xFF" "a", false, U"\uFFFDa"},
  };
  return list;
}

}  // namespace

TEST(Utf8, JudgesAndDecodesByteSequences) {
  for (const auto& c : cases()) {
    EXPECT_EQ(valid_utf8(c.bytes), c.valid) << c.what;
    EXPECT_EQ(utf8_decode(c.bytes), c.decoded) << c.what;
    // Only valid input survives the round trip: a replacement character encodes as EF BF BD, not
    // as the bytes it stood for.
    if (c.valid) {
      EXPECT_EQ(utf8_encode(c.decoded), c.bytes) << c.what;
    }
  }
}

// E9 80 before x is a good start cut short, so its length is 2, although decoding gives a
// replacement for each byte. ED A0 80 already fails at its second byte, so its length is 1.
TEST(Utf8, SequenceLengthSpansTheMaximalMalformedPart) {
  struct Span {
    std::string bytes;
    size_t length;
    bool well_formed;
  };
  const std::vector<Span> spans = {
      {"\xE9\x80\x9F", 3, true}, {"\xF0\x9F\x98\x80", 4, true}, {"\xE9\x80" "x", 2, false},
      {"\x80", 1, false},        {"\xC0\xAF", 1, false},         {"\xED\xA0\x80", 1, false},
      {"\xF0\x9F\x98", 3, false},
  };
  for (const auto& s : spans) {
    // Starts as the opposite of the expected answer, so the check fails if the call leaves the
    // flag unset.
    bool well_formed = !s.well_formed;
    EXPECT_EQ(utf8_sequence_length(s.bytes, 0, well_formed), s.length) << testing::PrintToString(s.bytes);
    EXPECT_EQ(well_formed, s.well_formed) << testing::PrintToString(s.bytes);
  }
}

TEST(Utf8, CountsAndCutsByCharacters) {
  EXPECT_EQ(char_count("速记ab"), 4u);
  EXPECT_EQ(first_chars("速记ab", 2), "速记");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(trim("\xE3\x80\x80 速记\t"), "速记");  // ideographic space too
}
