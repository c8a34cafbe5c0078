/*
 * Turns one uploaded file into a Source, judging it by size, then by content signatures, with the
 * name's extension as a further hint. A zip is unpacked in memory and its entries go through the
 * same text reader as a single upload, their lines and memos merged into one result. A database is
 * recognised only as the upload itself, not inside a zip.
 */
#include "import/sources.h"

#include "import/flomo_html.h"
#include "import/markdown_notes.h"
#include "import/memos_db.h"
#include "import/mirelle_export.h"
#include "import/zip_archive.h"
#include "util/text.h"

namespace mirelle::import {

namespace {

// A dot before the last slash belongs to a folder: "v1.2/notes" gives "", while "a/B.MD" gives
// "md".
std::string extension(const std::string& name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return ascii_lower(name.substr(dot + 1));
}

bool is_markdown_name(const std::string& path) {
  std::string e = extension(path);
  return e == "md" || e == "markdown" || e == "txt";
}

bool wanted_in_zip(const std::string& path) {
  std::string e = extension(path);
  return is_markdown_name(path) || e == "html" || e == "htm" || e == "json";
}

std::string as_text(const std::string& bytes, const std::string& name) {
  // NUL is valid UTF-8, so it needs its own test.
  if (bytes.find('\0') != std::string::npos || !valid_utf8(bytes))
    throw Refusal(name + " 不是 UTF-8 文本文件，读不出来");
  return bytes;
}

Source read_text(const std::string& name, const std::string& bytes, Millis modified_ms,
                 const std::set<std::string>& categories) {
  std::string e = extension(name);
  std::string text = as_text(bytes, name);
  // Only the first byte left after trimming matters, so cutting a character at byte 64 does no
  // harm.
  std::string start = trim(text.substr(0, 64));
  if (e == "json" || (!start.empty() && start[0] == '{')) return mirelle_json(text);
  if (e == "html" || e == "htm") return flomo_html(text, "flomo");
  // Must come before the name test, or an export named .md would be read as an ordinary note.
  if (looks_like_mirelle_markdown(text)) return mirelle_markdown(text, categories);
  if (is_markdown_name(name)) {
    Source s;
    s.kind = "markdown";
    s.lines = markdown_lines(text, name, modified_ms);
    return s;
  }
  if (looks_like_html(text)) return flomo_html(text, "flomo");
  throw Refusal("不认识这种文件：能导入的是 Markdown、Mirelle 导出的 JSON、flomo 导出的 HTML、memos 的数据库，或装着它们的 zip");
}

}  // namespace

Source read_source(const FileToRead& file) {
  if (file.bytes.size() > kMaxFileBytes) throw Refusal("文件太大了（超过 64 MB）");
  if (file.bytes.empty()) throw Refusal("文件是空的");
  std::string e = extension(file.name);
  if (looks_like_zip(file.bytes)) {
    Source all;
    all.kind = "zip";
    for (const auto& entry : read_zip(file.bytes, wanted_in_zip)) {
      Source one;
      try {
        one = read_text(entry.path, entry.bytes, entry.modified_ms ? entry.modified_ms : file.modified_ms, file.categories);
      } catch (const Refusal& r) {
        // One bad entry stops the whole archive: nothing partial of a file is imported.
        throw Refusal("压缩包里的 " + entry.path + "：" + r.what());
      }
      size_t offset = all.lines.size();
      for (auto& l : one.lines) all.lines.push_back(std::move(l));
      for (auto& m : one.memos) {
        if (m.line) *m.line += offset;
        all.memos.push_back(std::move(m));
      }
      if (all.lines.size() > kMaxLines) throw Refusal("这个文件的条目太多了（超过 20 万条）");
    }
    if (all.lines.empty()) throw Refusal("压缩包里没有找到能导入的笔记（Markdown、JSON 或 HTML）");
    return all;
  }
  // Reached only when the zip signature is absent, so the name alone claims an archive.
  if (e == "zip") throw Refusal("这个文件不是 zip 压缩包，或已损坏");
  if (looks_like_sqlite(file.bytes)) return memos_database(file.bytes);
  if (e == "db" || e == "sqlite" || e == "sqlite3") throw Refusal("这不是 SQLite 数据库文件（memos 的数据库是 memos_prod.db）");
  return read_text(file.name, file.bytes, file.modified_ms, file.categories);
}

}  // namespace mirelle::import
