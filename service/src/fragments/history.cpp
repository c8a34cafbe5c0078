#include "fragments/history.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "api/errors.h"
#include "engine/week.h"
#include "fragments/fragments.h"
#include "fragments/json_text.h"
#include "search/search_text.h"

namespace mirelle {

store::Cursor parse_cursor(const std::string& text) {
  size_t bar = text.find('|');
  std::string at = text.substr(0, bar);
  auto ms = millis_from_iso(at);
  if (!ms) throw ApiError(400, "游标的时间不对");
  store::Cursor c{iso_from_millis(*ms), bar == std::string::npos ? "" : text.substr(bar + 1)};
  if (c.id.size() > 128) throw ApiError(400, "游标太长了");
  return c;
}

namespace {

std::string placeholders(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

}  // namespace

// The rows of `ids`, in that order, with their entity references: three reads whatever the count.
std::string Archive::render(const std::vector<std::string>& ids) {
  std::string out = "[";
  if (ids.empty()) return out + "]";
  auto guard = db_.lock();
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
  for (const auto& id : ids) {
    auto it = texts.find(id);
    if (it == texts.end()) continue;  // removed between the two reads
    if (out.size() > 1) out.push_back(',');
    out += it->second;
  }
  return out + "]";
}

std::string Archive::page_before(const std::string& user_id, const store::Cursor& before, int limit) {
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    // (captured_at, id) below the cursor, in the list's own order: a line that arrives between two
    // pages is newer than the cursor or lands in a later page, so nothing is skipped or repeated.
    auto q = db_.prepare(
        "SELECT id FROM fragments WHERE user_id = ? AND captured_at <= ? AND (captured_at < ? OR id < ?) "
        "ORDER BY captured_at DESC, id DESC LIMIT ?");
    q.binds(user_id, before.captured_at, before.captured_at, before.id, limit);
    while (q.step()) ids.push_back(q.text(0));
  }
  return render(ids);
}

std::string Archive::search(const std::string& user_id, const std::string& query, const std::optional<store::Cursor>& before,
                            int limit) {
  struct Hit {
    std::string captured_at, id;
  };
  std::vector<Hit> hits;
  search::Needles needles = search::needles_for(query);
  // The index narrows; the rule decides. Candidates come in batches until enough of them match.
  std::optional<store::Cursor> from = before;
  const int batch = std::max(limit * 2, 64);
  for (int round = 0; round < 64 && static_cast<int>(hits.size()) < limit; ++round) {
    auto rows = index_.candidates(user_id, needles, from, batch);
    for (const auto& r : rows)
      if (search::matches(r.texts, query)) hits.push_back({r.captured_at, r.id});
    if (static_cast<int>(rows.size()) < batch) break;
    from = store::Cursor{rows.back().captured_at, rows.back().id};
  }
  for (const auto& r : index_.unindexed(user_id, before))
    if (search::matches(r.texts, query)) hits.push_back({r.captured_at, r.id});
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.captured_at != b.captured_at ? a.captured_at > b.captured_at : a.id > b.id;
  });
  hits.erase(std::unique(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.id == b.id; }), hits.end());
  if (static_cast<int>(hits.size()) > limit) hits.resize(limit);
  std::vector<std::string> ids;
  for (const auto& h : hits) ids.push_back(h.id);
  return render(ids);
}

std::string Archive::topic_name(const std::string& user_id, const std::string& topic_id) {
  auto guard = db_.lock();
  auto q = db_.prepare("SELECT name FROM topics WHERE id = ? AND user_id = ?");
  q.binds(topic_id, user_id);
  if (!q.step()) throw ApiError(404, "找不到这个主题");
  return q.text(0);
}

std::string Archive::topic_members(const std::string& user_id, const std::string& topic_id, const std::string& week) {
  // "YYYY-Www": the week's lines lie within a few days of the year's start plus w weeks.
  if (week.size() != 8 || week[4] != '-' || week[5] != 'W' || !std::all_of(week.begin(), week.begin() + 4, ::isdigit) ||
      !std::isdigit(static_cast<unsigned char>(week[6])) || !std::isdigit(static_cast<unsigned char>(week[7])))
    throw ApiError(400, "周的写法不对");
  std::string name = topic_name(user_id, topic_id);
  int year = std::stoi(week.substr(0, 4)), w = std::stoi(week.substr(6));
  Millis jan1 = local_midnight(year, 1, 1);
  Millis from = add_local_days(jan1, (w - 2) * 7), to = add_local_days(jan1, (w + 1) * 7);
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    auto q = db_.prepare(
        "SELECT id, captured_at FROM fragments WHERE user_id = ? AND category = ? AND captured_at >= ? AND captured_at < ? "
        "ORDER BY captured_at DESC, id DESC");
    q.binds(user_id, name, iso_from_millis(from), iso_from_millis(to));
    while (q.step()) {
      auto ms = millis_from_iso(q.text(1));
      if (ms && engine::week_key(*ms) == week) ids.push_back(q.text(0));
    }
  }
  return render(ids);
}

std::string Archive::topic_weeks(const std::string& user_id, const std::string& topic_id) {
  std::string name = topic_name(user_id, topic_id);
  struct Week {
    int64_t count = 0;
    std::string first, last;
  };
  std::map<std::string, Week> weeks;
  {
    auto guard = db_.lock();
    auto q = db_.prepare("SELECT captured_at FROM fragments WHERE user_id = ? AND category = ?");
    q.binds(user_id, name);
    while (q.step()) {
      std::string at = q.text(0);
      auto ms = millis_from_iso(at);
      if (!ms) continue;
      Week& wk = weeks[engine::week_key(*ms)];
      if (wk.count++ == 0 || at < wk.first) wk.first = at;
      if (at > wk.last) wk.last = at;
    }
  }
  nlohmann::json out = nlohmann::json::array();
  for (auto it = weeks.rbegin(); it != weeks.rend(); ++it)
    out.push_back({{"week", it->first}, {"count", it->second.count}, {"first", it->second.first}, {"last", it->second.last}});
  return out.dump();
}

std::string Archive::entity_mentions(const std::string& user_id, const std::string& entity_id,
                                     const std::optional<store::Cursor>& after, int limit) {
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    auto known = db_.prepare("SELECT 1 FROM entities WHERE id = ? AND user_id = ?");
    known.binds(entity_id, user_id);
    if (!known.step()) throw ApiError(404, "找不到这个人或事");
    std::string sql =
        "SELECT f.id FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id WHERE fe.entity_id = ? AND f.user_id = ?";
    if (after) sql += " AND f.captured_at >= ? AND (f.captured_at > ? OR f.id > ?)";
    sql += " ORDER BY f.captured_at, f.id LIMIT ?";
    auto q = db_.prepare(sql);
    q.binds(entity_id, user_id);
    if (after) q.binds(after->captured_at, after->captured_at, after->id);
    q.bind(limit);
    while (q.step()) ids.push_back(q.text(0));
  }
  return render(ids);
}

}  // namespace mirelle
