/*
 * Reads what an account's export needs straight from the database: a line count, topic names and
 * pages of lines. Nothing is kept between calls, so the caller carries the position from page to
 * page.
 */
#include "export/archive_store.h"

#include "fragments/fragments.h"

namespace mirelle::archive {

int64_t ArchiveStore::fragment_count(const std::string& user_id) {
  auto c = db_.prepare("SELECT count(*) FROM fragments WHERE user_id = ?");
  c.bind(user_id);
  return c.step() ? c.integer(0) : 0;
}

std::vector<std::string> ArchiveStore::topic_names(const std::string& user_id) {
  auto t = db_.prepare("SELECT DISTINCT name FROM topics WHERE user_id = ? AND merged_into IS NULL ORDER BY name");
  t.bind(user_id);
  std::vector<std::string> out;
  while (t.step()) out.push_back(t.text(0));
  return out;
}

std::vector<nlohmann::json> ArchiveStore::fragments_page(const std::string& user_id,
                                                         const std::optional<std::pair<std::string, std::string>>& after,
                                                         int64_t limit) {
  std::string sql = std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE user_id = ?";
  // The id breaks ties between lines captured at the same moment: after (T, "b"), line (T, "a")
  // still comes and "b" does not, so a page edge repeats or skips neither.
  if (after) sql += " AND (captured_at < ? OR (captured_at = ? AND id < ?))";
  sql += " ORDER BY captured_at DESC, id DESC LIMIT ?";
  auto q = db_.prepare(sql);
  q.bind(user_id);
  if (after) q.binds(after->first, after->first, after->second);
  q.bind(limit);
  std::vector<nlohmann::json> page;
  while (q.step()) page.push_back(fragment_json(q));
  return page;
}

}  // namespace mirelle::archive
