// Mirelle's own export files, read back: the JSON export keeps every fragment's words, moment,
// tags and category and the reminders; the Markdown export keeps the words, the day, the
// category (written after the line as "（分类）") and the reminders' words and days.
#pragma once
#include <set>
#include <string>

#include "import/source.h"

namespace mirelle::import {

bool looks_like_mirelle_markdown(const std::string& text);
Source mirelle_json(const std::string& text);  // throws Refusal when it is not Mirelle's export
// `categories`: the names that can stand in "（…）" after a line; any other ending is the line's own.
Source mirelle_markdown(const std::string& text, const std::set<std::string>& categories);

}  // namespace mirelle::import
