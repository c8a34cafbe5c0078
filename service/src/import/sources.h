// One uploaded file read into lines, whatever it is: Mirelle's JSON or Markdown export, a
// Markdown note, a zip of notes (or of a flomo export), memos' database, flomo's HTML export.
// The kind is told from the contents first and the name second, so a file that is not what its
// name claims gets a clear refusal rather than a wrong reading.
#pragma once
#include <set>
#include <string>

#include "import/source.h"

namespace mirelle::import {

struct FileToRead {
  std::string name;  // the file's name, or its path inside the folder picked
  std::string bytes;
  Millis modified_ms = 0;
  // Names that can follow a line of Mirelle's Markdown export as its category.
  std::set<std::string> categories;
};

Source read_source(const FileToRead& file);  // throws Refusal

}  // namespace mirelle::import
