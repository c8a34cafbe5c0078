/*
 * Keeps what the engine learns from a user's lines: which words, people and things go with which
 * category, and which names recur. memory_for gathers this for one line's content, and
 * after_analysis stores what was found on a line as evidence and as sightings. Once a name or word
 * was seen often enough, confirm_person or confirm_thread turns its sightings into an entity and
 * link ties it to the lines. category_corrected shifts evidence after a correction, while removed,
 * unlearn and relearn keep the list of words the user took off. The tables are the only state
 * these steps share.
 */
#include "derived/learning.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/lexicon.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle {

namespace {

constexpr Millis kBookOpenMs = 30LL * 86400000;  // a book not mentioned for 30 days is put down

// The prefixes keep a person, a thing and a plain word of the same spelling apart in
// category_evidence. Reading and writing must use the same ones, or stored evidence is no longer
// found.
std::string person_key(const std::string& name) { return "人:" + name; }
std::string thing_key(const std::string& name) { return "事:" + name; }

}  // namespace

// The most frequent category decides: two 工作 and one 阅读 give "project". On a tie the first in the
// map's byte order wins, since only a higher count replaces it. Empty categories vote too and lead
// to "concept", as does an empty list.
std::string thread_type(const std::vector<std::string>& categories) {
  std::map<std::string, int> count;
  for (const auto& c : categories) ++count[c];
  std::string most;
  int n = 0;
  for (const auto& [c, k] : count)
    if (k > n) most = c, n = k;
  if (most == "阅读" || most == "购物" || most == "出行") return "item";
  if (most == "工作" || most == "灵感" || most == "财务") return "project";
  return "concept";
}

// People, things and aliases are loaded in full, but evidence only for the words and names this
// content holds. The result is therefore meant for this one line and says nothing about the
// evidence of other words.
engine::UserMemory Learning::memory_for(const std::string& user_id, const std::string& content, Millis captured_ms) {
  engine::UserMemory m;
  auto e = db_.prepare("SELECT name, type FROM entities WHERE user_id = ?");
  e.bind(user_id);
  std::vector<std::string> named_here;
  while (e.step()) {
    std::string name = e.text(0), type = e.text(1);
    if (type == "person") m.people.insert(name);
    else if (char_count(name) >= 2) m.threads[name] = type;
    // A thing with a one-character name is not offered as a thread above, but its evidence still
    // counts when the line contains it.
    if (contains(content, name)) named_here.push_back(type == "person" ? person_key(name) : thing_key(name));
  }
  auto al = db_.prepare(
      "SELECT a.alias, e.name FROM entity_aliases a JOIN entities e ON e.id = a.entity_id WHERE e.user_id = ? AND e.type <> 'person'");
  al.bind(user_id);
  while (al.step())
    if (char_count(al.text(0)) >= 2) {
      // Evidence is stored under the entity's name, so an alias in the content looks up that name:
      // with 供应商 as alias of 供应商合同, a line saying 供应商 uses the evidence of 供应商合同.
      m.aliases[al.text(0)] = al.text(1);
      if (contains(content, al.text(0))) named_here.push_back(thing_key(al.text(1)));
    }
  auto u = db_.prepare("SELECT kind, word FROM engine_unlearned WHERE user_id = ?");
  u.bind(user_id);
  while (u.step()) (u.text(0) == "tag" ? m.removed_tags : m.removed_entities).insert(u.text(1));

  auto words = engine::category_features(content);
  words.insert(words.end(), named_here.begin(), named_here.end());
  for (const auto& w : words) {
    // One row per category, so a word that was seen under several brings a pair of counts for
    // each.
    auto q = db_.prepare("SELECT category, seen, taught FROM category_evidence WHERE user_id = ? AND word = ?");
    q.binds(user_id, w);
    while (q.step()) m.evidence[w][q.text(0)] = {static_cast<int>(q.integer(1)), static_cast<int>(q.integer(2))};
  }
  // Known people whose lines are mostly about the family are family.
  for (const auto& name : m.people) {
    // A name the lexicon knows as family or as a pet needs no evidence.
    if (!engine::family_name(name).empty() || engine::is_pet_name(name)) {
      m.family.insert(name);
      continue;
    }
    // Evidence was loaded only for names in this content, so people the line does not mention are
    // passed over here.
    auto it = m.evidence.find(person_key(name));
    if (it == m.evidence.end()) continue;
    int total = 0, family = 0;
    for (const auto& [cat, x] : it->second) {
      total += x.seen + x.taught;
      if (cat == "家庭") family += x.seen + x.taught;
    }
    // At least two family counts and 60% of all, in whole numbers: 3 of 5 pass with 30 >= 30, 2 of
    // 4 fail with 20 >= 24.
    if (family >= 2 && family * 10 >= total * 6) m.family.insert(name);
  }
  // The book in hand: only asked for a reading note that names none.
  if (content.find("《") == std::string::npos &&
      (contains(content, "读") || contains(content, "第") || contains(content, "章") || contains(content, "夜"))) {
    auto b = db_.prepare(
        "SELECT e.name, f.content FROM entities e JOIN fragment_entities fe ON fe.entity_id = e.id "
        "JOIN fragments f ON f.id = fe.fragment_id WHERE e.user_id = ? AND e.type = 'item' AND f.captured_at <= ? "
        "AND f.captured_at >= ? ORDER BY f.captured_at DESC LIMIT 1");
    // The 30 days end at the line's own time, not at the present, so a line added late is matched
    // with what was being read then.
    b.binds(user_id, iso_from_millis(captured_ms), iso_from_millis(captured_ms - kBookOpenMs));
    if (b.step()) {
      std::string title = b.text(0), line = b.text(1);
      // Only the newest line is asked. If it names the title together with 读完 or 看完, no book is
      // open, and older lines are not searched for another.
      bool finished = contains(line, title) && (contains(line, "读完") || contains(line, "看完"));
      if (!finished) m.open_book = title;
    }
  }
  return m;
}

// Ties a line to an entity and creates the entity if needed. It does nothing when the line is not
// the user's or already carries the name, so it can be called again with the same arguments.
void Learning::link(const std::string& user_id, const std::string& fragment_id, const std::string& name, const std::string& type) {
  auto f = db_.prepare("SELECT captured_at, category FROM fragments WHERE id = ? AND user_id = ?");
  f.binds(fragment_id, user_id);
  if (!f.step()) return;
  std::string at = f.text(0);
  std::optional<std::string> category = f.opt_text(1);
  // This must come before add_evidence, which adds on each call; otherwise linking twice would
  // count the category twice.
  auto already = db_.prepare(
      "SELECT 1 FROM fragment_entities fe JOIN entities e ON e.id = fe.entity_id WHERE fe.fragment_id = ? AND e.user_id = ? AND e.name = ?");
  already.binds(fragment_id, user_id, name);
  if (already.step()) return;
  // The line's category counts for the person or thread, as it does for those found at once.
  if (category && !category->empty()) add_evidence(user_id, type == "person" ? person_key(name) : thing_key(name), *category, 1, 0);
  // An entity of this name that already exists keeps its id and type, whatever type was passed in.
  // The next statement finds the id by name, so it works for a new and an old entity alike.
  db_.prepare("INSERT INTO entities(id, user_id, name, type, first_mention_at) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(user_id, name) DO NOTHING")
      .binds(new_id("e-"), user_id, name, type, at)
      .run();
  db_.prepare("INSERT OR IGNORE INTO fragment_entities(fragment_id, entity_id) SELECT ?, id FROM entities WHERE user_id = ? AND name = ?")
      .binds(fragment_id, user_id, name)
      .run();
  // Lines may be linked in any order, so an older one moves the first mention back. The times are
  // compared as stored.
  db_.prepare("UPDATE entities SET first_mention_at = min(first_mention_at, ?) WHERE user_id = ? AND name = ?")
      .binds(at, user_id, name)
      .run();
}

// `seen` may be negative, and the stored count never goes below 0. A negative value enters the
// insert as 0, so that a new row does not start below zero, and the update then subtracts it: with
// 3 stored, -1 first adds 0 and then leaves 2.
void Learning::add_evidence(const std::string& user_id, const std::string& word, const std::string& category, int seen, int taught) {
  db_.prepare("INSERT INTO category_evidence(user_id, word, category, seen, taught) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(user_id, word, category) DO UPDATE SET seen = max(0, category_evidence.seen + excluded.seen), "
              "taught = category_evidence.taught + excluded.taught")
      .binds(user_id, word, category, std::max(seen, 0), taught)
      .run();
  if (seen < 0)
    db_.prepare("UPDATE category_evidence SET seen = max(0, seen + ?) WHERE user_id = ? AND word = ? AND category = ?")
        .binds(seen, user_id, word, category)
        .run();
}

std::vector<std::string> Learning::sighted(const std::string& user_id, const std::string& kind, const std::string& word) {
  std::vector<std::string> ids;
  auto q = db_.prepare("SELECT fragment_id FROM engine_sightings WHERE user_id = ? AND kind = ? AND word = ?");
  q.binds(user_id, kind, word);
  while (q.step()) ids.push_back(q.text(0));
  return ids;
}

// A name is sure: it becomes a person with every line it was seen on.
void Learning::confirm_person(const std::string& user_id, const std::string& name) {
  // link needs the lines from the sightings, so these are deleted only after it has run.
  for (const auto& fid : sighted(user_id, "person", name)) link(user_id, fid, name, "person");
  db_.prepare("DELETE FROM engine_sightings WHERE user_id = ? AND kind = 'person' AND word = ?").binds(user_id, name).run();
}

// A thing recurs: it becomes a thread with its lines. A longer name the user uses for it on most
// of those lines (供应商合同 for 供应商) names it, and a thread already known that holds the word
// (or that the word holds) takes the lines instead of a second entity.
void Learning::confirm_thread(const std::string& user_id, const std::string& word) {
  auto lines = sighted(user_id, "thread", word);
  // An empty type means that no known thread has been found yet, and the two searches further down
  // run only while it is empty.
  std::string name = word, type;
  auto known = db_.prepare("SELECT name, type FROM entities WHERE user_id = ? AND type <> 'person'");
  known.bind(user_id);
  while (known.step()) {
    std::string n = known.text(0);
    // Either may contain the other, and the first match in the order of the query is taken.
    // One-character names are left out, as they would turn up inside many unrelated words.
    if (char_count(n) >= 2 && (contains(n, word) || contains(word, n))) {
      name = n;
      type = known.text(1);
      break;
    }
  }
  // A word whose lines mostly belong to one thread already is a part of that thread (设计稿 of
  // 首页): its lines join the thread, and the word stays free for other lines.
  if (type.empty()) {
    // For each thread already on these lines, its type and how many of the lines carry it. A line
    // with two threads counts for both.
    std::map<std::string, std::pair<std::string, size_t>> holders;
    for (const auto& fid : lines) {
      auto h = db_.prepare(
          "SELECT e.name, e.type FROM fragment_entities fe JOIN entities e ON e.id = fe.entity_id "
          "WHERE fe.fragment_id = ? AND e.type <> 'person'");
      h.bind(fid);
      while (h.step()) {
        auto& slot = holders[h.text(0)];
        slot.first = h.text(1);
        ++slot.second;
      }
    }
    // Two thirds of the lines are enough: 4 of 6 pass with 12 >= 12, 3 of 5 fail with 9 >= 10. The
    // word does not become an alias here.
    for (const auto& [holder, seen] : holders)
      if (seen.second * 3 >= lines.size() * 2) {
        for (const auto& fid : lines) link(user_id, fid, holder, seen.first);
        db_.prepare("DELETE FROM engine_sightings WHERE user_id = ? AND kind = 'thread' AND word = ?").binds(user_id, word).run();
        return;
      }
  }
  if (type.empty()) {
    auto longer = db_.prepare(
        "SELECT word, count(*) FROM engine_sightings WHERE user_id = ? AND kind = 'thread' AND word <> ? GROUP BY word");
    longer.binds(user_id, word);
    size_t best = 0;
    while (longer.step()) {
      std::string w = longer.text(0);
      size_t n = static_cast<size_t>(longer.integer(1));
      // The longer word needs at least half as many sightings as the word has lines, so 3 are
      // enough for 6. Among several the most frequent wins, and on a tie the first one read.
      if (contains(w, word) && n * 2 >= lines.size() && n > best) {
        best = n;
        name = w;
      }
    }
    std::vector<std::string> cats;
    for (const auto& fid : lines) {
      auto c = db_.prepare("SELECT coalesce(category, '') FROM fragments WHERE id = ?");
      c.bind(fid);
      if (c.step()) cats.push_back(c.text(0));
    }
    type = thread_type(cats);
  }
  // Asked only now because the name may have changed above, and a removal of either the name or
  // the word keeps the thread from coming back. The sightings stay in that case.
  auto removed = db_.prepare("SELECT 1 FROM engine_unlearned WHERE user_id = ? AND kind = 'entity' AND (word = ? OR word = ?)");
  removed.binds(user_id, name, word);
  if (removed.step()) return;
  // A line may appear twice in this list, once for each word; link skips it the second time.
  std::vector<std::string> all = lines;
  if (name != word)
    for (const auto& fid : sighted(user_id, "thread", name)) all.push_back(fid);
  for (const auto& fid : all) link(user_id, fid, name, type);
  // The entity exists only after link has run, so the alias must follow it. Through the alias,
  // memory_for leads the shorter word to this name.
  if (name != word)
    db_.prepare("INSERT OR IGNORE INTO entity_aliases(entity_id, alias) SELECT id, ? FROM entities WHERE user_id = ? AND name = ?")
        .binds(word, user_id, name)
        .run();
  db_.prepare("DELETE FROM engine_sightings WHERE user_id = ? AND kind = 'thread' AND (word = ? OR word = ?)")
      .binds(user_id, word, name)
      .run();
}

// Without a category no evidence is added here, but names and words are still sighted and may be
// confirmed.
void Learning::after_analysis(const std::string& user_id, const std::string& fragment_id, const std::string& captured,
                              const engine::Analysis& a, const std::optional<std::string>& category) {
  // The local date, so that the distinct days of a thread follow the local calendar and not UTC.
  std::string day = date_text(local_date(millis_from_iso(captured).value_or(0)));
  if (category) {
    for (const auto& f : a.features) add_evidence(user_id, f, *category, 1, 0);
    for (const auto& e : a.entities)
      if (e.type != "person") add_evidence(user_id, thing_key(e.name), *category, 1, 0);
  }
  // A person sure on this line takes the lines where the name was seen before.
  for (const auto& e : a.entities)
    if (e.type == "person" && !sighted(user_id, "person", e.name).empty()) confirm_person(user_id, e.name);
  // Records the word for this line and returns its sightings and the number of different days
  // among them: three lines on two days give 3 and 2.
  auto sight = [&](const std::string& kind, const std::string& word) {
    db_.prepare("INSERT OR IGNORE INTO engine_sightings(user_id, kind, word, fragment_id, day) VALUES (?, ?, ?, ?, ?)")
        .binds(user_id, kind, word, fragment_id, day)
        .run();
    auto c = db_.prepare(
        "SELECT count(*), count(DISTINCT day) FROM engine_sightings WHERE user_id = ? AND kind = ? AND word = ?");
    c.binds(user_id, kind, word);
    c.step();
    return std::make_pair(c.integer(0), c.integer(1));
  };
  // A person needs enough sightings, a thread also enough different days, so many lines on a
  // single day do not make a thread.
  for (const auto& name : a.person_candidates)
    if (sight("person", name).first >= kPersonSightings) confirm_person(user_id, name);
  // Every word of the line is counted before any is confirmed, so a longer name seen on the same
  // lines (供应商合同 beside 供应商) is known when the shorter one is.
  std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> counts;
  for (const auto& word : a.thread_candidates) counts.emplace_back(word, sight("thread", word));
  // These counts can be outdated by the time they are used. Confirming 供应商 under the name 供应商合同
  // deletes the sightings of both, so 供应商合同, coming later in the list, has none left and must be
  // skipped.
  for (const auto& [word, c] : counts)
    if (c.first >= kThreadSightings && c.second >= kThreadDays && !sighted(user_id, "thread", word).empty())
      confirm_thread(user_id, word);
}

void Learning::category_corrected(const std::string& user_id, const std::string& fragment_id, const std::string& content,
                                  const std::optional<std::string>& old_category, const std::string& new_category) {
  // The same features and key prefixes as when evidence is recorded, so that the changes below hit
  // the rows already stored.
  auto words = engine::category_features(content);
  auto e = db_.prepare(
      "SELECT e.name, e.type FROM fragment_entities fe JOIN entities e ON e.id = fe.entity_id WHERE fe.fragment_id = ?");
  e.bind(fragment_id);
  while (e.step()) words.push_back(e.text(1) == "person" ? person_key(e.text(0)) : thing_key(e.text(0)));
  for (const auto& w : words) {
    // The old category loses one sighting and the new one gains one taught count, which is kept
    // apart from seen. If both are the same, nothing is taken away and the taught count still
    // confirms the choice.
    if (old_category && !old_category->empty() && *old_category != new_category) add_evidence(user_id, w, *old_category, -1, 0);
    add_evidence(user_id, w, new_category, 0, 1);
  }
}

// Decides whether taking a word off one line means the user does not want it at all. Removals are
// counted from the corrections table, so the present one counts only if it was stored there before
// this call.
void Learning::removed(const std::string& user_id, const std::string& kind, const std::string& word, const std::string& at) {
  auto off = db_.prepare(
      "SELECT count(DISTINCT c.fragment_id) FROM corrections c JOIN fragments f ON f.id = c.fragment_id "
      "WHERE f.user_id = ? AND c.field = ? AND c.old_value = ?");
  // Counted per line, so removing the word from the same line twice weighs once.
  off.binds(user_id, kind == "tag" ? std::string("tag-remove") : std::string("entity-remove"), word);
  off.step();
  int64_t removals = off.integer(0);
  int64_t still_on = 0;
  if (kind == "tag") {
    // Tags are a JSON list per line; the quoted form finds the whole tag only.
    std::string quoted = nlohmann::json(word).dump();
    auto on = db_.prepare("SELECT tags FROM fragments WHERE user_id = ?");
    on.bind(user_id);
    while (on.step())
      if (on.text(0).find(quoted) != std::string::npos) ++still_on;
  } else {
    auto on = db_.prepare(
        "SELECT count(*) FROM fragment_entities fe JOIN entities e ON e.id = fe.entity_id WHERE e.user_id = ? AND e.name = ?");
    on.binds(user_id, word);
    on.step();
    still_on = on.integer(0);
  }
  // With 2 lines removed and 2 still carrying the word it is unlearned, with 1 and 2 it is not.
  // When no line carries it any more, the test always holds.
  if (removals >= still_on) unlearn(user_id, kind, word, at);
}

void Learning::unlearn(const std::string& user_id, const std::string& kind, const std::string& word, const std::string& at) {
  // A word already on the list keeps the time of its first entry.
  db_.prepare("INSERT INTO engine_unlearned(user_id, kind, word, at) VALUES (?, ?, ?, ?) ON CONFLICT(user_id, kind, word) DO NOTHING")
      .binds(user_id, kind, word, at)
      .run();
}

// Takes the word off the list and nothing else: links, aliases and evidence are left as they are.
void Learning::relearn(const std::string& user_id, const std::string& kind, const std::string& word) {
  db_.prepare("DELETE FROM engine_unlearned WHERE user_id = ? AND kind = ? AND word = ?").binds(user_id, kind, word).run();
}

}  // namespace mirelle
