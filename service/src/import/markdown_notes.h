// A Markdown note as Obsidian, Logseq or a plain folder keeps it: one line per bullet or
// paragraph. The day comes from the front matter (date/created), else a daily-note file name
// (2024-03-05.md, Logseq's 2024_03_05.md), else the file's modification time. Front-matter
// tags and "#tags" in a line become the line's tags; the text stays as written.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "import/source.h"

namespace mirelle::import {

// `path` is the file's name or its path inside the folder or zip.
std::vector<Line> markdown_lines(const std::string& text, const std::string& path, Millis modified_ms);
// The day a daily-note file name gives, as local noon; nullopt for other names.
std::optional<Millis> daily_note_day(const std::string& path);

}  // namespace mirelle::import
