/*
 * Answers reads of an account's older lines as JSON text. Paging, search, topic members and entity
 * mentions first settle on a list of ids and then pass it to render(), which fetches the rows and
 * keeps the order given. The store lock is released between those two steps, so a line removed
 * meanwhile simply drops out of the answer. topic_weeks() needs no rows and builds its own summary
 * from capture times.
 */
#include "fragments/history.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "api/errors.h"
#include "engine/week.h"
#include "fragments/history_store.h"
#include "search/search_text.h"

namespace mirelle {

// Splits at the first bar and rewrites the time in the service's form, since the queries compare
// it with stored times as text. The limit on the id is in bytes.
store::Cursor parse_cursor(const std::string& text) {
  size_t bar = text.find('|');
  std::string at = text.substr(0, bar);
  auto ms = millis_from_iso(at);
  if (!ms) throw ApiError(400, "游标的时间不对");
  store::Cursor c{iso_from_millis(*ms), bar == std::string::npos ? "" : text.substr(bar + 1)};
  if (c.id.size() > 128) throw ApiError(400, "游标太长了");
  return c;
}

// The rows of `ids`, in that order, with their entity references: three reads whatever the count.
std::string Archive::render(const std::vector<std::string>& ids) {
  // fragment_texts() looks rows up by id alone, so the ids must come from a query already bound to
  // the account. An empty list is answered here, because its query would otherwise have an IN list
  // with nothing in it.
  std::string out = "[";
  if (ids.empty()) return out + "]";
  auto guard = db_.lock();
  auto texts = HistoryStore(db_).fragment_texts(ids);
  for (const auto& id : ids) {
    auto it = texts.find(id);
    if (it == texts.end()) continue;  // removed between the two reads
    // Goes by what has been written, not by position: if the first id was skipped, the next one
    // must not start with a comma.
    if (out.size() > 1) out.push_back(',');
    out += it->second;
  }
  return out + "]";
}

std::string Archive::page_before(const std::string& user_id, const store::Cursor& before, int limit) {
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    ids = HistoryStore(db_).ids_before(user_id, before, limit);
  }
  return render(ids);
}

// The index hands over candidates newest first and matches() has the last word on each. The loop
// ends when enough lines match, when the index runs out, or after 64 rounds, so a query whose
// candidates rarely match can return fewer lines than exist.
std::string Archive::search(const std::string& user_id, const std::string& query, const std::optional<store::Cursor>& before,
                            int limit) {
  struct Hit {
    std::string captured_at, id;
  };
  std::vector<Hit> hits;
  search::Needles needles = search::needles_for(query);
  // The index narrows; the rule decides. Candidates come in batches until enough of them match.
  std::optional<store::Cursor> from = before;
  // Larger than the limit because some candidates will fail the rule: a limit of 50 reads 100 at a
  // time, a limit of 20 reads 64.
  const int batch = std::max(limit * 2, 64);
  for (int round = 0; round < 64 && static_cast<int>(hits.size()) < limit; ++round) {
    auto rows = index_.candidates(user_id, needles, from, batch);
    for (const auto& r : rows)
      if (search::matches(r.texts, query)) hits.push_back({r.captured_at, r.id});
    if (static_cast<int>(rows.size()) < batch) break;
    // Continues after the last candidate read, whether it matched or not; going by the last hit
    // would read the same rows again.
    from = store::Cursor{rows.back().captured_at, rows.back().id};
  }
  // Lines not yet in the index are checked even when the limit is already reached, since they may
  // be newer than the hits found.
  for (const auto& r : index_.unindexed(user_id, before))
    if (search::matches(r.texts, query)) hits.push_back({r.captured_at, r.id});
  // The order also prepares the next step: unique() drops neighbours only, and a line found both
  // in the index and outside it has the same time and id, so its two hits end up side by side.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return a.captured_at != b.captured_at ? a.captured_at > b.captured_at : a.id > b.id;
  });
  hits.erase(std::unique(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.id == b.id; }), hits.end());
  // Cut only after sorting, so an unindexed line that is newer pushes out an older hit.
  if (static_cast<int>(hits.size()) > limit) hits.resize(limit);
  std::vector<std::string> ids;
  for (const auto& h : hits) ids.push_back(h.id);
  return render(ids);
}

// Lines are filed under the topic's name and not its id, so the topic methods need this first; it
// also gives the 404 for a topic that is not the account's.
std::string Archive::topic_name(const std::string& user_id, const std::string& topic_id) {
  auto guard = db_.lock();
  auto name = HistoryStore(db_).topic_name(user_id, topic_id);
  if (!name) throw ApiError(404, "找不到这个主题");
  return *name;
}

std::string Archive::topic_members(const std::string& user_id, const std::string& topic_id, const std::string& week) {
  // "YYYY-Www": the week's lines lie within a few days of the year's start plus w weeks.
  if (week.size() != 8 || week[4] != '-' || week[5] != 'W' || !std::all_of(week.begin(), week.begin() + 4, ::isdigit) ||
      !std::isdigit(static_cast<unsigned char>(week[6])) || !std::isdigit(static_cast<unsigned char>(week[7])))
    throw ApiError(400, "周的写法不对");
  std::string name = topic_name(user_id, topic_id);
  // The range is three weeks wide on purpose and week_key() picks the exact lines. For 2024-W05 it
  // runs from 22 January up to 12 February; for W01 it starts seven days before 1 January, as a
  // first week can begin in the old year.
  int year = std::stoi(week.substr(0, 4)), w = std::stoi(week.substr(6));
  Millis jan1 = local_midnight(year, 1, 1);
  Millis from = add_local_days(jan1, (w - 2) * 7), to = add_local_days(jan1, (w + 1) * 7);
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    for (const auto& [id, captured_at] : HistoryStore(db_).lines_filed_between(user_id, name, iso_from_millis(from), iso_from_millis(to))) {
      auto ms = millis_from_iso(captured_at);
      if (ms && engine::week_key(*ms) == week) ids.push_back(id);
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
    for (const auto& at : HistoryStore(db_).capture_times_filed_under(user_id, name)) {
      auto ms = millis_from_iso(at);
      if (!ms) continue;
      Week& wk = weeks[engine::week_key(*ms)];
      // The times come in no set order, so both ends are tracked. The first line of a week sets
      // the start whatever it is; after that, comparing the text is comparing the time.
      if (wk.count++ == 0 || at < wk.first) wk.first = at;
      if (at > wk.last) wk.last = at;
    }
  }
  nlohmann::json out = nlohmann::json::array();
  // Week keys have a fixed width, so the map's text order is time order and walking it backwards
  // gives the newest week first.
  for (auto it = weeks.rbegin(); it != weeks.rend(); ++it)
    out.push_back({{"week", it->first}, {"count", it->second.count}, {"first", it->second.first}, {"last", it->second.last}});
  return out.dump();
}

std::string Archive::entity_mentions(const std::string& user_id, const std::string& entity_id,
                                     const std::optional<store::Cursor>& after, int limit) {
  std::vector<std::string> ids;
  {
    auto guard = db_.lock();
    HistoryStore records(db_);
    // Tells an unknown entity (404) from a known one with no lines left after the cursor, which
    // gives an empty list.
    if (!records.has_entity(user_id, entity_id)) throw ApiError(404, "找不到这个人或事");
    ids = records.entity_line_ids(user_id, entity_id, after, limit);
  }
  return render(ids);
}

}  // namespace mirelle
