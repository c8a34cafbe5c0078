#include "store/sql_dialect.h"

#include <cctype>
#include <cstring>

namespace mirelle::store {

namespace {

bool word_at(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != std::toupper(static_cast<unsigned char>(word[k]))) return false;
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // Refuses a match inside a longer identifier: in "admin(" the "min" follows a d, so it is no
  // keyword.
  if (i > 0 && ident(s[i - 1])) return false;
  size_t end = i + word.size();
  return end >= s.size() || !ident(s[end]) || !ident(word.back());
}

// Index just past the quoted text starting at s[i] (a ' or "), doubled quotes included.
size_t skip_quoted(std::string_view s, size_t i) {
  char q = s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != q) continue;
    if (j + 1 < s.size() && s[j + 1] == q) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return s.size();
}

// Whether the parenthesis at s[open] holds a comma at its own depth (two or more arguments).
bool has_top_level_comma(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t j = open; j < s.size(); ++j) {
    char c = s[j];
    if (c == '\'' || c == '"') {
      // skip_quoted points past the closing quote; the minus one makes up for the loop's own ++j.
      j = skip_quoted(s, j) - 1;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return false;
    } else if (c == ',' && depth == 1) {
      return true;
    }
  }
  return false;
}

// Copies `s` to `out`, quoted text as it is. Elsewhere `rewrite(i)` may append a replacement for
// what starts at s[i] and answer how many characters it replaced; 0 copies the character.
template <class Rewrite>
void copy_outside_quotes(std::string_view s, std::string& out, Rewrite&& rewrite) {
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\'' || s[i] == '"') {
      size_t end = skip_quoted(s, i);
      out.append(s.substr(i, end - i));
      i = end;
    } else if (size_t replaced = rewrite(i)) {
      i += replaced;
    } else {
      out += s[i++];
    }
  }
}

}  // namespace

std::string postgres_sql(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  int highest = 0;
  bool ignore_conflicts = false;
  copy_outside_quotes(s, out, [&](size_t i) -> size_t {
    if (s[i] == '?') {
      size_t j = i + 1;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      int n = j > i + 1 ? std::stoi(std::string(s.substr(i + 1, j - i - 1))) : highest + 1;
      if (n > highest) highest = n;
      out += '$' + std::to_string(n);
      return j - i;
    }
    if (word_at(s, i, "INSERT OR IGNORE")) {
      out += "INSERT";
      ignore_conflicts = true;
      return std::strlen("INSERT OR IGNORE");
    }
    if ((word_at(s, i, "min") || word_at(s, i, "max")) && i + 3 < s.size() && s[i + 3] == '(' && has_top_level_comma(s, i + 3)) {
      out += std::toupper(static_cast<unsigned char>(s[i + 1])) == 'I' ? "LEAST" : "GREATEST";
      return 3;
    }
    return 0;
  });
  if (ignore_conflicts) out += " ON CONFLICT DO NOTHING";
  return out;
}

std::string sqlite_sql(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  copy_outside_quotes(s, out, [&](size_t i) -> size_t {
    for (std::string_view clause : {"FOR UPDATE SKIP LOCKED", "FOR UPDATE"})
      if (word_at(s, i, clause)) return clause.size();
    return 0;
  });
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace mirelle::store
