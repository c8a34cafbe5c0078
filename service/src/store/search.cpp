#include "store/search.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace mirelle::store {

namespace {

constexpr const char* kRowColumns = "id, captured_at, content, tags, summary, context_desc, source_app";
constexpr const char* kDue = "(search_indexed_rev IS NULL OR search_indexed_rev <> search_rev)";

// A planner setting of this thread's pinned PostgreSQL connection for one search, put back after.
class SessionSetting {
 public:
  SessionSetting(Db& db, const char* set, const char* reset) : db_(db), reset_(reset) { db_.exec_fixed(set); }
  ~SessionSetting() {
    try {
      db_.exec_fixed(reset_);
    } catch (const DbError&) {
      // A connection that failed is dropped by the pool; the setting leaves with it.
    }
  }
  SessionSetting(const SessionSetting&) = delete;
  SessionSetting& operator=(const SessionSetting&) = delete;

 private:
  Db& db_;
  const char* reset_;
};

SearchRow read_row(const Stmt& q) {
  return {q.text(0), q.text(1), searched_texts(q.text(2), q.text(3), q.opt_text(4), q.opt_text(5), q.opt_text(6))};
}

// Lines older than the cursor: `captured_at <= ?` keeps the time index usable on both engines.
std::string older_than(const std::optional<Cursor>& before, const char* prefix) {
  if (!before) return "";
  std::string p(prefix);
  return " AND " + p + "captured_at <= ? AND (" + p + "captured_at < ? OR " + p + "id < ?)";
}
void bind_older(Stmt& q, const std::optional<Cursor>& before) {
  if (before) q.binds(before->captured_at, before->captured_at, before->id);
}

std::string fts_phrase(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += "\"\"";
    else out.push_back(c);
  }
  return out + "\"";
}

std::string like_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string fts_any(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& t : terms) {
    if (!out.empty()) out += " OR ";
    out += fts_phrase(t);
  }
  return out;
}

}  // namespace

std::vector<std::string> searched_texts(const std::string& content, const std::string& tags_json,
                                        const std::optional<std::string>& summary,
                                        const std::optional<std::string>& context_desc,
                                        const std::optional<std::string>& source_app) {
  std::vector<std::string> texts = {content};
  auto tags = nlohmann::json::parse(tags_json, nullptr, false);
  if (tags.is_array())
    for (const auto& t : tags)
      if (t.is_string()) texts.push_back(t.get<std::string>());
  texts.push_back(summary.value_or(""));
  texts.push_back(context_desc.value_or(""));
  texts.push_back(source_app.value_or(""));
  return texts;
}

bool SearchIndex::has_due() {
  auto guard = db_.lock();
  auto q = db_.prepare(std::string("SELECT 1 FROM fragments WHERE ") + kDue + " LIMIT 1");
  return q.step();
}

int SearchIndex::index_due(int batch) {
  struct Due {
    std::string id;
    int64_t rev;
    std::string doc, grams;
  };
  std::vector<Due> due;
  {
    // Read under the lock, compute the documents without it (pinyin takes a moment per line).
    auto guard = db_.lock();
    auto q = db_.prepare(std::string("SELECT id, search_rev, content, tags, summary, context_desc, source_app FROM fragments WHERE ") +
                         kDue + " LIMIT ?");
    q.bind(batch);
    while (q.step())
      due.push_back({q.text(0), q.integer(1),
                     search::index_document(searched_texts(q.text(2), q.text(3), q.opt_text(4), q.opt_text(5), q.opt_text(6))), ""});
  }
  for (auto& d : due) d.grams = search::index_grams(d.doc);
  Tx tx(db_);
  const bool sqlite = db_.engine() == Engine::sqlite;
  if (sqlite) {
    // Lines removed since the last batch leave the FTS tables first (their row ids may be reused).
    auto drops = db_.prepare("SELECT frag_rowid, search_doc, search_grams FROM search_drops");
    std::vector<std::tuple<int64_t, std::string, std::string>> gone;
    while (drops.step()) gone.emplace_back(drops.integer(0), drops.text(1), drops.text(2));
    for (const auto& [rowid, doc, grams] : gone) {
      db_.prepare("INSERT INTO fragment_search(fragment_search, rowid, search_doc) VALUES ('delete', ?, ?)").binds(rowid, doc).run();
      db_.prepare("INSERT INTO fragment_grams(fragment_grams, rowid, search_grams) VALUES ('delete', ?, ?)").binds(rowid, grams).run();
    }
    if (!gone.empty()) db_.prepare("DELETE FROM search_drops").run();
  }
  int written = 0;
  for (const auto& d : due) {
    // Written only over the revision the document was made from; a newer change waits its turn. A
    // line another instance is indexing is left to it: a stalled instance must not stall this one.
    auto now = db_.prepare("SELECT rowid, search_indexed_rev, search_doc, search_grams FROM fragments WHERE id = ? AND search_rev = ? FOR UPDATE SKIP LOCKED");
    now.binds(d.id, d.rev);
    if (!now.step()) continue;
    if (sqlite) {
      int64_t rowid = now.integer(0);
      if (!now.is_null(1) && !now.is_null(2)) {
        db_.prepare("INSERT INTO fragment_search(fragment_search, rowid, search_doc) VALUES ('delete', ?, ?)").binds(rowid, now.text(2)).run();
        db_.prepare("INSERT INTO fragment_grams(fragment_grams, rowid, search_grams) VALUES ('delete', ?, ?)").binds(rowid, now.text(3)).run();
      }
      db_.prepare("INSERT INTO fragment_search(rowid, search_doc) VALUES (?, ?)").binds(rowid, d.doc).run();
      db_.prepare("INSERT INTO fragment_grams(rowid, search_grams) VALUES (?, ?)").binds(rowid, d.grams).run();
    }
    db_.prepare("UPDATE fragments SET search_doc = ?, search_grams = ?, search_indexed_rev = ? WHERE id = ?")
        .binds(d.doc, d.grams, d.rev, d.id)
        .run();
    ++written;
  }
  tx.commit();
  return written;
}

std::vector<SearchRow> SearchIndex::candidates(const std::string& user_id, const search::Needles& needles,
                                               const std::optional<Cursor>& before, int limit) {
  std::vector<SearchRow> out;
  if (needles.long_ones.empty() && needles.short_ones.empty()) return out;
  auto guard = db_.lock();
  std::string sql = std::string("SELECT ") + kRowColumns + " FROM fragments f WHERE f.user_id = ?" + older_than(before, "f.");
  if (db_.engine() == Engine::sqlite) {
    std::string in;
    if (!needles.long_ones.empty()) in += "SELECT rowid AS r FROM fragment_search WHERE fragment_search MATCH ?";
    if (!needles.short_ones.empty()) {
      if (!in.empty()) in += " UNION ";
      in += "SELECT rowid AS r FROM fragment_grams WHERE fragment_grams MATCH ?";
    }
    // The index's matches drive (CROSS JOIN keeps them the outer loop): otherwise the planner walks
    // the account's time index for the ORDER BY and tests every line against the match list.
    std::string columns;
    for (const char* c : {"id", "captured_at", "content", "tags", "summary", "context_desc", "source_app"})
      columns += std::string(columns.empty() ? "" : ", ") + "f." + c;
    sql = "SELECT " + columns + " FROM (" + in + ") m CROSS JOIN fragments f ON f.rowid = m.r WHERE f.user_id = ?" +
          older_than(before, "f.") + " AND f.search_indexed_rev = f.search_rev ORDER BY f.captured_at DESC, f.id DESC LIMIT ?";
    auto q = db_.prepare(sql);
    if (!needles.long_ones.empty()) q.bind(fts_any(needles.long_ones));
    if (!needles.short_ones.empty()) q.bind(fts_any(needles.short_ones));
    q.bind(user_id);
    bind_older(q, before);
    q.bind(limit);
    try {
      while (q.step()) out.push_back(read_row(q));
    } catch (const DbError&) {
      // A query FTS5 cannot read (nothing but separators, say) finds nothing.
      out.clear();
    }
    return out;
  }
  std::string any;
  for (size_t i = 0; i < needles.long_ones.size(); ++i) any += std::string(any.empty() ? "" : " OR ") + "f.search_doc LIKE ? ESCAPE '\\'";
  for (size_t i = 0; i < needles.short_ones.size(); ++i) any += std::string(any.empty() ? "" : " OR ") + "f.search_grams LIKE ? ESCAPE '\\'";
  sql += " AND (" + any + ") AND f.search_indexed_rev = f.search_rev ORDER BY f.captured_at DESC, f.id DESC LIMIT ?";
  // The gram index pays only when the planner sees the word: a plan kept for any word (the generic
  // plan PostgreSQL settles on after a few runs of a prepared statement) walks the account's time
  // index instead and reads every line for a rare one.
  SessionSetting custom(db_, "SET plan_cache_mode = force_custom_plan", "RESET plan_cache_mode");
  auto q = db_.prepare(sql);
  q.bind(user_id);
  bind_older(q, before);
  for (const auto& n : needles.long_ones) q.bind("%" + like_escaped(n) + "%");
  for (const auto& n : needles.short_ones) q.bind("% " + like_escaped(n) + " %");
  q.bind(limit);
  while (q.step()) out.push_back(read_row(q));
  return out;
}

std::vector<SearchRow> SearchIndex::unindexed(const std::string& user_id, const std::optional<Cursor>& before) {
  auto guard = db_.lock();
  // Only the few lines waiting are read: SQLite would otherwise walk the account's time index for
  // the ORDER BY (PostgreSQL takes the partial index by itself).
  const char* from = db_.engine() == Engine::sqlite ? " FROM fragments INDEXED BY fragments_search_due" : " FROM fragments";
  // PostgreSQL cannot tell how few lines are waiting (two columns compared), so it may read the
  // whole table instead of the partial index that holds just them; it is told not to.
  std::optional<SessionSetting> no_scan;
  if (db_.engine() == Engine::postgres) no_scan.emplace(db_, "SET enable_seqscan = off", "RESET enable_seqscan");
  auto q = db_.prepare(std::string("SELECT ") + kRowColumns + from + " WHERE user_id = ? AND " + kDue + older_than(before, "") +
                       " ORDER BY captured_at DESC, id DESC");
  q.bind(user_id);
  bind_older(q, before);
  std::vector<SearchRow> out;
  while (q.step()) out.push_back(read_row(q));
  return out;
}

}  // namespace mirelle::store
