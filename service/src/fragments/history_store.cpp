/*
 * Holds the SELECT statements behind the archive's answers. It takes no lock itself: callers hold
 * the database lock while they use it. Pages are cut by the pair of capture time and id rather
 * than by an offset, with times compared as text, so they rely on times being stored in one form.
 * Values are bound in the order of the question marks.
 */
#include "fragments/history_store.h"

#include "fragments/fragments.h"
#include "fragments/json_text.h"

namespace mirelle {

namespace {

// Three give "?, ?, ?". None give an empty string, so callers must not ask with an empty list.
std::string placeholders(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

}  // namespace

// Reads the entity references of all the fragments first and then the rows, so the number of
// queries stays the same however many ids there are. The map says nothing of the order asked for,
// and an id without a row is missing from it; the caller has to deal with both.
std::map<std::string, std::string> HistoryStore::fragment_texts(const std::vector<std::string>& ids) {
  std::map<std::string, std::vector<std::string>> refs;
  auto e = db_.prepare("SELECT fragment_id, entity_id FROM fragment_entities WHERE fragment_id IN (" + placeholders(ids.size()) +
                       ") ORDER BY rowid");
  for (const auto& id : ids) e.bind(id);
  while (e.step()) refs[e.text(0)].push_back(e.text(1));
  auto q = db_.prepare(std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE id IN (" + placeholders(ids.size()) + ")");
  for (const auto& id : ids) q.bind(id);
  std::map<std::string, std::string> texts;
  static const std::vector<std::string> none;
  while (q.step()) {
    std::string one;
    auto it = refs.find(q.text(0));
    append_fragment_json(one, q, it == refs.end() ? none : it->second);
    texts[q.text(0)] = std::move(one);
  }
  return texts;
}

std::vector<std::string> HistoryStore::ids_before(const std::string& user_id, const store::Cursor& before, int limit) {
  // (captured_at, id) below the cursor, in the list's own order: a line that arrives between two
  // pages is newer than the cursor or lands in a later page, so nothing is skipped or repeated.
  auto q = db_.prepare(
      "SELECT id FROM fragments WHERE user_id = ? AND captured_at <= ? AND (captured_at < ? OR id < ?) "
      "ORDER BY captured_at DESC, id DESC LIMIT ?");
  // The time is bound twice, once for the plain upper bound and once for the tie. With the cursor
  // at time T and id f-5, a line at T with id f-3 is included, f-5 and f-8 at T are not, and older
  // lines come in whatever their id.
  q.binds(user_id, before.captured_at, before.captured_at, before.id, limit);
  std::vector<std::string> ids;
  while (q.step()) ids.push_back(q.text(0));
  return ids;
}

std::optional<std::string> HistoryStore::topic_name(const std::string& user_id, const std::string& topic_id) {
  auto q = db_.prepare("SELECT name FROM topics WHERE id = ? AND user_id = ?");
  q.binds(topic_id, user_id);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

// The start is included and the end is not, so ranges that meet share no line.
std::vector<std::pair<std::string, std::string>> HistoryStore::lines_filed_between(const std::string& user_id,
                                                                                   const std::string& category,
                                                                                   const std::string& from,
                                                                                   const std::string& to) {
  auto q = db_.prepare(
      "SELECT id, captured_at FROM fragments WHERE user_id = ? AND category = ? AND captured_at >= ? AND captured_at < ? "
      "ORDER BY captured_at DESC, id DESC");
  q.binds(user_id, category, from, to);
  std::vector<std::pair<std::string, std::string>> out;
  while (q.step()) out.emplace_back(q.text(0), q.text(1));
  return out;
}

// One entry per line, repeats included, because the caller counts them; no order is promised.
std::vector<std::string> HistoryStore::capture_times_filed_under(const std::string& user_id, const std::string& category) {
  auto q = db_.prepare("SELECT captured_at FROM fragments WHERE user_id = ? AND category = ?");
  q.binds(user_id, category);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text(0));
  return out;
}

bool HistoryStore::has_entity(const std::string& user_id, const std::string& entity_id) {
  auto known = db_.prepare("SELECT 1 FROM entities WHERE id = ? AND user_id = ?");
  known.binds(entity_id, user_id);
  return known.step();
}

// The forward counterpart of ids_before(), oldest first. The account is checked on the fragment,
// since the link is looked up by entity alone.
std::vector<std::string> HistoryStore::entity_line_ids(const std::string& user_id, const std::string& entity_id,
                                                       const std::optional<store::Cursor>& after, int limit) {
  std::string sql =
      "SELECT f.id FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id WHERE fe.entity_id = ? AND f.user_id = ?";
  // With the cursor at time T and id f-5, the next page can begin with f-6 at T; f-5 itself is
  // left out.
  if (after) sql += " AND f.captured_at >= ? AND (f.captured_at > ? OR f.id > ?)";
  sql += " ORDER BY f.captured_at, f.id LIMIT ?";
  auto q = db_.prepare(sql);
  q.binds(entity_id, user_id);
  // Must follow the same condition as the SQL above and come before the limit, or the values would
  // land on the wrong question marks.
  if (after) q.binds(after->captured_at, after->captured_at, after->id);
  q.bind(limit);
  std::vector<std::string> ids;
  while (q.step()) ids.push_back(q.text(0));
  return ids;
}

}  // namespace mirelle
