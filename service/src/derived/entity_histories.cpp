/*
 * Tells one entity's story from the lines that mention it. The mentions are read oldest first and
 * given the names of the other people on the same lines. They are then cut into runs wherever two
 * neighbours lie 14 days or more apart, and a run of more than ten is cut again by month. Each
 * part that results goes through phase_story and phase_title and becomes a phase with its dates.
 * The runs and parts hold pointers into the vector of mentions, so it must not grow or be
 * reordered once the cutting has begun.
 */
#include "derived/entity_histories.h"

#include <cstdio>
#include <map>
#include <vector>

#include "api/errors.h"
#include "derived/summaries.h"
#include "engine/analyse.h"

namespace mirelle {

using Json = nlohmann::json;

namespace {

// Year first and padded with zeros, so that the text order of the map keys is the order of time:
// 2023-12 sorts before 2024-02.
std::string month_text(int y, int m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  return buf;
}

std::string day_of(Millis ms) { return date_text(local_date(ms)); }

}  // namespace

// An entity that exists but has no mentions gives empty gaps and phases, not an error.
Json EntityHistories::of(const std::string& user_id, const std::string& entity_id) {
  auto guard = db_.lock();
  auto e = db_.prepare("SELECT name FROM entities WHERE id = ? AND user_id = ?");
  e.binds(entity_id, user_id);
  if (!e.step()) throw ApiError(404, "找不到这个人或事");
  std::string entity_name = e.text(0);
  struct M {
    std::string id, at, summary;
    std::vector<std::string> tags, people;
    Millis at_ms = 0;  // `at` read once: each reading of a time takes the C library's time zone lock
  };
  std::vector<M> mentions;
  auto q = db_.prepare(
      "SELECT f.id, f.captured_at, coalesce(f.summary, f.content), f.tags FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id "
      "WHERE fe.entity_id = ? ORDER BY f.captured_at");
  q.bind(entity_id);
  // From a line's id to its place in mentions, so that the next query can put people on the right
  // line.
  std::map<std::string, size_t> index;
  while (q.step()) {
    M m{q.text(0), q.text(1), q.text(2), {}, {}};
    // A time that cannot be read counts as 0, but the line keeps its place in the order of the
    // query.
    m.at_ms = millis_from_iso(m.at).value_or(0);
    // Broken JSON throws nothing here: it gives a discarded value, which is no array, so the line
    // simply has no tags.
    Json tags = Json::parse(q.text(3), nullptr, false);
    if (tags.is_array())
      for (const auto& t : tags)
        if (t.is_string()) m.tags.push_back(t.get<std::string>());
    index[m.id] = mentions.size();
    mentions.push_back(std::move(m));
  }
  // The other people on the entity's lines: who it went with.
  auto others = db_.prepare(
      "SELECT fe2.fragment_id, e2.name FROM fragment_entities fe JOIN fragment_entities fe2 ON fe2.fragment_id = fe.fragment_id "
      "JOIN entities e2 ON e2.id = fe2.entity_id WHERE fe.entity_id = ? AND e2.id <> ? AND e2.type = 'person'");
  others.binds(entity_id, entity_id);
  while (others.step()) {
    auto it = index.find(others.text(0));
    if (it != index.end()) mentions[it->second].people.push_back(others.text(1));
  }

  Json gaps = Json::array(), phases = Json::array();
  constexpr Millis kGap = 14LL * 86400000;
  constexpr size_t kLongPhase = 10;  // a longer run without gaps is told month by month
  std::vector<std::vector<const M*>> runs;
  for (size_t i = 0; i < mentions.size(); ++i) {
    Millis at = mentions[i].at_ms;
    if (i > 0) {
      Millis before = mentions[i - 1].at_ms;
      // Exactly 14 times 24 hours is already a gap; one millisecond less keeps both mentions in
      // the same run.
      if (at - before >= kGap) {
        // Both bounds are strict, so the two mentions on either side of the gap are not counted.
        auto c = db_.prepare("SELECT count(*) FROM fragments WHERE user_id = ? AND captured_at > ? AND captured_at < ?");
        c.binds(user_id, mentions[i - 1].at, mentions[i].at);
        c.step();
        gaps.push_back({{"start", day_of(before)}, {"end", day_of(at)}, {"userTotalRecords", c.integer(0)}});
        runs.emplace_back();
      }
    }
    if (runs.empty()) runs.emplace_back();
    runs.back().push_back(&mentions[i]);
  }
  std::vector<std::vector<const M*>> parts;
  for (auto& run : runs) {
    if (run.size() <= kLongPhase) {
      parts.push_back(run);
      continue;
    }
    std::map<std::string, std::vector<const M*>> by_month;
    for (const auto* m : run) {
      LocalDate d = local_date(m->at_ms);
      by_month[month_text(d.year, d.month)].push_back(m);
    }
    // A month gets an entry only when a line falls in it, so no part is empty and front() and
    // back() below always have a line.
    for (auto& [month, ms] : by_month) parts.push_back(ms);
  }
  for (const auto& ms : parts) {
    std::vector<SummaryLine> lines;
    for (const auto* m : ms) lines.push_back({m->id, m->summary, m->at_ms, m->tags, m->people, {}, {}});
    Json sentences = Json::array();
    for (const auto& s : phase_story(lines, entity_name)) sentences.push_back({{"text", s.text}, {"sourceFragIds", s.ids}});
    LocalDate first = local_date(lines.front().at), last = local_date(lines.back().at);
    // A part from March to May reads "3 月–5 月", one within March just "3 月".
    std::string span = std::to_string(first.month) + " 月" + (first.month != last.month ? "–" + std::to_string(last.month) + " 月" : "");
    std::string about = phase_title(lines, entity_name);
    phases.push_back({{"title", about.empty() ? span : span + " · " + about},
                      {"start", day_of(lines.front().at)},
                      {"end", day_of(lines.back().at)},
                      {"overviewSentences", sentences}});
  }
  return {{"gaps", gaps},
          {"phases", phases},
          {"generatedAt", iso_from_millis(clock_.now())},
          {"modelVersion", engine::kModelVersion},
          {"nextRefreshWhen", "下次提到时更新"}};
}

}  // namespace mirelle
