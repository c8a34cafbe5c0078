/*
 * Manages a user's topics: creating, naming, merging and undoing them, recording their history and
 * composing their weekly briefs. A topic owns its lines only through text: a fragment belongs to
 * it when its category equals the topic's name, while display_name is just what the user sees.
 * Renaming therefore leaves the fragments alone, and merging rewrites their category and leaves
 * the old topic behind with merged_into set. Each such change appends an event, and undo reads
 * those events to reverse the change. Briefs go from the week's members through compose_brief to
 * the sentence builder, and those of other weeks than the current one are stored for reuse.
 */
#include "derived/topics.h"

#include "derived/summaries.h"

#include <algorithm>
#include <map>

#include "api/errors.h"
#include "engine/lexicon.h"
#include "engine/week.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle {

using Json = nlohmann::json;
using store::Tx;

std::string Topics::create(const std::string& user_id, const std::optional<std::string>& engine_key,
                           const std::string& name, const std::optional<std::string>& folder,
                           const std::vector<std::string>& basis, const std::string& at) {
  std::string id = new_id("t-");
  db_.prepare("INSERT INTO topics(id, user_id, engine_key, name, born_at, mounted_folder_id, naming_basis) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .binds(id, user_id, engine_key, name, at, folder, Json(basis).dump())
      .run();
  // The birth event is written with the row, so a new topic has a history from the start and
  // last_event_type finds an entry for it.
  add_event(id, "born", std::nullopt, name, std::nullopt, {}, false);
  return id;
}

void Topics::add_event(const std::string& topic_id, const std::string& type, const std::optional<std::string>& prev,
                       const std::optional<std::string>& next, std::optional<int64_t> moved,
                       const std::vector<std::string>& related, bool undoable, const Json& moved_ids) {
  // The new index is the number of events the topic already has, so the first is 0 and the next is
  // 1. ?1 appears twice but is bound once; the plain marks continue after it, in the order of the
  // binds below.
  auto ins = db_.prepare(
      "INSERT INTO topic_events(topic_id, idx, type, at, prev_name, new_name, moved_count, related, undoable, moved_ids) "
      "VALUES (?1, (SELECT count(*) FROM topic_events WHERE topic_id = ?1), ?, ?, ?, ?, ?, ?, ?, ?)");
  ins.binds(topic_id, type, now_text(), prev, next);
  // A null count marks an event that isn't about moving lines, which differs from a move of zero
  // lines. The list leaves movedCount out for it.
  if (moved) ins.bind(*moved);
  else ins.bind(nullptr);
  ins.binds(Json(related).dump(), undoable, moved_ids.dump()).run();
}

// Finds the category name under which lines with this engine key are to be filed. The key itself
// is tried first, then a live topic with that name, and only then is a topic created. The result
// is the topic's own name, not the user's display name, because members are matched by it.
std::string Topics::topic_name_for(const std::string& user_id, const std::string& engine_key,
                                   const std::vector<std::string>& basis, const std::string& at) {
  auto q = db_.prepare("SELECT id, name, merged_into FROM topics WHERE user_id = ? AND engine_key = ?");
  q.binds(user_id, engine_key);
  if (q.step()) {
    std::string name = q.text(1);
    std::optional<std::string> next = q.opt_text(2);
    // A merged topic keeps its engine key, so the key is followed to where its lines went: if A
    // was merged into B and B into C, A's key gives C's name. The hop limit ends the walk even if
    // the links form a loop, and a missing target leaves the last name found.
    for (int hops = 0; next && hops < 50; ++hops) {
      auto t = db_.prepare("SELECT name, merged_into FROM topics WHERE id = ?");
      t.bind(*next);
      if (!t.step()) break;
      name = t.text(0);
      next = t.opt_text(1);
    }
    return name;
  }
  // A live topic already called so (by its own name, or by the name the user gave it) collects it.
  auto named = db_.prepare(
      "SELECT id, name FROM topics WHERE user_id = ?1 AND merged_into IS NULL AND (name = ?2 OR display_name = ?2) "
      "ORDER BY name = ?2 DESC LIMIT 1");
  named.binds(user_id, engine_key);
  if (named.step()) {
    // Storing the key on this topic lets the first query above find it next time, even through a
    // later merge.
    db_.prepare("UPDATE topics SET engine_key = ? WHERE id = ?").binds(engine_key, named.text(0)).run();
    return named.text(1);
  }
  std::optional<std::string> folder;
  for (const auto& rule : engine::category_table())
    if (rule.name == engine_key) folder = rule.folder_id;
  create(user_id, engine_key, engine_key, folder, basis, at);
  return engine_key;
}

// Makes sure a live topic with exactly this name exists. The key stays empty, so a topic made here
// has none until topic_name_for matches it by name and gives it one.
void Topics::ensure_named(const std::string& user_id, const std::string& name, const std::string& at,
                          const std::optional<std::string>& placed_like) {
  auto q = db_.prepare("SELECT 1 FROM topics WHERE user_id = ? AND name = ? AND merged_into IS NULL");
  q.binds(user_id, name);
  if (q.step()) return;
  std::optional<std::string> key, folder;
  for (const auto& rule : engine::category_table())
    if (rule.name == name) {
      folder = rule.folder_id;
    }
  // A name outside the category table takes its folder from the topic it is placed like: first
  // from that name's table rule, then from the live topic of that name. If neither has one, the
  // topic is created without a folder.
  if (!folder && placed_like) {
    for (const auto& rule : engine::category_table())
      if (rule.name == *placed_like) folder = rule.folder_id;
    if (!folder) {
      auto like = db_.prepare("SELECT mounted_folder_id FROM topics WHERE user_id = ? AND name = ? AND merged_into IS NULL");
      like.binds(user_id, *placed_like);
      if (like.step()) folder = like.opt_text(0);
    }
  }
  create(user_id, key, name, folder, {}, at);
}

// Turns what the user typed, which may be a display name, into the category name that fragments
// carry. A topic's own name wins over another's display name, and text that matches no live topic
// comes back unchanged.
std::string Topics::resolve_name(const std::string& user_id, const std::string& typed) {
  auto q = db_.prepare(
      "SELECT name FROM topics WHERE user_id = ?1 AND merged_into IS NULL AND (name = ?2 OR display_name = ?2) "
      "ORDER BY name = ?2 DESC LIMIT 1");
  q.binds(user_id, typed);
  return q.step() ? q.text(0) : typed;
}

std::optional<std::string> Topics::last_event_type(const std::string& topic_id) {
  auto q = db_.prepare("SELECT type FROM topic_events WHERE topic_id = ? ORDER BY idx DESC LIMIT 1");
  q.bind(topic_id);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

// The peak only rises: with a peak of 12 and a tally of 9 it stays 12. The tally is read here, so
// the call belongs after the lines have been given their category, as merge does it.
void Topics::note_activity(const std::string& user_id, const std::string& name) {
  db_.prepare("UPDATE topics SET peak_count = max(peak_count, coalesce((SELECT lines FROM category_tallies WHERE user_id = ?1 AND category = ?2), 0)) "
              "WHERE user_id = ?1 AND name = ?2 AND merged_into IS NULL")
      .binds(user_id, name)
      .run();
  // A topic that had died and gets a member again is born anew.
  auto q = db_.prepare("SELECT id FROM topics WHERE user_id = ? AND name = ? AND merged_into IS NULL");
  q.binds(user_id, name);
  if (q.step() && last_event_type(q.text(0)) == "died") add_event(q.text(0), "born", std::nullopt, name, std::nullopt, {}, false);
}

void Topics::note_departure(const std::string& user_id, const std::string& name) {
  auto q = db_.prepare(
      "SELECT t.id, coalesce(t.display_name, t.name), "
      "coalesce((SELECT c.lines FROM category_tallies c WHERE c.user_id = t.user_id AND c.category = t.name), 0) "
      "FROM topics t WHERE t.user_id = ? AND t.name = ? AND t.merged_into IS NULL");
  q.binds(user_id, name);
  // A death is recorded only when the tally has reached zero and the newest event isn't already
  // one, so repeated calls on an empty topic add a single event.
  if (!q.step() || q.integer(2) > 0 || last_event_type(q.text(0)) == "died") return;
  add_event(q.text(0), "died", std::nullopt, q.text(1), std::nullopt, {}, false);
}

// A topic of another user is reported like one that doesn't exist. Merged topics are returned too:
// undo needs to load them, so callers that want a live topic check merged_into themselves.
Topics::Row Topics::need_topic(const std::string& user_id, const std::string& topic_id) {
  auto q = db_.prepare("SELECT id, name, merged_into, display_name FROM topics WHERE id = ? AND user_id = ?");
  q.binds(topic_id, user_id);
  if (!q.step()) throw ApiError(404, "找不到这个主题");
  return {q.text(0), q.text(1), q.opt_text(2), q.opt_text(3)};
}

// Members are found by the category name, so no two live topics may be called the same, by
// their own name or by the one the user gave them.
void Topics::ensure_name_free(const std::string& user_id, const std::string& name, const std::string& except_id) {
  auto clash = db_.prepare(
      "SELECT 1 FROM topics WHERE user_id = ?1 AND merged_into IS NULL AND id <> ?3 AND (name = ?2 OR display_name = ?2)");
  // The topic being changed is excepted, so it may take a name it already holds, for instance when
  // a display name goes back to the category name.
  clash.binds(user_id, name, except_id);
  if (clash.step()) throw ApiError(409, "已经有叫这个名字的主题了");
}

std::vector<Topics::Member> Topics::week_members(const std::string& user_id, const std::string& name, const std::string& week) {
  std::vector<Member> members;
  auto span = engine::week_window(week);
  if (!span) return members;
  // Only the lines around the week are read (the topic's time index), however long the topic is.
  auto q = db_.prepare(
      "SELECT id, captured_at, coalesce(summary, content), tags FROM fragments WHERE user_id = ? AND category = ? "
      "AND captured_at >= ? AND captured_at < ? ORDER BY captured_at DESC");
  q.binds(user_id, name, iso_from_millis(span->from), iso_from_millis(span->to));
  while (q.step()) {
    auto ms = millis_from_iso(q.text(1));
    // The window only limits what is read; week_key decides whether a line belongs to the week. A
    // line whose time can't be parsed is left out.
    if (!ms || engine::week_key(*ms) != week) continue;
    // Parsing without exceptions turns broken JSON into a value that isn't an array, so the line
    // stays a member and merely has no tags.
    Json tags = Json::parse(q.text(3), nullptr, false);
    std::vector<std::string> t;
    if (tags.is_array())
      for (const auto& x : tags)
        if (x.is_string()) t.push_back(x.get<std::string>());
    members.push_back({q.text(0), q.text(1), q.text(2), t});
  }
  return members;
}

Json Topics::compose_brief(const std::string& user_id, const std::string& name, const std::vector<Member>& members) {
  Json sentences = Json::array(), groups = Json::array();
  if (!members.empty()) {
    std::map<std::string, SummaryLine> lines;
    // Keyed by id so that the rows of the two queries below can be attached to their line. The map
    // loses the time order, which week_brief restores by sorting.
    for (const auto& m : members) lines[m.id] = {m.id, m.summary, millis_from_iso(m.captured_at).value_or(0), m.tags, {}, {}, {}};
    // People and threads of the topic's lines; groups by main character: the people of the week.
    // The members' own times bound what is read: every member lies between the first and the last.
    auto [first, last] = std::minmax_element(members.begin(), members.end(),
                                             [](const Member& x, const Member& y) { return x.captured_at < y.captured_at; });
    // These are the stored time strings, compared as text here just as in the queries, so the
    // bounds include the first and the last member.
    std::string from = first->captured_at, to = last->captured_at;
    auto p = db_.prepare(
        "SELECT e.name, fe.fragment_id, e.type FROM fragments f JOIN fragment_entities fe ON fe.fragment_id = f.id "
        "JOIN entities e ON e.id = fe.entity_id WHERE f.user_id = ? AND f.category = ? AND f.captured_at >= ? AND f.captured_at <= ? "
        "ORDER BY e.name, f.captured_at DESC");
    p.binds(user_id, name, from, to);
    std::map<std::string, Json> by_person;
    std::vector<std::string> order;
    for (; p.step();) {
      std::string fid = p.text(1);
      auto it = lines.find(fid);
      // The time range can also hold lines that aren't among the members, so rows for those are
      // dropped.
      if (it == lines.end()) continue;
      if (p.text(2) != "person") {
        it->second.threads.push_back(p.text(0));
        continue;
      }
      it->second.people.push_back(p.text(0));
      // A name is noted at its first row, so the groups follow the order of the query, and the ids
      // within each run from newest to oldest.
      if (!by_person.count(p.text(0))) order.push_back(p.text(0));
      by_person[p.text(0)].push_back(fid);
    }
    for (const auto& n : order) groups.push_back({{"name", n}, {"fragIds", by_person[n]}});
    auto r = db_.prepare(
        "SELECT r.fragment_id, r.at, r.what FROM fragments f JOIN reminders r ON r.fragment_id = f.id "
        "WHERE f.user_id = ?1 AND f.category = ?2 AND f.captured_at >= ?4 AND f.captured_at <= ?5 AND r.user_id = ?1 "
        "AND r.status = 'open' AND r.at IS NOT NULL AND substr(r.at, 1, 10) >= ?3");
    // Today is bound as ?3, ahead of the time bounds ?4 and ?5. Only the day part of a reminder is
    // compared, so one due earlier today still counts as open, while one from yesterday or without
    // a date doesn't.
    r.binds(user_id, name, date_text(local_date(clock_.now())), from, to);
    while (r.step()) {
      auto it = lines.find(r.text(0));
      if (it == lines.end()) continue;
      std::string at = r.text(1);
      // Converting to a number drops the leading zero, so 2024-05-03 is shown as 5月3日.
      std::string when = std::to_string(std::stoi(at.substr(5, 2))) + "月" + std::to_string(std::stoi(at.substr(8, 2))) + "日";
      it->second.open = (r.is_null(2) ? it->second.summary : r.text(2)) + "（" + when + "）";
    }
    std::vector<SummaryLine> week;
    for (auto& [id, l] : lines) week.push_back(std::move(l));
    for (const auto& sentence : week_brief(std::move(week))) sentences.push_back({{"text", sentence.text}, {"fragIds", sentence.ids}});
  }
  // No groups means no `groups` at all: readers take an empty list as "the week has no records".
  Json brief = {{"sentences", sentences}, {"groupsSource", "person"}};
  if (!groups.empty()) brief["groups"] = groups;
  return brief;
}

Json Topics::list(const std::string& user_id) {
  auto guard = db_.lock();
  Json out = Json::array();
  std::string this_week = engine::week_key(clock_.now());
  auto q = db_.prepare(
      "SELECT t.id, t.name, t.name_user_edited, t.peak_count, t.born_at, t.mounted_folder_id, t.naming_basis, "
      "coalesce((SELECT c.lines FROM category_tallies c WHERE c.user_id = t.user_id AND c.category = t.name), 0), "
      "(SELECT max(captured_at) FROM fragments f WHERE f.user_id = t.user_id AND f.category = t.name), t.display_name "
      "FROM topics t WHERE t.user_id = ? AND t.merged_into IS NULL ORDER BY t.born_at, t.id");
  q.bind(user_id);
  while (q.step()) {
    std::string id = q.text(0), name = q.text(1);
    int64_t members = q.integer(7);
    // Activity starts from the later of the birth and the newest line; the loop over events below
    // raises it further, so a rename or a merge also counts as activity. A topic without lines
    // falls back to its birth.
    std::string last = q.is_null(8) ? q.text(4) : std::max(q.text(8), q.text(4));
    Json events = Json::array();
    auto ev = db_.prepare(
        "SELECT type, at, prev_name, new_name, moved_count, related, undoable FROM topic_events WHERE topic_id = ? ORDER BY idx");
    ev.bind(id);
    while (ev.step()) {
      Json e = {{"type", ev.text(0)}, {"at", ev.text(1)}, {"relatedTopicIds", Json::parse(ev.text(5), nullptr, false)},
                {"undoable", ev.integer(6) != 0}};
      if (!ev.is_null(2)) e["prevName"] = ev.text(2);
      if (!ev.is_null(3)) e["newName"] = ev.text(3);
      if (!ev.is_null(4)) e["movedCount"] = ev.integer(4);
      if (ev.text(1) > last) last = ev.text(1);
      events.push_back(e);
    }
    // The current count is taken as the peak when it exceeds the stored one, so peakCount is never
    // below memberCount. Folder, display name and brief are left out when there is none, rather
    // than sent as null.
    Json t = {{"id", id},
              {"name", name},
              {"nameUserEdited", q.integer(2) != 0},
              {"memberCount", members},
              {"peakCount", std::max<int64_t>(q.integer(3), members)},
              {"lastActiveAt", last},
              {"namingBasis", Json::parse(q.text(6), nullptr, false)},
              {"events", events}};
    if (!q.is_null(5)) t["mountedFolderId"] = q.text(5);
    if (!q.is_null(9)) t["displayName"] = q.text(9);
    Json brief = compose_brief(user_id, name, week_members(user_id, name, this_week));
    if (!brief["sentences"].empty()) t["brief"] = brief;
    out.push_back(t);
  }
  return out;
}

Json Topics::brief(const std::string& user_id, const std::string& topic_id, const std::string& week) {
  auto guard = db_.lock();
  Row t = need_topic(user_id, topic_id);
  if (week.size() < 7 || week.find("-W") == std::string::npos) throw ApiError(400, "周的写法不对");
  auto members = week_members(user_id, t.name, week);
  // The current week's brief follows every new member, as the topic list shows it.
  if (members.empty() || week == engine::week_key(clock_.now()))
    return {{"brief", compose_brief(user_id, t.name, members)}, {"pending", false}};
  // The basis is the member ids in query order, such as "a,b,". A line that joins or leaves the
  // week changes it, so the stored brief no longer matches and a new one is composed.
  std::string basis;
  for (const auto& m : members) basis += m.id + ",";
  auto stored = db_.prepare("SELECT brief FROM topic_briefs WHERE topic_id = ? AND week = ? AND basis = ?");
  stored.binds(t.id, week, basis);
  if (stored.step()) return {{"brief", Json::parse(stored.text(0))}, {"pending", false}};

  // The engine writes a brief at once; it is kept per set of members, so it stays the same
  // until the week's members change.
  Json brief = compose_brief(user_id, t.name, members);
  // There is one row per topic and week, so a brief for a new set of members replaces the old one
  // instead of piling up beside it.
  db_.prepare("INSERT INTO topic_briefs(topic_id, week, basis, brief, written_at) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(topic_id, week) DO UPDATE SET basis = excluded.basis, brief = excluded.brief, "
              "written_at = excluded.written_at")
      .binds(t.id, week, basis, brief.dump(), now_text())
      .run();
  return {{"brief", brief}, {"pending", false}};
}

// Only display_name changes. The topic's own name stays as the category its fragments carry, so no
// line has to be rewritten and engine keys keep leading here.
void Topics::rename(const std::string& user_id, const std::string& topic_id, const std::string& raw) {
  std::string name = trim(raw);
  if (name.empty()) throw ApiError(400, "主题名不能为空");
  if (char_count(name) > 30) throw ApiError(400, "主题名最多 30 个字");
  Tx tx(db_);
  // Rename, merge and undo use the same key per user and take it before reading the topic, so that
  // a name found free is still free when it is written.
  tx.serialize_on("user:" + user_id);
  Row t = need_topic(user_id, topic_id);
  if (t.merged_into) throw ApiError(404, "找不到这个主题");
  // Choosing the name already shown changes nothing, so no event is added and the earlier rename
  // can still be undone.
  if (t.shown() == name) return;
  ensure_name_free(user_id, name, t.id);
  db_.prepare("UPDATE topics SET display_name = ?, name_user_edited = 1 WHERE id = ?").binds(name, t.id).run();
  // Only the newest rename can be taken back; an older one would undo the newer one too.
  db_.prepare("UPDATE topic_events SET undoable = 0 WHERE topic_id = ? AND type = 'renamed'").bind(t.id).run();
  // This has to follow the statement that clears the older renames, or it would lose its own
  // undoable flag. The topic was read before the update, so shown() still gives the previous name.
  add_event(t.id, "renamed", t.shown(), name, std::nullopt, {}, true);
  tx.commit();
}

void Topics::merge(const std::string& user_id, const std::string& topic_id, const std::string& into_id) {
  Tx tx(db_);
  tx.serialize_on("user:" + user_id);
  Row from = need_topic(user_id, topic_id);
  Row into = need_topic(user_id, into_id);
  if (from.merged_into || into.merged_into) throw ApiError(404, "找不到这个主题");
  if (from.id == into.id) throw ApiError(400, "不能把主题并入它自己");
  // The ids are collected before the update, because afterwards the moved lines can't be told from
  // those the target already had. Undo relies on this list.
  Json moved = Json::array();
  auto q = db_.prepare("SELECT id FROM fragments WHERE user_id = ? AND category = ?");
  q.binds(user_id, from.name);
  while (q.step()) moved.push_back(q.text(0));
  db_.prepare("UPDATE fragments SET category = ? WHERE user_id = ? AND category = ?").binds(into.name, user_id, from.name).run();
  db_.prepare("UPDATE topics SET merged_into = ? WHERE id = ?").binds(into.id, from.id).run();
  add_event(from.id, "merged", from.shown(), into.shown(), static_cast<int64_t>(moved.size()), {into.id}, false, moved);
  // Both topics record the merge, but only the target's event can be undone, since the target is
  // the one still live. Its related id tells undo which topic to bring back.
  add_event(into.id, "merged", from.shown(), into.shown(), static_cast<int64_t>(moved.size()), {from.id}, true, moved);
  note_activity(user_id, into.name);
  tx.commit();
  // The callback runs after the commit, so a listener that reads the store finds the lines under
  // their new category.
  if (on_fragments_changed) on_fragments_changed(user_id);
}

void Topics::undo(const std::string& user_id, const std::string& topic_id, int64_t event_index) {
  Tx tx(db_);
  tx.serialize_on("user:" + user_id);
  Row t = need_topic(user_id, topic_id);
  auto q = db_.prepare(
      "SELECT type, prev_name, new_name, related, undoable, moved_ids FROM topic_events WHERE topic_id = ? AND idx = ?");
  q.binds(t.id, event_index);
  if (!q.step()) throw ApiError(404, "找不到这条主题记录");
  if (q.integer(4) == 0) throw ApiError(400, "这一步不能撤销");
  std::string type = q.text(0);
  std::string prev = q.text(1);
  Json related = Json::parse(q.text(3), nullptr, false);
  Json moved = Json::parse(q.text(5), nullptr, false);
  if (type == "renamed") {
    // The old name may have been taken by another topic since the rename, in which case the undo
    // is refused with 409.
    ensure_name_free(user_id, prev, t.id);
    // Back to the category name itself means back to no name of the user's.
    std::optional<std::string> display;
    if (prev != t.name) display = prev;
    db_.prepare("UPDATE topics SET display_name = ?, name_user_edited = ? WHERE id = ?")
        .binds(display, display.has_value(), t.id)
        .run();
    add_event(t.id, "renamed", t.shown(), prev, std::nullopt, {}, false);
  } else if (type == "merged") {
    if (!related.is_array() || related.empty()) throw ApiError(400, "这一步不能撤销");
    std::string from_id = related[0].get<std::string>();
    Row from = need_topic(user_id, from_id);
    // While a topic is merged its names are open to others, so both its own and its display name
    // are checked before it becomes live again.
    ensure_name_free(user_id, from.name, from.id);
    if (from.display_name) ensure_name_free(user_id, *from.display_name, from.id);
    int64_t back = 0;
    for (const auto& fid : moved) {
      // The condition on the current category leaves alone lines that have moved on since the
      // merge. If 5 were merged and 2 were later filed elsewhere, 3 go back and the split events
      // record 3.
      auto u = db_.prepare("UPDATE fragments SET category = ? WHERE id = ? AND user_id = ? AND category = ?");
      u.binds(from.name, fid.get<std::string>(), user_id, t.name).run();
      back += u.changes();
    }
    db_.prepare("UPDATE topics SET merged_into = NULL WHERE id = ?").binds(from.id).run();
    // Each topic gets a split event that names the other as related. Neither can be undone, so
    // separating them again is final unless the user merges anew.
    add_event(t.id, "split", t.shown(), from.shown(), back, {from.id}, false);
    add_event(from.id, "split", t.shown(), from.shown(), back, {t.id}, false);
  } else {
    throw ApiError(400, "这一步不能撤销");
  }
  // The event is spent once reversed, so a second request for it is refused with 400.
  db_.prepare("UPDATE topic_events SET undoable = 0 WHERE topic_id = ? AND idx = ?").binds(t.id, event_index).run();
  tx.commit();
  if (on_fragments_changed) on_fragments_changed(user_id);
}

}  // namespace mirelle
