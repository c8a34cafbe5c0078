// flomo's HTML export: one <div class="memo"> per memo with its time ("2021-03-02 10:20:30",
// local) and its content. The page is read as data: only text survives, paragraphs and list
// items become the note's own lines, and "#tags" in the text become its tags.
#pragma once
#include <string>

#include "import/source.h"

namespace mirelle::import {

bool looks_like_html(const std::string& text);
Source flomo_html(const std::string& text, const std::string& scope);  // throws Refusal without memos

}  // namespace mirelle::import
