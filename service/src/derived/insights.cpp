/*
 * Compares how many lines a user wrote per category, and late at night, in a recent window with an
 * equally long one before it, and puts the clear changes into sentences. insight_candidates works
 * on nothing but the lines and times it is given; the Insights methods load these from the
 * database, keep the switch and store rejections. Insights are not stored but worked out anew on
 * each call, so a rejection is tied to them by their id alone. read filters the rejected ones out,
 * while reject checks an id against the unfiltered list.
 */
#include "derived/insights.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "api/errors.h"
#include "util/ids.h"

namespace mirelle {

using Json = nlohmann::json;

namespace {

constexpr size_t kMinRise = 3;  // lines in the recent window before a rise is worth telling
constexpr size_t kMinFall = 4;  // lines in the earlier window before a fall is worth telling
constexpr size_t kMaxInsights = 6;
constexpr int kLateFrom = 23, kLateUntil = 5;  // local hours of "late at night"

// Points into the lines the caller passed in, which must stay in place while a tally is in use.
struct Tally {
  std::vector<const PastLine*> recent, earlier;  // newest first
};

std::string n(size_t v) { return std::to_string(v); }

// `earlier` must not be 0, as it divides; the callers word that case without a factor. 6 and 3
// give "2", 7 and 3 give "2.3", and 61 and 30 are first printed as "2.0" and then cut to "2".
std::string times(size_t recent, size_t earlier) {
  if (recent % earlier == 0) return n(recent / earlier);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(recent) / static_cast<double>(earlier));
  std::string s = buf;
  return s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0 ? s.substr(0, s.size() - 2) : s;
}

// The lines a claim names: both windows, the one the claim is about first.
Json sources(const std::vector<const PastLine*>& first, const std::vector<const PastLine*>& second) {
  // When both windows have lines, the first takes at most 8 of the 12 places and the second fills
  // what is left: 3 and 20 lines give 3 + 9. Places the second cannot fill stay empty, so 20 and 2
  // lines give 8 + 2.
  size_t from_first = second.empty() ? kMaxInsightSources : std::min(first.size(), kMaxInsightSources * 2 / 3);
  Json ids = Json::array();
  for (size_t i = 0; i < first.size() && i < from_first; ++i) ids.push_back(first[i]->id);
  for (size_t i = 0; i < second.size() && ids.size() < kMaxInsightSources; ++i) ids.push_back(second[i]->id);
  return ids;
}

int local_hour(Millis at) {
  LocalDate d = local_date(at);
  return static_cast<int>((at - local_midnight(d.year, d.month, d.day)) / 3600000);
}

}  // namespace

// The lines may come in any order and reach beyond the windows, as both are settled here. The
// result holds at most kMaxInsights: rises, then falls, then the late-night one.
Json insight_candidates(const std::string& user_id, const std::vector<PastLine>& lines, Millis now,
                        std::optional<Millis> first_line) {
  LocalDate today = local_date(now);
  // The recent window includes today, so the windows are counted back from the next local
  // midnight: on 31 March, 30 days begin on 2 March.
  Millis tomorrow = add_local_days(local_midnight(today.year, today.month, today.day), 1);
  // "Before" means days the account had: the windows are 30 days when the account covers two of
  // them, else the longest of 14 or 7 days it covers twice, else there is nothing to compare yet.
  int days = kInsightWindowDays;
  if (first_line) {
    // 40 days covered are too few for 2 * 30 but enough for 2 * 14, so 14 is chosen; with 13 days
    // even 2 * 7 does not fit and the result is empty.
    int covered = static_cast<int>((tomorrow - *first_line) / 86400000);
    days = 0;
    for (int k : {kInsightWindowDays, 14, 7})
      if (covered >= 2 * k) {
        days = k;
        break;
      }
    if (days == 0) return Json::array();
  }
  Millis recent_start = add_local_days(tomorrow, -days);
  Millis earlier_start = add_local_days(recent_start, -days);
  std::string d = std::to_string(days);
  Json window = {{"start", date_text(local_date(earlier_start))}, {"end", date_text(today)}};

  std::vector<const PastLine*> ordered;
  for (const auto& l : lines)
    if (l.at >= earlier_start && l.at <= now) ordered.push_back(&l);
  // Newest first, so that sources names the latest lines of each window. Lines of the same time
  // keep the order they came in.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* x, const auto* y) { return x->at > y->at; });
  std::map<std::string, Tally> by_category;
  Tally late;
  for (const auto* l : ordered) {
    bool recent = l->at >= recent_start;
    if (!l->category.empty()) (recent ? by_category[l->category].recent : by_category[l->category].earlier).push_back(l);
    // The night runs over midnight, hence "or" below: hours 23 and 0 to 4 count, 5 does not. Such
    // a line counts for its category as well.
    int h = local_hour(l->at);
    if (h >= kLateFrom || h < kLateUntil) (recent ? late.recent : late.earlier).push_back(l);
  }

  // The window's length is not part of the id either, so a rejection still holds when the windows
  // grow from 14 to 30 days.
  auto item = [&](const std::string& kind, const std::string& subject, const std::string& body, Json ids) {
    return Json{{"id", "i-" + sha256_hex(user_id + "|" + kind + "|" + subject).substr(0, 16)},
                {"body", body},
                {"sourceFragIds", std::move(ids)},
                {"compareWindow", window}};
  };
  std::vector<std::pair<size_t, Json>> rises, falls;
  for (const auto& [cat, t] : by_category) {
    size_t r = t.recent.size(), e = t.earlier.size();
    // 4 lines against 2 are a rise, 5 against 3 are not. With none before, the second test always
    // holds, and the sentence must avoid times, which would divide by 0.
    if (r >= kMinRise && r >= 2 * e) {
      std::string body = e == 0 ? "最近 " + d + " 天你记了 " + n(r) + " 条「" + cat + "」，之前 " + d + " 天一条也没有。"
                                : "最近 " + d + " 天你记「" + cat + "」" + n(r) + " 条，是之前 " + d + " 天（" + n(e) + " 条）的 " +
                                      times(r, e) + " 倍。";
      rises.push_back({r, item("more", cat, body, sources(t.recent, t.earlier))});
    } else if (e >= kMinFall && 2 * r <= e) {
      // 2 lines after 4 are a fall, 3 after 4 are not.
      std::string body = r == 0 ? "最近 " + d + " 天没有再记「" + cat + "」，之前 " + d + " 天记了 " + n(e) + " 条。"
                                : "最近 " + d + " 天你记「" + cat + "」" + n(r) + " 条，之前 " + d + " 天是 " + n(e) + " 条，少了 " +
                                      n(e - r) + " 条。";
      // A fall is about the earlier lines, so these come first among the sources and their number
      // ranks it.
      falls.push_back({e, item("less", cat, body, sources(t.earlier, t.recent))});
    }
  }
  auto bigger_first = [](const auto& x, const auto& y) { return x.first > y.first; };
  std::stable_sort(rises.begin(), rises.end(), bigger_first);
  std::stable_sort(falls.begin(), falls.end(), bigger_first);

  Json out = Json::array();
  for (auto* list : {&rises, &falls})
    for (auto& [size, it] : *list) out.push_back(std::move(it));
  size_t r = late.recent.size(), e = late.earlier.size();
  if (r >= kMinRise && r >= 2 * e)
    out.push_back(item("late", "", "最近 " + d + " 天有 " + n(r) + " 条是夜里 11 点以后记下的，之前 " + d + " 天" +
                                       (e == 0 ? std::string("没有。") : "是 " + n(e) + " 条。"),
                       sources(late.recent, late.earlier)));
  // Cutting from the end drops the late-night insight first, then the falls with the fewest
  // earlier lines.
  if (out.size() > kMaxInsights) out.erase(out.begin() + kMaxInsights, out.end());
  return out;
}

// The query only limits what is read; insight_candidates draws the exact windows. A line whose
// time cannot be read gets 0 and drops out there.
Json Insights::candidates(const std::string& user_id) {
  auto guard = db_.lock();
  Millis now = clock_.now();
  std::vector<PastLine> lines;
  auto q = db_.prepare(
      "SELECT id, coalesce(category, ''), captured_at FROM fragments WHERE user_id = ? AND state <> 'processing' "
      "AND captured_at >= ?");
  // Two windows back at most, with a day to spare for a daylight-saving change.
  q.binds(user_id, iso_from_millis(now - (2LL * kInsightWindowDays + 1) * 86400000));
  while (q.step()) lines.push_back({q.text(0), q.text(1), millis_from_iso(q.text(2)).value_or(0)});
  // The account covers the days since it was made, or since its first line when older lines came in.
  auto first = db_.prepare("SELECT (SELECT created_at FROM users WHERE id = ?1), (SELECT min(captured_at) FROM fragments WHERE user_id = ?1)");
  // Both subqueries use ?1, so a single bind serves them.
  first.bind(user_id);
  // The earlier of the two times wins; a null or unreadable one is passed over. If neither can be
  // used, this stays empty and the 30-day windows are compared without asking what the account
  // covers.
  std::optional<Millis> first_line;
  if (first.step()) {
    for (int col : {0, 1})
      if (!first.is_null(col))
        if (auto ms = millis_from_iso(first.text(col)); ms && (!first_line || *ms < *first_line)) first_line = ms;
  }
  return insight_candidates(user_id, lines, now, first_line);
}

// A user without a row reads as switched off. candidates takes the database lock again while it is
// held here, so the same thread must be able to take it twice.
Json Insights::read(const std::string& user_id) {
  auto guard = db_.lock();
  auto q = db_.prepare("SELECT insights_enabled FROM users WHERE id = ?");
  q.bind(user_id);
  bool enabled = q.step() && q.integer(0) != 0;
  Json items = Json::array();
  if (!enabled) return {{"enabled", false}, {"items", items}};
  std::set<std::string> rejected;
  auto r = db_.prepare("SELECT insight_id FROM insight_rejections WHERE user_id = ?");
  r.bind(user_id);
  while (r.step()) rejected.insert(r.text(0));
  for (auto& it : candidates(user_id))
    if (!rejected.count(it["id"].get<std::string>())) items.push_back(std::move(it));
  return {{"enabled", true}, {"items", items}};
}

Json Insights::toggle(const std::string& user_id, bool enabled) {
  {
    // The block ends the transaction before read looks at the switch again.
    store::Tx tx(db_);
    db_.prepare("UPDATE users SET insights_enabled = ? WHERE id = ?").binds(enabled, user_id).run();
    tx.commit();
  }
  return read(user_id);
}

void Insights::reject(const std::string& user_id, const std::string& insight_id) {
  store::Tx tx(db_);
  auto known = db_.prepare("SELECT 1 FROM insight_rejections WHERE user_id = ? AND insight_id = ?");
  known.binds(user_id, insight_id);
  // This comes before the check below, so rejecting twice succeeds even when the insight is no
  // longer a candidate. Nothing was written yet, so leaving without a commit loses nothing.
  if (known.step()) return;  // already rejected: nothing more to do
  bool current = false;
  // Only an insight the lines allow right now can be rejected; any other id ends in 404 and is not
  // stored.
  for (const auto& it : candidates(user_id))
    if (it["id"] == insight_id) current = true;
  if (!current) throw ApiError(404, "找不到这条洞察");
  db_.prepare("INSERT INTO insight_rejections(user_id, insight_id, at) VALUES (?, ?, ?)")
      .binds(user_id, insight_id, iso_from_millis(clock_.now()))
      .run();
  tx.commit();
}

}  // namespace mirelle
