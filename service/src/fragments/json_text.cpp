/*
 * Turns fragment rows into JSON text by appending straight to a caller's string.
 * append_fragment_json walks the row's columns in a fixed order and sends each text value through
 * append_json_string, which copies clean stretches whole and breaks off only where a byte needs
 * escaping or repair. Both only append, so a caller can build a list around them in one buffer.
 */
#include "fragments/json_text.h"

#include <nlohmann/json.hpp>

#include "util/text.h"

namespace mirelle {

void append_json_string(std::string& out, std::string_view s) {
  static const char* const hex = "0123456789abcdef";
  out.push_back('"');
  size_t plain = 0;  // start of the run of bytes copied as they are
  // Copies the pending run up to, but not including, `i`. It doesn't move `plain`, so each caller
  // must set `plain` past the bytes it replaced or they would be written twice.
  auto flush = [&](size_t i) { out.append(s.data() + plain, i - plain); };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      i++;
      continue;
    }
    if (c >= 0x80) {
      bool sound = false;
      size_t n = utf8_sequence_length(s, i, sound);
      if (!sound) {
        flush(i);
        out.append("\xEF\xBF\xBD");
        plain = i + n;
      }
      // A sound sequence joins the pending run uncopied. A malformed one was flushed around and
      // replaced above, with `plain` set to the same place this step reaches.
      i += n;
      continue;
    }
    flush(i);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    plain = ++i;
  }
  flush(s.size());
  out.push_back('"');
}

void append_fragment_json(std::string& out, const store::Stmt& r, const std::vector<std::string>& entity_refs) {
  bool first = true;
  auto key = [&](const char* k) {
    // The first key opens the object and later ones bring their own comma, so no field needs to
    // know its place.
    out.append(first ? "{\"" : ",\"");
    first = false;
    out.append(k);
    out.append("\":");
  };
  auto text = [&](const char* k, int c) {
    key(k);
    append_json_string(out, r.text(c));
  };
  auto opt = [&](const char* k, int c) {
    key(k);
    if (r.is_null(c)) out.append("null");
    else append_json_string(out, r.text(c));
  };
  auto flag = [&](const char* k, int c) {
    key(k);
    out.append(r.integer(c) != 0 ? "true" : "false");
  };
  // The numbers are positions in the select list, so a column added or moved there must be matched
  // here; a mismatch would put values under the wrong keys.
  text("id", 0);
  opt("clientId", 1);
  text("content", 2);
  text("contentHash", 3);
  text("mediaType", 4);
  text("capturedAt", 5);
  text("ingestedAt", 6);
  text("channel", 7);
  opt("sourceApp", 8);
  flag("isTruncated", 9);
  key("originalLength");
  out.append(r.is_null(10) ? "null" : std::to_string(r.integer(10)));
  text("state", 11);
  opt("summary", 12);
  opt("formatted", 13);
  opt("title", 14);
  opt("category", 15);
  opt("categoryRaw", 16);
  // Tags are stored as the JSON array the engine or a correction wrote; anything else reads as none.
  key("tags");
  std::string tags = r.is_null(17) ? std::string() : r.text(17);
  // Stored tags go out verbatim, so they must parse in full first: one broken value would spoil
  // the whole answer, not just this field.
  if (!tags.empty() && tags.front() == '[' && nlohmann::json::accept(tags)) out.append(tags);
  else out.append("[]");
  key("entityRefs");
  out.push_back('[');
  for (size_t i = 0; i < entity_refs.size(); i++) {
    if (i) out.push_back(',');
    append_json_string(out, entity_refs[i]);
  }
  out.push_back(']');
  opt("contextDesc", 18);
  opt("mergeGroupId", 19);
  text("processLocation", 20);
  opt("modelVersion", 21);
  opt("promptVersion", 22);
  flag("aiGenerated", 23);
  out.push_back('}');
}

}  // namespace mirelle
