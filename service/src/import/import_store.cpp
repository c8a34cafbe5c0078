/*
 * Holds the SQL an import runs on fragments, topics and memos, each query limited to one account.
 * The lookups tell what the account already has, and the two inserts leave an existing row as it
 * is, so importing the same file again adds nothing twice. Times are compared as text, so callers
 * must pass them in the same form as the stored ones.
 */
#include "import/import_store.h"

namespace mirelle::import {

std::vector<std::string> ImportStore::topic_names(const std::string& user_id) {
  auto q = db_.prepare("SELECT name FROM topics WHERE user_id = ?");
  q.bind(user_id);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text(0));
  return out;
}

// Hands over rows one at a time while the query is still open, so a large account is never held in
// memory as a list. No order is promised.
void ImportStore::each_held_line(const std::string& user_id, const std::function<void(const HeldLine&)>& each) {
  auto q = db_.prepare("SELECT content_hash, captured_at, client_id FROM fragments WHERE user_id = ?");
  q.bind(user_id);
  while (q.step()) each(HeldLine{q.text(0), q.text(1), q.opt_text(2)});
}

bool ImportStore::holds_client_id(const std::string& user_id, const std::string& client_id) {
  auto q = db_.prepare("SELECT 1 FROM fragments WHERE user_id = ? AND client_id = ?");
  q.binds(user_id, client_id);
  return q.step();
}

// Both hash and time must match exactly; the same words at another moment are a different line.
bool ImportStore::holds_moment(const std::string& user_id, const std::string& content_hash, const std::string& captured_at) {
  auto q = db_.prepare("SELECT 1 FROM fragments WHERE user_id = ? AND content_hash = ? AND captured_at = ? LIMIT 1");
  q.binds(user_id, content_hash, captured_at);
  return q.step();
}

int64_t ImportStore::own_lines_between(const std::string& user_id, const std::string& content_hash, const std::string& from,
                                       const std::string& to) {
  // The half-open range keeps a line at midnight out of the day before. NULL needs its own test
  // because NULL NOT LIKE 'imp-%' is not true, and lines without a client id would go uncounted.
  auto q = db_.prepare(
      "SELECT count(*) FROM fragments WHERE user_id = ? AND content_hash = ? AND captured_at >= ? AND captured_at < ? "
      "AND (client_id IS NULL OR client_id NOT LIKE 'imp-%')");
  q.binds(user_id, content_hash, from, to);
  // count(*) gives one row even when nothing matches, so the result of step() needs no check.
  q.step();
  return q.integer(0);
}

// The line is stored as "processing", not finished. The conflict clause covers only a repeated
// client id within the account; a clash on `id` is not covered by it.
bool ImportStore::add_line(const ImportedLine& l) {
  auto ins = db_.prepare(
      "INSERT INTO fragments(id, user_id, client_id, content, content_hash, media_type, captured_at, ingested_at, "
      "channel, source_app, is_truncated, original_length, state, process_location, tags, category, keep_tags, "
      "keep_category) VALUES (?, ?, ?, ?, ?, 'text', ?, ?, 'import', ?, ?, ?, 'processing', 'local', ?, ?, ?, ?) "
      "ON CONFLICT(user_id, client_id) WHERE client_id IS NOT NULL DO NOTHING");
  // Values fill the placeholders in order over three calls: nine here, then the original length,
  // then the last four. Reordering the columns means reordering these too.
  ins.binds(l.id, l.user_id, l.client_id, l.content, l.content_hash, l.captured_at, l.ingested_at, l.source_app, l.truncated);
  if (l.original_length) ins.bind(*l.original_length);
  else ins.bind(nullptr);
  ins.binds(l.tags_json, l.category, l.keep_tags, l.keep_category);
  ins.run();
  // Zero changes means the conflict clause skipped the row, which is how the caller tells an added
  // line from one already held.
  return ins.changes() != 0;
}

std::optional<std::string> ImportStore::fragment_of_client_id(const std::string& user_id, const std::string& client_id) {
  auto f = db_.prepare("SELECT id FROM fragments WHERE user_id = ? AND client_id = ?");
  f.binds(user_id, client_id);
  if (!f.step()) return std::nullopt;
  return f.text(0);
}

// A repeat is recognised by `id`, so the caller must derive the same id for the same reminder; a
// random one would add it again. The first row stays unchanged. `fragment_id` and `at` may be
// empty and are then stored as null.
void ImportStore::add_memo_unless_held(const std::string& id, const std::string& user_id,
                                       const std::optional<std::string>& fragment_id, const std::optional<std::string>& at,
                                       const std::string& what, const std::string& created_at) {
  db_.prepare("INSERT OR IGNORE INTO memos(id, user_id, fragment_id, at, what, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .binds(id, user_id, fragment_id, at, what, created_at)
      .run();
}

}  // namespace mirelle::import
