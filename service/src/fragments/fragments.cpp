#include "fragments/fragments.h"

#include <algorithm>
#include <map>

#include "api/errors.h"
#include "engine/analyse.h"
#include "fragments/capture_request.h"
#include "fragments/json_text.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/zone.h"

namespace mirelle {

using store::Tx;

const char* const kFragmentColumns =
    "id, client_id, content, content_hash, media_type, captured_at, ingested_at, channel, source_app, is_truncated, "
    "original_length, state, summary, formatted, title, category, category_raw, tags, context_desc, merge_group_id, "
    "process_location, model_version, prompt_version, ai_generated";

Json fragment_json(const store::Stmt& r, const std::vector<std::string>& entity_refs) {
  std::string text;
  append_fragment_json(text, r, entity_refs);
  return Json::parse(text);
}

// With SQLite the service is the store's only writer (its data directory is locked); a PostgreSQL
// database may be shared by several instances.
Fragments::Fragments(store::Db& db, const Clock& clock, Topics& topics)
    : db_(db), clock_(clock), topics_(topics), learning_(db), lists_(db.engine() == store::Engine::sqlite) {
  topics_.on_fragments_changed = [this](const std::string& user_id) { lists_.forget(user_id); };
}

static std::string media_type_for(const std::string& channel) {
  if (channel == "voice") return "voice";
  if (channel == "image") return "image";
  return "text";
}

Submitted Fragments::submit(const std::string& user_id, const Submission& s) {
  std::string content = s.content;
  size_t chars = char_count(content);
  bool truncated = chars > kMaxStoredChars;
  if (truncated) content = first_chars(content, kMaxStoredChars);
  Millis now = clock_.now();
  std::string captured = iso_from_millis(now);
  if (s.captured_at) {
    auto ms = millis_from_iso(*s.captured_at);
    if (!ms) throw ApiError(400, "capturedAt 不是有效的时间");
    captured = iso_from_millis(*ms);
  }
  std::string id = new_id("f-");
  Tx tx(db_);
  auto ins = db_.prepare(
      "INSERT INTO fragments(id, user_id, client_id, content, content_hash, media_type, captured_at, ingested_at, channel, "
      "source_app, is_truncated, original_length, state, process_location) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'processing', 'local') "
      "ON CONFLICT(user_id, client_id) WHERE client_id IS NOT NULL DO NOTHING");
  ins.binds(id, user_id, s.client_id, content, sha256_hex(s.content), media_type_for(s.channel), captured,
            iso_from_millis(now), s.channel, s.source_app, truncated);
  if (truncated) ins.bind(static_cast<int64_t>(chars));
  else ins.bind(nullptr);
  ins.run();
  bool duplicate = ins.changes() == 0;
  if (duplicate) {
    auto q = db_.prepare("SELECT id FROM fragments WHERE user_id = ? AND client_id = ?");
    q.binds(user_id, *s.client_id);
    q.step();
    id = q.text(0);
  }
  Json f = load(user_id, id);
  tx.commit();
  if (!duplicate) lists_.forget(user_id);
  return {f, duplicate};
}

Json Fragments::load(const std::string& user_id, const std::string& id) {
  auto guard = db_.lock();
  auto q = db_.prepare((std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE id = ? AND user_id = ?").c_str());
  q.binds(id, user_id);
  if (!q.step()) throw ApiError(404, "找不到这条碎片");
  std::vector<std::string> refs;
  auto e = db_.prepare("SELECT entity_id FROM fragment_entities WHERE fragment_id = ? ORDER BY rowid");
  e.bind(id);
  while (e.step()) refs.push_back(e.text(0));
  return fragment_json(q, refs);
}

Json Fragments::get(const std::string& user_id, const std::string& id) { return load(user_id, id); }

ListCache::Text Fragments::list_text(const std::string& user_id, int limit) {
  return lists_.get(user_id, limit, [&] {
    auto guard = db_.lock();
    std::map<std::string, std::vector<std::string>> refs;
    auto e = db_.prepare(
        "SELECT fe.fragment_id, fe.entity_id FROM fragment_entities fe JOIN (SELECT id FROM fragments WHERE user_id = ? "
        "ORDER BY captured_at DESC, id DESC LIMIT ?) f ON f.id = fe.fragment_id ORDER BY fe.rowid");
    e.binds(user_id, limit);
    while (e.step()) refs[e.text(0)].push_back(e.text(1));
    auto q = db_.prepare((std::string("SELECT ") + kFragmentColumns +
                          " FROM fragments WHERE user_id = ? ORDER BY captured_at DESC, id DESC LIMIT ?")
                             .c_str());
    q.binds(user_id, limit);
    static const std::vector<std::string> none;
    std::string out = "[";
    while (q.step()) {
      if (out.size() > 1) out.push_back(',');
      auto it = refs.find(q.text(0));
      append_fragment_json(out, q, it == refs.end() ? none : it->second);
    }
    out.push_back(']');
    return out;
  });
}

Json Fragments::list(const std::string& user_id, int limit) { return Json::parse(*list_text(user_id, limit)); }

Json Fragments::pending(const std::string& user_id) {
  auto guard = db_.lock();
  // The poller reads only which of its fragments still wait, and holds at most a list's worth:
  // the newest arrivals as bare ids, however long the backlog.
  Json frags = Json::array();
  auto q = db_.prepare("SELECT id FROM fragments WHERE user_id = ? AND state = 'processing' ORDER BY rowid DESC LIMIT ?");
  q.binds(user_id, kMaxPendingListed);
  while (q.step()) frags.push_back({{"id", q.text(0)}, {"state", "processing"}});
  Json reminders = Json::array();
  auto r = db_.prepare(
      "SELECT r.fragment_id, r.at, r.what, r.confidence FROM reminders r JOIN fragments f ON f.id = r.fragment_id "
      "WHERE r.user_id = ? AND r.status = 'open' AND (r.at IS NULL OR substr(r.at, 1, 10) >= ?) "
      "ORDER BY f.captured_at DESC LIMIT ?");
  // A moment that has passed is no longer worth a reminder.
  r.binds(user_id, date_text(local_date(clock_.now())), kMaxPendingReminders);
  while (r.step()) {
    Json rem = {{"fragmentId", r.text(0)}, {"confidence", r.text(3)}};
    rem["at"] = r.is_null(1) ? Json() : Json(r.text(1));
    rem["what"] = r.is_null(2) ? Json() : Json(r.text(2));
    reminders.push_back(rem);
  }
  return {{"fragments", frags}, {"reminders", reminders}};
}

// claim_due() is in fair_claims.cpp.

void Fragments::release_claims(const std::optional<std::string>& worker) {
  auto guard = db_.lock();
  if (worker)
    db_.prepare("UPDATE fragments SET claimed_by = NULL, claimed_until_ms = NULL WHERE claimed_by = ? AND state = 'processing'")
        .bind(*worker)
        .run();
  else
    db_.prepare("UPDATE fragments SET claimed_by = NULL, claimed_until_ms = NULL WHERE claimed_by IS NOT NULL").run();
}

void Fragments::process(const std::string& id) {
  if (auto a = analyse_processing(id)) write_analysis(*a);
}

std::optional<Analysed> Fragments::analyse_processing(const std::string& id) {
  Analysed out;
  out.id = id;
  {
    auto guard = db_.lock();
    auto q = db_.prepare(
        "SELECT user_id, content, captured_at, channel, source_app, (SELECT time_zone FROM users u WHERE u.id = fragments.user_id) "
        "FROM fragments WHERE id = ? AND state = 'processing'");
    q.bind(id);
    if (!q.step()) return std::nullopt;
    out.user_id = q.text(0);
    out.content = q.text(1);
    out.captured = q.text(2);
    out.channel = q.text(3);
    out.source_app = q.opt_text(4);
    out.zone = q.opt_text(5).value_or("");
  }
  // Days, weeks and reminders are the account's local ones.
  ZoneScope zone(out.zone);
  out.captured_ms = millis_from_iso(out.captured).value_or(clock_.now());
  engine::UserMemory memory;
  {
    auto guard = db_.lock();
    memory = learning_.memory_for(out.user_id, out.content, out.captured_ms);
  }
  // The analysis itself needs no lock; only the writes do.
  out.analysis = engine::analyse(out.content, out.captured_ms, memory);
  return out;
}

void Fragments::write_analysis(const Analysed& in) {
  const engine::Analysis& a = in.analysis;
  const std::string& id = in.id;
  const std::string& user_id = in.user_id;
  const std::string& content = in.content;
  const std::string& captured = in.captured;
  const Millis captured_ms = in.captured_ms;
  ZoneScope zone(in.zone);
  Tx tx(db_);
  // One user's topics and entities are written by one transaction at a time, whichever service
  // instance runs it.
  tx.serialize_on("user:" + user_id);
  // Written only over the state the analysis was read from: another run may have finished the
  // fragment, and what the user corrected meanwhile stays as the user left it.
  auto now_row = db_.prepare(
      "SELECT summary, category, keep_tags, keep_category, tags FROM fragments WHERE id = ? AND state = 'processing' "
      "FOR UPDATE");
  now_row.bind(id);
  if (!now_row.step()) return;
  UserEdits edits = user_edits(id);
  // An imported line keeps the tags and category its source gave it.
  bool keep_tags = now_row.integer(2) != 0;
  bool keep_category = now_row.integer(3) != 0 && !now_row.is_null(1);
  std::optional<std::string> summary = edits.summary ? now_row.opt_text(0) : std::optional(a.summary);
  std::optional<std::string> category;
  if (edits.category) {
    category = now_row.opt_text(1);
  } else if (keep_category) {
    category = topics_.resolve_name(user_id, now_row.text(1));
    topics_.ensure_named(user_id, *category, captured);
  } else if (a.category) {
    category = topics_.topic_name_for(user_id, *a.category, a.naming_basis, captured);
  }

  // Repeated captures within a week share a merge group with the earlier one.
  std::optional<std::string> group;
  auto near = db_.prepare(
      "SELECT id, content, merge_group_id FROM fragments WHERE user_id = ? AND id <> ? AND state <> 'processing' "
      "AND captured_at >= ? ORDER BY captured_at DESC LIMIT 200");
  near.binds(user_id, id, iso_from_millis(captured_ms - 7LL * 86400000));
  while (near.step()) {
    if (engine::similarity(content, near.text(1)) >= engine::kSameMeaning) {
      group = near.is_null(2) ? "g-" + near.text(0) : near.text(2);
      if (near.is_null(2))
        db_.prepare("UPDATE fragments SET merge_group_id = ? WHERE id = ?").binds(*group, near.text(0)).run();
      break;
    }
  }

  Json tags = a.tags;
  if (keep_tags) tags = Json::parse(now_row.text(4));  // corrections are already in the stored list
  else
    for (const auto& [field, value] : edits.tag_steps) tags = edit_tags(tags, field, value);
  db_.prepare(
         "UPDATE fragments SET state = 'ready', summary = ?, formatted = ?, title = ?, category = ?, category_raw = ?, "
         "tags = ?, merge_group_id = ?, context_desc = ?, model_version = ?, prompt_version = NULL, "
         "process_location = 'local', claimed_by = NULL, claimed_until_ms = NULL WHERE id = ?")
      .binds(summary, a.formatted, a.title, category, a.category_raw, tags.dump(), group,
             engine::describe_context(in.channel, in.source_app, captured_ms), std::string(engine::kModelVersion), id)
      .run();

  for (const auto& m : a.entities) {
    if (edits.removed_entities.count(m.name)) continue;
    std::string name = fold_into_known_entity(user_id, m);
    db_.prepare("INSERT INTO entities(id, user_id, name, type, first_mention_at) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT(user_id, name) DO NOTHING")
        .binds(new_id("e-"), user_id, name, m.type, captured)
        .run();
    db_.prepare("INSERT OR IGNORE INTO fragment_entities(fragment_id, entity_id) "
                "SELECT ?, id FROM entities WHERE user_id = ? AND name = ?")
        .binds(id, user_id, name)
        .run();
    db_.prepare("UPDATE entities SET first_mention_at = min(first_mention_at, ?) WHERE user_id = ? AND name = ?")
        .binds(captured, user_id, name)
        .run();
  }
  learning_.after_analysis(user_id, id, captured, a, category);
  if (a.reminder) {
    // A reminder the user already accepted or turned down keeps that answer.
    db_.prepare("INSERT INTO reminders(fragment_id, user_id, at, what, confidence, status) VALUES (?, ?, ?, ?, ?, 'open') "
                "ON CONFLICT(fragment_id) DO NOTHING")
        .binds(id, user_id, a.reminder->at, a.reminder->what, a.reminder->confidence)
        .run();
  }
  // The usage ledger: one row per kind of work the engine did on this note. Local work costs nothing.
  std::vector<std::string> tasks = {"organise"};
  if (!a.entities.empty()) tasks.push_back("entities");
  if (a.reminder) tasks.push_back("reminder");
  if (group) tasks.push_back("merge");
  for (const auto& task : tasks)
    db_.prepare("INSERT INTO usage_runs(user_id, task, at, cost) VALUES (?, ?, ?, 0)")
        .binds(user_id, task, iso_from_millis(clock_.now()))
        .run();
  if (category && !edits.category) topics_.note_activity(user_id, *category);
  tx.commit();
  lists_.forget(user_id);
}

Fragments::UserEdits Fragments::user_edits(const std::string& id) {
  UserEdits edits;
  auto q = db_.prepare("SELECT field, old_value, new_value FROM corrections WHERE fragment_id = ? ORDER BY id");
  q.bind(id);
  while (q.step()) {
    std::string field = q.text(0);
    if (field == "summary") edits.summary = true;
    else if (field == "category") edits.category = true;
    else if (field == "tag-add") edits.tag_steps.emplace_back(field, trim(q.opt_text(2).value_or("")));
    else if (field == "tag-remove") edits.tag_steps.emplace_back(field, q.opt_text(1).value_or(""));
    else if (field == "entity-remove" && !q.is_null(1)) edits.removed_entities.insert(q.text(1));
  }
  return edits;
}

Json edit_tags(const Json& tags, const std::string& field, const std::string& value) {
  Json out = tags;
  if (field == "tag-add") {
    if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  } else if (field == "tag-remove") {
    out = Json::array();
    for (const auto& t : tags)
      if (t != value) out.push_back(t);
  }
  return out;
}

// Another spelling of a known entity (letter case, width, spacing) is the same entity; the
// spelling is kept as one of its aliases. Answers the name the mention is filed under.
std::string Fragments::fold_into_known_entity(const std::string& user_id, const engine::EntityMention& m) {
  std::string key = engine::fold_key(m.name);
  auto q = db_.prepare("SELECT id, name FROM entities WHERE user_id = ? AND type = ? ORDER BY first_mention_at, id");
  q.binds(user_id, m.type);
  while (q.step()) {
    if (q.text(1) == m.name) return m.name;
    if (engine::fold_key(q.text(1)) != key) continue;
    db_.prepare("INSERT OR IGNORE INTO entity_aliases(entity_id, alias) VALUES (?, ?)").binds(q.text(0), m.name).run();
    return q.text(1);
  }
  return m.name;
}

Json Fragments::correct(const std::string& user_id, const std::string& id, const std::string& field,
                        const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
                        const std::optional<std::string>& note) {
  within_length("oldValue", old_value, 200);
  within_length("newValue", new_value, 200);
  within_length("note", note, 500);
  auto need_new = [&]() {
    if (!new_value || trim(*new_value).empty()) throw ApiError(400, "缺少新的值");
    if (char_count(*new_value) > 200) throw ApiError(400, "内容太长了");
    return trim(*new_value);
  };
  Tx tx(db_);
  tx.serialize_on("user:" + user_id);
  Json f = load(user_id, id);
  std::optional<std::pair<std::string, std::string>> pending_removal;  // counted once the correction is stored
  if (field == "category") {
    std::string name = topics_.resolve_name(user_id, need_new());
    std::optional<std::string> before;
    if (f["category"].is_string() && !f["category"].get<std::string>().empty()) before = f["category"].get<std::string>();
    topics_.ensure_named(user_id, name, iso_from_millis(clock_.now()), before);
    learning_.category_corrected(user_id, id, f["content"].get<std::string>(),
                                 f["category"].is_string() ? std::optional(f["category"].get<std::string>()) : std::nullopt, name);
    db_.prepare("UPDATE fragments SET category = ? WHERE id = ?").binds(name, id).run();
    topics_.note_activity(user_id, name);
    if (f["category"].is_string() && f["category"] != name) topics_.note_departure(user_id, f["category"].get<std::string>());
  } else if (field == "tag-add" || field == "tag-remove") {
    if (field == "tag-remove" && !old_value) throw ApiError(400, "缺少要去掉的标签");
    Json tags = edit_tags(f["tags"], field, field == "tag-add" ? need_new() : *old_value);
    if (field == "tag-add") learning_.relearn(user_id, "tag", need_new());
    else pending_removal = {"tag", *old_value};
    db_.prepare("UPDATE fragments SET tags = ? WHERE id = ?").binds(tags.dump(), id).run();
  } else if (field == "entity-remove") {
    if (!old_value) throw ApiError(400, "缺少要去掉的人或事");
    db_.prepare("DELETE FROM fragment_entities WHERE fragment_id = ? AND entity_id IN "
                "(SELECT id FROM entities WHERE user_id = ? AND name = ?)")
        .binds(id, user_id, *old_value)
        .run();
    pending_removal = {"entity", *old_value};
  } else if (field == "summary") {
    db_.prepare("UPDATE fragments SET summary = ? WHERE id = ?").binds(need_new(), id).run();
  } else if (field == "reminder-accept" || field == "reminder-reject") {
    const char* status = field == "reminder-accept" ? "accepted" : "rejected";
    auto u = db_.prepare("UPDATE reminders SET status = ? WHERE fragment_id = ? AND user_id = ?");
    u.binds(std::string(status), id, user_id).run();
    if (u.changes() == 0)
      db_.prepare("INSERT INTO reminders(fragment_id, user_id, at, what, confidence, status) VALUES (?, ?, NULL, ?, 'low', ?)")
          .binds(id, user_id, note, std::string(status))
          .run();
  } else {
    throw ApiError(400, "不支持的更正类型");
  }
  db_.prepare("INSERT INTO corrections(fragment_id, field, old_value, new_value, note, at) VALUES (?, ?, ?, ?, ?, ?)")
      .binds(id, field, old_value, new_value, note, iso_from_millis(clock_.now()))
      .run();
  if (pending_removal) learning_.removed(user_id, pending_removal->first, pending_removal->second, iso_from_millis(clock_.now()));
  Json out = load(user_id, id);
  tx.commit();
  lists_.forget(user_id);
  return out;
}

}  // namespace mirelle
