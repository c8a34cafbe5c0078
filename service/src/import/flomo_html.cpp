/*
 * Parses an exported page with Gumbo and turns each memo element into one import line. flomo_html
 * collects the memo nodes, finds the time and content inside each, flattens both with text_of, and
 * reads tags from the resulting text. The nodes are borrowed from the parse tree, so they are used
 * only while `parsed` lives. A memo that lacks its time or content, or whose time can't be read,
 * refuses the whole file; one whose content has no text is skipped.
 */
#include "import/flomo_html.h"

#include <gumbo.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "import/hashtags.h"
#include "import/local_time.h"
#include "util/text.h"

namespace mirelle::import {

namespace {

// Owns the parse tree and frees it on every way out, including a thrown Refusal. Copying it would
// free the tree twice.
struct Output {
  GumboOutput* out;
  ~Output() { gumbo_destroy_output(&kGumboDefaultOptions, out); }
};

// Compares whole words of the class attribute, so "memo" matches class="memo pinned" but not
// class="memos".
bool has_class(const GumboNode* n, const char* cls) {
  if (n->type != GUMBO_NODE_ELEMENT) return false;
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, "class");
  if (!a) return false;
  std::istringstream words(a->value);
  std::string w;
  while (words >> w)
    if (w == cls) return true;
  return false;
}

bool is_block(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_LI: case GUMBO_TAG_UL: case GUMBO_TAG_OL:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_PRE: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_TR:
      return true;
    default:
      return false;
  }
}

// Text of an element with blocks on their own lines; walked with an explicit stack so deep
// nesting cannot exhaust ours. Scripts, styles and media contribute nothing.
std::string text_of(const GumboNode* root) {
  // An element is visited twice: once to open it, and once, with `closing` set, after all its
  // children.
  struct Step {
    const GumboNode* node;
    bool closing;
  };
  std::string out;
  std::vector<int> list_counters;  // -1 for <ul>, the next number for <ol>
  std::vector<Step> stack{{root, false}};
  auto new_line = [&] {
    // Breaks the line only if something is on it, so nested blocks that open or close together add
    // one break.
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
  };
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    const GumboNode* n = s.node;
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      std::string t = n->v.text.text;
      // Line breaks in the HTML source are only spacing. As spaces they can't split a paragraph;
      // real breaks come from blocks and <br>.
      for (char& c : t)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      out += t;
      continue;
    }
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    GumboTag tag = n->v.element.tag;
    if (s.closing) {
      // Matches the push made when the list opened, so an outer list resumes its own numbering
      // after a nested one.
      if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) list_counters.pop_back();
      if (is_block(tag)) new_line();
      continue;
    }
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_IMG ||
        tag == GUMBO_TAG_AUDIO || tag == GUMBO_TAG_VIDEO || tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_OBJECT ||
        tag == GUMBO_TAG_NOSCRIPT)
      continue;
    if (tag == GUMBO_TAG_BR) {
      out.push_back('\n');
      continue;
    }
    if (is_block(tag)) new_line();
    if (tag == GUMBO_TAG_UL) list_counters.push_back(-1);
    if (tag == GUMBO_TAG_OL) list_counters.push_back(1);
    if (tag == GUMBO_TAG_LI) {
      // Two items of an <ol> get "1. " and "2. ". The -1 of a <ul> fails the test and gives "- ",
      // as does an item outside any list.
      if (!list_counters.empty() && list_counters.back() > 0) out += std::to_string(list_counters.back()++) + ". ";
      else out += "- ";
    }
    // The stack is last in, first out: the closing step goes in first so it comes out after the
    // children, and the children go in backwards to come out in document order.
    stack.push_back({n, true});
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i-- > 0;) stack.push_back({static_cast<const GumboNode*>(kids.data[i]), false});
  }
  // Each line trimmed, runs of spaces kept as written inside a line, empty lines dropped.
  std::string joined, line;
  std::istringstream in(out);
  while (std::getline(in, line)) {
    std::string t = trim(line);
    // A "-" alone is the bullet of an item with no text on that line.
    if (t.empty() || t == "-") continue;
    if (!joined.empty()) joined.push_back('\n');
    joined += t;
  }
  return joined;
}

// Collects memos in document order. It doesn't look inside a memo it has found, so a memo nested
// in another is read as part of the outer one's content and not imported twice.
void find_memos(const GumboNode* root, std::vector<const GumboNode*>& memos) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    if (has_class(n, "memo")) {
      memos.push_back(n);
      continue;
    }
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[i]));
  }
}

// The first descendant in document order with the class, at any depth, or null. The memo itself is
// never the answer, even if it carries the class.
const GumboNode* child_with_class(const GumboNode* memo, const char* cls) {
  std::vector<const GumboNode*> stack{memo};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    if (n != memo && has_class(n, cls)) return n;
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(kids.data[i]));
  }
  return nullptr;
}

}  // namespace

bool looks_like_html(const std::string& text) {
  // Only the first 4096 bytes are searched, in lower case, so a large file costs little and <HTML>
  // counts too.
  std::string head = ascii_lower(text.substr(0, 4096));
  return head.find("<!doctype html") != std::string::npos || head.find("<html") != std::string::npos ||
         head.find("<div") != std::string::npos;
}

// `scope` becomes part of each line's identity, so the same export must be given the same scope
// each time for its lines to be recognised.
Source flomo_html(const std::string& text, const std::string& scope) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 100;  // stop collecting parse errors; the tree is still built
  Output parsed{gumbo_parse_with_options(&options, text.data(), text.size())};
  std::vector<const GumboNode*> memos;
  find_memos(parsed.out->root, memos);
  if (memos.empty()) throw Refusal("这个网页里没有找到 flomo 的笔记（不像 flomo 导出的 HTML）");
  Source src;
  src.kind = "flomo";
  for (const GumboNode* m : memos) {
    const GumboNode* time = child_with_class(m, "time");
    const GumboNode* content = child_with_class(m, "content");
    if (!time || !content) throw Refusal("这个 flomo 文件里有一条笔记缺少时间或内容");
    std::string when = trim(text_of(time));
    auto ms = parse_written_time(when);
    if (!ms) throw Refusal("这个 flomo 文件里有一条笔记的时间读不出来：" + first_chars(when, 40));
    Line line;
    line.content = text_of(content);
    // This comes after the time check, so even a memo without text needs a readable time.
    if (line.content.empty()) continue;  // a memo of pictures only
    line.captured_ms = *ms;
    line.tags = hashtags(line.content);
    // The written time keeps equal texts from different moments apart when client ids are made
    // from scope, content and occurrence.
    line.scope = scope + "|" + when;
    src.lines.push_back(std::move(line));
    // Checked after the push: exactly kMaxLines lines pass and the next one refuses the file.
    // Skipped memos don't count.
    if (src.lines.size() > kMaxLines) throw Refusal("这个文件的条目太多了（超过 20 万条）");
  }
  return src;
}

}  // namespace mirelle::import
