/*
 * Builds weekly digests afresh from a user's fragments: the newest weeks are read, joined with
 * people, threads and open reminders, and turned into counts, a mood and entries by category.
 * Digests themselves are not stored, only the answers to them and the stop. Their ids are hashes
 * of stable inputs, so a rebuilt digest still meets the answers saved earlier. Listing lays those
 * answers over the build, and responding checks the choice against a fresh build before saving it.
 */
#include "derived/digest.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "api/errors.h"
#include "derived/summaries.h"
#include "engine/analyse.h"
#include "engine/week.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle {

using Json = nlohmann::json;

namespace {

constexpr double kFullMoodEvidence = 8;  // lines with mood words that make the mood certain
const char* const kUncategorised = "没归类的几条";

double rounded(double x) { return std::round(x * 1000) / 1000; }

// Compares whole strings, since the Chinese marks take several bytes in UTF-8. A run of one mark
// goes completely: "好。。" becomes "好".
std::string without_end_mark(std::string s) {
  for (const char* mark : {"。", "！", "？", "；", "，", "!", "?", ".", ";", ","}) {
    std::string m = mark;
    while (s.size() >= m.size() && s.compare(s.size() - m.size(), m.size(), m) == 0) s.erase(s.size() - m.size());
  }
  return s;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// Tags that say what a group is about: for one line its own first two, otherwise the two shared
// by most lines (at least two of them).
std::vector<std::string> group_tags(const std::vector<const WeekLine*>& lines, const std::string& name) {
  // Holds the tags in the order they were first seen. The stable sort below keeps that order among
  // equal counts, so the result does not depend on the map's alphabetical order.
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const auto* l : lines)
    for (const auto& t : l->tags) {
      // The title already begins with the category name, so a tag that repeats it would add
      // nothing.
      if (t == name) continue;
      // The count is 0 only at the first sight of a tag, which therefore enters the order once.
      if (!count[t]++) order.push_back(t);
    }
  // In a group of three lines tagged a, b and a, only a reaches the two it needs; in a group of
  // one line a single mention is enough.
  int least = lines.size() == 1 ? 1 : 2;
  std::stable_sort(order.begin(), order.end(), [&](const auto& x, const auto& y) { return count[x] > count[y]; });
  std::vector<std::string> out;
  for (const auto& t : order)
    if (count[t] >= least && out.size() < 2) out.push_back(t);
  return out;
}

// The threads most of the group's lines belong to (two at most, each on two lines or more).
std::vector<std::string> group_threads(const std::vector<const WeekLine*>& lines) {
  // Counts as group_tags does, but the threshold stays at two even for a one-line group; when
  // nothing reaches it, digest_entries falls back to tags.
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const auto* l : lines)
    for (const auto& t : l->threads)
      if (!count[t]++) order.push_back(t);
  std::stable_sort(order.begin(), order.end(), [&](const auto& x, const auto& y) { return count[x] > count[y]; });
  std::vector<std::string> out;
  for (const auto& t : order)
    if (count[t] >= 2 && out.size() < 2) out.push_back(t);
  return out;
}

// Saved answers are keyed by this id, so a change to its inputs or their format would cut them off
// from their digests.
std::string digest_id_for(const std::string& user_id, const std::string& period_start) {
  return "d-" + sha256_hex(user_id + "|" + period_start).substr(0, 16);
}

// Computed from the user alone, so unsubscribe can check an id by computing it again, with nothing
// stored.
std::string action_id_for(const std::string& user_id) { return "u-" + sha256_hex(user_id + "|digest-delivery").substr(0, 16); }

std::string day_of(Millis ms) { return date_text(local_date(ms)); }

}  // namespace

WeekMood week_mood(const std::vector<std::string>& contents) {
  WeekMood m;
  double v = 0, a = 0;
  int evidence = 0;
  for (const auto& c : contents) {
    auto line = engine::mood_of(c);
    // Lines without mood weight are left out of the average; counted as zeros they would pull v
    // and a toward the middle.
    if (line.weight == 0) continue;
    v += line.v;
    a += line.a;
    ++evidence;
  }
  if (evidence) {
    m.v = rounded(v / evidence);
    m.a = rounded(a / evidence);
  }
  // Four lines with mood words give 4 / 8 = 0.5, and eight or more give 1. Below kMoodMinLines
  // lines in total the confidence is 0, though v and a still hold their averages.
  m.confidence = contents.size() < kMoodMinLines ? 0 : rounded(std::min(1.0, evidence / kFullMoodEvidence));
  return m;
}

Json digest_entries(const std::string& digest_id, const std::vector<WeekLine>& lines) {
  // Points into the caller's lines, which must stay in place while the entries are built.
  struct Group {
    std::string key;
    std::vector<const WeekLine*> lines;
    Millis last = 0;
  };
  std::map<std::string, Group> by_key;
  for (const auto& l : lines) {
    auto& g = by_key[l.category];
    g.key = l.category;
    g.lines.push_back(&l);
    g.last = std::max(g.last, l.at);
  }
  // The map gathers lines by category but cannot be ordered by size, so its groups are moved into
  // a vector for sorting.
  std::vector<Group> groups;
  for (auto& [k, g] : by_key) groups.push_back(std::move(g));
  std::stable_sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) {
    // Larger groups come first, and of two equal ones the group with the newer last line. This
    // order decides which categories survive the limit on entries.
    if (x.lines.size() != y.lines.size()) return x.lines.size() > y.lines.size();
    return x.last > y.last;
  });

  Json entries = Json::array();
  for (size_t i = 0; i < groups.size() && i < kMaxDigestEntries; ++i) {
    auto& g = groups[i];
    // The lines were read newest first; the body and the source ids are to run from oldest to
    // newest.
    std::stable_sort(g.lines.begin(), g.lines.end(), [](const auto* x, const auto* y) { return x->at < y->at; });
    std::string title = g.key.empty() ? kUncategorised : g.key;
    auto named = group_threads(g.lines);
    // Shared threads name the group better than tags, which are used only when no thread
    // qualifies. With category 工作 and threads 甲 and 乙 the title is "工作 · 甲、乙".
    auto tags = named.empty() ? group_tags(g.lines, g.key) : named;
    if (!tags.empty()) title += " · " + join(tags, "、");
    Json ids = Json::array();
    std::vector<SummaryLine> summary_lines;
    for (const auto* l : g.lines) {
      ids.push_back(l->id);
      summary_lines.push_back({l->id, without_end_mark(l->summary), l->at, l->tags, l->people, l->threads, l->open});
    }
    std::string body = digest_body(summary_lines);
    // Hashes the category and not the title, because the title changes as lines and their threads
    // are added while the answer must stay attached.
    entries.push_back({{"id", "e-" + sha256_hex(digest_id + "|" + g.key).substr(0, 12)},
                       {"title", title},
                       {"body", body},
                       {"sourceFragIds", ids},
                       {"responseOptions", Json::array({"值得继续", "先放一放", "翻篇了"})},
                       {"consumed", false}});
  }
  return entries;
}

Json Digests::build(const std::string& user_id) {
  // list calls build with this lock already held, so the lock has to allow the same thread to take
  // it again.
  auto guard = db_.lock();
  std::optional<Millis> stopped;
  auto d = db_.prepare("SELECT stopped_at FROM digest_delivery WHERE user_id = ?");
  d.bind(user_id);
  if (d.step()) stopped = millis_from_iso(d.text(0));

  std::map<Millis, std::vector<WeekLine>> weeks;  // Monday 00:00 -> lines
  // Newest first, a page at a time, until a fifth week shows: only the newest weeks are read,
  // however many lines the account holds. A stop leaves out the weeks that began after it.
  constexpr int kPage = 500;
  std::optional<std::pair<std::string, std::string>> after;  // captured_at, id of the last line read
  // A coarse upper bound for the query: nine days after the Monday of the stop's week, past that
  // week's end at day seven. The comparison with the stop in the loop makes the exact cut.
  std::string before_week = stopped ? iso_from_millis(add_local_days(engine::week_start_monday(*stopped), 9)) : "";
  // Starts as an empty range, so the first line always computes its week.
  Millis week_from = 0, week_to = 0;  // the week of the last line read: the next one is most likely in it too
  for (bool more = true; more;) {
    auto q = db_.prepare(std::string("SELECT id, coalesce(category, ''), coalesce(summary, content), content, captured_at, tags "
                                     "FROM fragments WHERE user_id = ? AND state <> 'processing'") +
                         (stopped ? " AND captured_at < ?" : "") + (after ? " AND (captured_at < ? OR (captured_at = ? AND id < ?))" : "") +
                         " ORDER BY captured_at DESC, id DESC LIMIT " + std::to_string(kPage));
    // The bind order follows the optional clauses above. The cursor compares captured_at and then
    // id, as the sort does, so lines with the same time on a page boundary are neither skipped nor
    // read twice; its time is bound twice for that.
    q.bind(user_id);
    if (stopped) q.bind(before_week);
    if (after) q.binds(after->first, after->first, after->second);
    int rows = 0;
    while (q.step()) {
      ++rows;
      // Moved on before the checks below, so that skipped lines also advance the cursor. Otherwise
      // a page of nothing but skipped lines would be read again and again.
      after = {q.text(4), q.text(0)};
      Millis at = millis_from_iso(q.text(4)).value_or(0);
      if (at < week_from || at >= week_to) {
        week_from = engine::week_start_monday(at);
        week_to = add_local_days(week_from, 7);
      }
      Millis start = week_from;
      // Only the week's start counts: after a stop on a Wednesday that whole week stays, with the
      // lines written after the stop.
      if (stopped && start > *stopped) continue;  // digests stopped before this week began
      // Lines come in falling time order, so a fifth week means that only older ones follow. More
      // lines of the fourth week still pass, because its start is already in the map.
      if (weeks.size() >= 4 && !weeks.count(start)) {
        more = false;  // the four newest weeks are enough
        break;
      }
      WeekLine line{q.text(0), q.text(1), q.text(2), q.text(3), {}, at};
      // With exceptions turned off, broken JSON gives a discarded value that is not an array, and
      // the line simply has no tags.
      Json tags = Json::parse(q.text(5), nullptr, false);
      if (tags.is_array())
        for (const auto& t : tags)
          if (t.is_string()) line.tags.push_back(t);
      weeks[start].push_back(std::move(line));
    }
    // A page that is not full was the last one.
    if (rows < kPage) more = false;
  }

  // The lines' people and threads, and the reminders still waiting on them.
  if (!weeks.empty()) {
    std::map<std::string, WeekLine*> by_id;
    // These pointers stay valid because the vectors no longer grow from here on.
    for (auto& [start, lines] : weeks)
      for (auto& l : lines) by_id[l.id] = &l;
    // The map's first key is the oldest week, which bounds the query. Rows for lines that were not
    // kept are passed over; entities of type person go to people, other types to threads.
    auto e = db_.prepare(
        "SELECT fe.fragment_id, e.name, e.type FROM fragment_entities fe JOIN entities e ON e.id = fe.entity_id "
        "JOIN fragments f ON f.id = fe.fragment_id WHERE f.user_id = ? AND f.captured_at >= ? ORDER BY fe.rowid");
    e.binds(user_id, iso_from_millis(weeks.begin()->first));
    while (e.step()) {
      auto it = by_id.find(e.text(0));
      if (it == by_id.end()) continue;
      (e.text(2) == "person" ? it->second->people : it->second->threads).push_back(e.text(1));
    }
    auto r = db_.prepare(
        "SELECT fragment_id, at, what FROM reminders WHERE user_id = ? AND status = 'open' AND at IS NOT NULL AND substr(at, 1, 10) >= ?");
    // Compares only the date part as text, so a reminder from earlier today still counts as
    // waiting.
    r.binds(user_id, day_of(clock_.now()));
    while (r.step()) {
      auto it = by_id.find(r.text(0));
      if (it == by_id.end()) continue;
      std::string at = r.text(1);
      // The conversion to a number drops leading zeros: month "03" and day "07" read as 3月7日.
      // Without its own text the reminder shows the line's summary.
      it->second->open = (r.is_null(2) ? it->second->summary : r.text(2)) + "（" + std::to_string(std::stoi(at.substr(5, 2))) + "月" +
                         std::to_string(std::stoi(at.substr(8, 2))) + "日）";
    }
  }

  Json out = Json::array();
  // The map runs from oldest to newest, so walking it backwards puts the newest week first.
  for (auto it = weeks.rbegin(); it != weeks.rend(); ++it) {
    Millis start = it->first, end = add_local_days(start, 7);
    const auto& lines = it->second;
    std::map<std::string, int64_t> by_category;
    std::vector<std::string> contents;
    for (const auto& l : lines) {
      by_category[l.category.empty() ? "未分类" : l.category]++;
      contents.push_back(l.content);
    }
    // The numbered parameters let three bound values serve both counts. The upper end is
    // exclusive, so something first seen at Monday 00:00 falls in one week only.
    auto fresh = db_.prepare(
        "SELECT (SELECT count(*) FROM entities WHERE user_id = ?1 AND first_mention_at >= ?2 AND first_mention_at < ?3) + "
        "(SELECT count(*) FROM topics WHERE user_id = ?1 AND born_at >= ?2 AND born_at < ?3)");
    fresh.binds(user_id, iso_from_millis(start), iso_from_millis(end));
    fresh.step();
    std::string ps = day_of(start);
    std::string id = digest_id_for(user_id, ps);
    WeekMood mood = week_mood(contents);
    // periodEnd is the week's Sunday, six days after its start, whereas the counts above use the
    // following Monday as their limit. The total and byCategory include categories that the entry
    // limit leaves out.
    out.push_back({{"id", id},
                   {"periodStart", ps},
                   {"periodEnd", day_of(add_local_days(start, 6))},
                   {"statsSummary", {{"total", lines.size()}, {"byCategory", by_category}, {"freshCount", fresh.integer(0)}}},
                   {"moodCoord", {{"v", mood.v}, {"a", mood.a}, {"confidence", mood.confidence}}},
                   {"unsubscribeActionId", action_id_for(user_id)},
                   {"subscribed", !stopped.has_value()},
                   {"entries", digest_entries(id, lines)}});
  }
  return out;
}

Json Digests::list(const std::string& user_id) {
  auto guard = db_.lock();
  Json out = build(user_id);
  std::map<std::pair<std::string, std::string>, std::string> answers;
  auto q = db_.prepare("SELECT digest_id, entry_id, response FROM digest_responses WHERE user_id = ?");
  q.bind(user_id);
  while (q.step()) answers[{q.text(0), q.text(1)}] = q.text(2);
  for (auto& digest : out)
    for (auto& entry : digest["entries"]) {
      auto it = answers.find({digest["id"].get<std::string>(), entry["id"].get<std::string>()});
      // Entries without a saved answer keep the consumed value false that digest_entries gave
      // them.
      if (it == answers.end()) continue;
      entry["consumed"] = true;
      entry["currentResponse"] = it->second;
    }
  return out;
}

Json Digests::respond(const std::string& user_id, const std::string& digest_id, const std::string& entry_id,
                      const std::string& response) {
  store::Tx tx(db_);
  Json entry;
  // Only what build returns can be answered, so a week that has dropped out of the newest four
  // gives a 404.
  for (const auto& digest : build(user_id)) {
    if (digest["id"] != digest_id) continue;
    for (const auto& e : digest["entries"])
      if (e["id"] == entry_id) entry = e;
    if (entry.is_null()) throw ApiError(404, "找不到这条回礼");
  }
  if (entry.is_null()) throw ApiError(404, "找不到这期回礼");
  const auto& options = entry["responseOptions"];
  if (std::find(options.begin(), options.end(), response) == options.end())
    throw ApiError(400, "只能从给出的回应里选一个");
  // One answer is kept per entry: answering again replaces the earlier choice and its time.
  db_.prepare("INSERT INTO digest_responses(user_id, digest_id, entry_id, response, at) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(user_id, digest_id, entry_id) DO UPDATE SET response = excluded.response, at = excluded.at")
      .binds(user_id, digest_id, entry_id, response, iso_from_millis(clock_.now()))
      .run();
  tx.commit();
  // The entry comes from build, which knows nothing of answers, so the new one is written in by
  // hand to match what list will show.
  entry["consumed"] = true;
  entry["currentResponse"] = response;
  return entry;
}

Json Digests::unsubscribe(const std::string& user_id, const std::string& action_id) {
  if (action_id != action_id_for(user_id)) throw ApiError(404, "找不到这个退订编号");
  return set_delivery(user_id, false);
}

Json Digests::delivery(const std::string& user_id) {
  auto guard = db_.lock();
  auto q = db_.prepare("SELECT 1 FROM digest_delivery WHERE user_id = ?");
  q.bind(user_id);
  // A row means stopped and no row means enabled, so a user who never chose receives digests.
  return {{"enabled", !q.step()}};
}

Json Digests::set_delivery(const std::string& user_id, bool enabled) {
  store::Tx tx(db_);
  if (enabled) {
    // Removing the row also removes the stop date, so the weeks left out because of it appear
    // again in the next build.
    db_.prepare("DELETE FROM digest_delivery WHERE user_id = ?").bind(user_id).run();
  } else {
    // The first stop stays: stopping twice keeps the digests the first stop kept.
    db_.prepare("INSERT INTO digest_delivery(user_id, stopped_at) VALUES (?, ?) ON CONFLICT(user_id) DO NOTHING")
        .binds(user_id, iso_from_millis(clock_.now()))
        .run();
  }
  tx.commit();
  return {{"enabled", enabled}};
}

namespace {

bool valid_clock_time(const std::string& t) {
  // The length is checked before indexing, and the digits before std::stoi, which would throw on
  // other text. "23:59" passes; "24:00" and "7:05" do not.
  if (t.size() != 5 || t[2] != ':') return false;
  for (int i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return false;
  return std::stoi(t.substr(0, 2)) < 24 && std::stoi(t.substr(3, 2)) < 60;
}

// The seven characters are the day digit, a space and the time: "3 08:30" gives day 3 and time
// "08:30".
Json moment_json(const std::optional<std::string>& stored) {
  // Stored as "D HH:MM"; anything else reads as not chosen.
  if (stored && stored->size() == 7 && (*stored)[0] >= '0' && (*stored)[0] <= '6' && (*stored)[1] == ' ' &&
      valid_clock_time(stored->substr(2)))
    return {{"day", (*stored)[0] - '0'}, {"time", stored->substr(2)}};
  return {{"day", nullptr}, {"time", nullptr}};
}

}  // namespace

Json Digests::delivery_time(const std::string& user_id) {
  auto guard = db_.lock();
  auto q = db_.prepare("SELECT digest_delivery_at FROM users WHERE id = ?");
  q.bind(user_id);
  std::optional<std::string> stored;
  // A missing user and an empty column both read as no time chosen.
  if (q.step() && !q.is_null(0)) stored = q.text(0);
  return moment_json(stored);
}

Json Digests::set_delivery_time(const std::string& user_id, const Json& day, const Json& time) {
  if (!day.is_number_integer() || day.get<long long>() < 0 || day.get<long long>() > 6)
    throw ApiError(400, "day 应为 0 到 6 之间的整数");
  if (!time.is_string() || !valid_clock_time(time.get<std::string>())) throw ApiError(400, "time 应为 HH:MM");
  // Writes the exact form that moment_json reads back, so the two must change together.
  const std::string stored = std::to_string(day.get<long long>()) + " " + time.get<std::string>();
  store::Tx tx(db_);
  db_.prepare("UPDATE users SET digest_delivery_at = ? WHERE id = ?").binds(stored, user_id).run();
  tx.commit();
  return moment_json(stored);
}

}  // namespace mirelle
