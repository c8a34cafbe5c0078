// What an import file turned into: the lines to store, the reminders that came with them, and
// the one message a file gets when it cannot be read.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/clock.h"

namespace mirelle::import {

struct Line {
  std::string content;
  Millis captured_ms = 0;
  std::vector<std::string> tags;
  std::optional<std::string> category;
  std::optional<std::string> source_app;
  // Who wrote it, in a source several people write into (a memos server's users).
  std::optional<std::string> author;
  bool archived = false;
  // The source named only the day (a daily note, Mirelle's Markdown export): the moment within it
  // is ours, so the same words on the same day are the same line.
  bool day_only = false;
  // Besides the words, what tells this line from another of the same source (a file's path, or
  // the moment the source gave it); the stable client id is made of both.
  std::string scope;
};

struct Memo {
  std::string what;
  std::optional<std::string> at;
  std::optional<size_t> line;  // index of the line it was made from
};

struct Source {
  std::string kind;  // "mirelle-json", "mirelle-markdown", "markdown", "memos", "flomo", "zip"
  std::vector<Line> lines;
  std::vector<Memo> memos;
};

// A file that is not what it claims, broken, too large or unsafe: nothing of it is imported.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr size_t kMaxFileBytes = 64u * 1024 * 1024;  // one uploaded file
inline constexpr size_t kMaxLines = 200000;                  // lines of one file

}  // namespace mirelle::import
