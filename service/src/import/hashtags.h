// Tags written into the text the way flomo, memos and Obsidian write them: "#读书" or
// "#项目/二期", after a space or at the start, never a Markdown heading ("# 标题").
#pragma once
#include <string>
#include <vector>

namespace mirelle::import {

std::vector<std::string> hashtags(const std::string& text);  // in order, each once
// Appends the tags of `more` that `tags` lacks.
void add_tags(std::vector<std::string>& tags, const std::vector<std::string>& more);

}  // namespace mirelle::import
