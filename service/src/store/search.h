// The search index over every stored line, on each engine's own machinery: SQLite's FTS5
// (trigram tokenizer over the index document, unicode61 over the short grams) or PostgreSQL's
// pg_trgm (GIN over the same two columns, with the account in the index). The service writes the
// index columns itself, since it computes the pinyin; lines waiting for that (new, changed, or
// stored before the index existed) are found by a partial index and checked directly.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/search_text.h"
#include "store/db.h"

namespace mirelle::store {

struct Cursor {
  std::string captured_at;
  std::string id;  // empty: every line of that moment counts as passed
};

// One candidate line with what the match rule reads.
struct SearchRow {
  std::string id, captured_at;
  std::vector<std::string> texts;  // content, tags..., summary, contextDesc, sourceApp
};

class SearchIndex {
 public:
  explicit SearchIndex(Db& db) : db_(db) {}

  // Indexes up to `batch` lines that wait for it; answers how many were written.
  int index_due(int batch);
  // Whether lines still wait (the first backfill of a database that had no index, or new lines).
  bool has_due();

  // Indexed lines of the account, older than `before`, whose document holds one of the needles,
  // newest first, at most `limit`.
  std::vector<SearchRow> candidates(const std::string& user_id, const search::Needles& needles,
                                    const std::optional<Cursor>& before, int limit);
  // The account's lines that wait for indexing, older than `before`, newest first.
  std::vector<SearchRow> unindexed(const std::string& user_id, const std::optional<Cursor>& before);

 private:
  Db& db_;
};

// The texts the match rule reads, from the stored columns.
std::vector<std::string> searched_texts(const std::string& content, const std::string& tags_json,
                                        const std::optional<std::string>& summary,
                                        const std::optional<std::string>& context_desc,
                                        const std::optional<std::string>& source_app);

}  // namespace mirelle::store
