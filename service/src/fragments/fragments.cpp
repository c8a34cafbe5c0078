/*
 * Stores captured notes, has the rule engine organise them later, and applies the user's
 * corrections. submit() writes the row first; process() then reads it under the store lock, runs
 * the engine with no lock held, and writes the result in one transaction. A correction can land
 * between that read and that write, so write_analysis() and correct() take turns on the same
 * per-user key, and the write looks at the row and its stored corrections again. Cached list texts
 * are dropped after the commit, so the next reader rebuilds them from committed rows.
 */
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

// The order matters to readers that take columns by position: fragment_texts() relies on id being
// column 0.
const char* const kFragmentColumns =
    "id, client_id, content, content_hash, media_type, captured_at, ingested_at, channel, source_app, is_truncated, "
    "original_length, state, summary, formatted, title, category, category_raw, tags, context_desc, merge_group_id, "
    "process_location, model_version, prompt_version, ai_generated";

// Builds the text form first and parses it back, so the Json value and the text answers come from
// the same writer.
Json fragment_json(const store::Stmt& r, const std::vector<std::string>& entity_refs) {
  std::string text;
  append_fragment_json(text, r, entity_refs);
  return Json::parse(text);
}

// With SQLite the service is the store's only writer (its data directory is locked); a PostgreSQL
// database may be shared by several instances.
Fragments::Fragments(store::Db& db, const Clock& clock, Topics& topics)
    : db_(db), store_(db), clock_(clock), topics_(topics), learning_(db), lists_(db.engine() == store::Engine::sqlite) {
  // The callback keeps this, so Topics may call it only while this object lives. It lets a change
  // made by topic code drop the lists cached here.
  topics_.on_fragments_changed = [this](const std::string& user_id) { lists_.forget(user_id); };
}

// Zero and negative sizes are refused, while large ones are cut quietly: 9000 becomes 5000.
int list_limit(int asked) {
  if (asked < 1) throw ApiError(400, "limit 应为正整数");
  return std::min(asked, kMaxListLimit);
}

// A channel other than these two counts as text, the default "hotkey" included.
static std::string media_type_for(const std::string& channel) {
  if (channel == "voice") return "voice";
  if (channel == "image") return "image";
  return "text";
}

// Stores the note and leaves the organising to the worker. A repeat of a client_id is no error:
// the caller gets the fragment stored the first time, with duplicate set. A text of 25000
// characters is stored as its first 20000 with original_length 25000; a text within the limit gets
// no original_length.
Submitted Fragments::submit(const std::string& user_id, const Submission& s) {
  std::string content = s.content;
  size_t chars = char_count(content);
  bool truncated = chars > kMaxStoredChars;
  if (truncated) content = first_chars(content, kMaxStoredChars);
  Millis now = clock_.now();
  std::string captured = iso_from_millis(now);
  // Whatever form the client used, the time goes through milliseconds into the service's one form,
  // because stored times are compared and sorted as text. An unreadable time is refused before the
  // transaction starts.
  if (s.captured_at) {
    auto ms = millis_from_iso(*s.captured_at);
    if (!ms) throw ApiError(400, "capturedAt 不是有效的时间");
    captured = iso_from_millis(*ms);
  }
  std::string id = new_id("f-");
  Tx tx(db_);
  // The hash covers the text as sent, not the shortened copy, so long notes that differ only after
  // the cut still get different hashes.
  bool duplicate = !store_.add_capture({.id = id,
                                         .user_id = user_id,
                                         .client_id = s.client_id,
                                         .content = content,
                                         .content_hash = sha256_hex(s.content),
                                         .media_type = media_type_for(s.channel),
                                         .captured_at = captured,
                                         .ingested_at = iso_from_millis(now),
                                         .channel = s.channel,
                                         .source_app = s.source_app,
                                         .truncated = truncated,
                                         .original_length = truncated ? std::optional<int64_t>(static_cast<int64_t>(chars))
                                                                      : std::nullopt});
  if (duplicate) id = store_.id_of_client_id(user_id, *s.client_id).value_or("");
  Json f = load(user_id, id);
  tx.commit();
  // Dropped after the commit: a reader refilling the cache any earlier could keep a list without
  // the new row. A repeat adds no row, so the cached lists still hold.
  if (!duplicate) lists_.forget(user_id);
  return {f, duplicate};
}

// The lookup takes the account as well as the id, so another account's fragment gives the same 404
// as one that does not exist.
Json Fragments::load(const std::string& user_id, const std::string& id) {
  auto guard = db_.lock();
  auto f = store_.fragment(user_id, id);
  if (!f) throw ApiError(404, "找不到这条碎片");
  return std::move(*f);
}

Json Fragments::get(const std::string& user_id, const std::string& id) { return load(user_id, id); }

// The loader takes the database lock itself, so a text the cache already holds is answered without
// taking it here.
ListCache::Text Fragments::list_text(const std::string& user_id, int limit) {
  return lists_.get(user_id, limit, [&] {
    auto guard = db_.lock();
    return store_.newest_json(user_id, limit);
  });
}

Json Fragments::list(const std::string& user_id, int limit) { return Json::parse(*list_text(user_id, limit)); }

Json Fragments::pending(const std::string& user_id) {
  auto guard = db_.lock();
  // The poller reads only which of its fragments still wait, and holds at most a list's worth:
  // the newest arrivals as bare ids, however long the backlog.
  Json frags = Json::array();
  for (const auto& id : store_.newest_waiting_ids(user_id, kMaxPendingListed))
    frags.push_back({{"id", id}, {"state", "processing"}});
  Json reminders = Json::array();
  // A moment that has passed is no longer worth a reminder.
  for (const auto& r : store_.open_reminders(user_id, date_text(local_date(clock_.now())), kMaxPendingReminders)) {
    Json rem = {{"fragmentId", r.fragment_id}, {"confidence", r.confidence}};
    // A missing time or text is sent as null, so both keys are present in the answer.
    rem["at"] = r.at ? Json(*r.at) : Json();
    rem["what"] = r.what ? Json(*r.what) : Json();
    reminders.push_back(rem);
  }
  return {{"fragments", frags}, {"reminders", reminders}};
}

// claim_due() is in fair_claims.cpp.

void Fragments::release_claims(const std::optional<std::string>& worker) {
  auto guard = db_.lock();
  if (worker) store_.release_claims_of(*worker);
  else store_.release_all_claims();
}

void Fragments::process(const std::string& id) {
  if (auto a = analyse_processing(id)) write_analysis(*a);
}

// Copies the row under the lock, lets go, and takes the lock again to read what was learned about
// the account. The copy may be out of date once the engine is done, which write_analysis() checks
// for.
std::optional<Analysed> Fragments::analyse_processing(const std::string& id) {
  Analysed out;
  out.id = id;
  {
    auto guard = db_.lock();
    auto line = store_.waiting_line(id);
    if (!line) return std::nullopt;
    out.user_id = line->user_id;
    out.content = line->content;
    out.captured = line->captured_at;
    out.channel = line->channel;
    out.source_app = line->source_app;
    out.zone = line->time_zone.value_or("");
  }
  // Days, weeks and reminders are the account's local ones.
  ZoneScope zone(out.zone);
  // A stored time that cannot be read counts as now, so the engine still gets a date to reckon
  // from.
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

// Settles each field between the user's corrections, what an import brought along and the engine's
// result, then writes the row and what hangs on it (entities, learning, reminder, usage, topic
// activity) in one transaction, so readers see the whole result or none of it.
void Fragments::write_analysis(const Analysed& in) {
  const engine::Analysis& a = in.analysis;
  const std::string& id = in.id;
  const std::string& user_id = in.user_id;
  const std::string& content = in.content;
  const std::string& captured = in.captured;
  const Millis captured_ms = in.captured_ms;
  // The scope set in analyse_processing() ended with that call, so the account's zone has to be
  // set again for this step.
  ZoneScope zone(in.zone);
  Tx tx(db_);
  // One user's topics and entities are written by one transaction at a time, whichever service
  // instance runs it.
  tx.serialize_on("user:" + user_id);
  // Written only over the state the analysis was read from: another run may have finished the
  // fragment, and what the user corrected meanwhile stays as the user left it.
  auto now_row = store_.organising_for_update(id);
  // The fragment is gone or another run has finished it; the analysis is dropped before anything
  // is written.
  if (!now_row) return;
  // Read once the user key is held: a correction already committed is found here, and a later one
  // waits in correct() until this transaction ends.
  UserEdits edits = user_edits(id);
  // An imported line keeps the tags and category its source gave it.
  bool keep_tags = now_row->keep_tags;
  // The flag alone is not enough: an imported line that came without a category gets the engine's.
  bool keep_category = now_row->keep_category && now_row->category.has_value();
  // mark_organised() below is handed a summary in either case, so a corrected one has to be passed
  // back in from the current row.
  std::optional<std::string> summary = edits.summary ? now_row->summary : std::optional(a.summary);
  // The user's choice comes first, then the import's, then the engine's; with none of them the
  // fragment stays unfiled. The user's name is taken as stored because correct() has already
  // resolved it and made sure of its topic.
  std::optional<std::string> category;
  if (edits.category) {
    category = now_row->category;
  } else if (keep_category) {
    category = topics_.resolve_name(user_id, *now_row->category);
    topics_.ensure_named(user_id, *category, captured);
  } else if (a.category) {
    category = topics_.topic_name_for(user_id, *a.category, a.naming_basis, captured);
  }

  // Repeated captures within a week share a merge group with the earlier one.
  std::optional<std::string> group;
  // The first close enough match ends the search. If f-1 has no group yet, it is given g-f-1 and
  // this fragment joins it; a later repeat that matches either of them finds g-f-1 already set and
  // takes it over.
  for (const auto& near : store_.organised_since(user_id, id, iso_from_millis(captured_ms - 7LL * 86400000))) {
    if (engine::similarity(content, near.content) >= engine::kSameMeaning) {
      group = near.merge_group_id ? *near.merge_group_id : "g-" + near.id;
      if (!near.merge_group_id) store_.set_merge_group(near.id, *group);
      break;
    }
  }

  Json tags = a.tags;
  // Otherwise the corrections are replayed in order on the engine's fresh list: tags [a, b] with b
  // removed and c added become [a, c]. Order counts, since adding x and then removing it must
  // leave x out.
  if (keep_tags) tags = Json::parse(now_row->tags_json);  // corrections are already in the stored list
  else
    for (const auto& [field, value] : edits.tag_steps) tags = edit_tags(tags, field, value);
  store_.mark_organised({.id = id,
                         .summary = summary,
                         .formatted = a.formatted,
                         .title = a.title,
                         .category = category,
                         .category_raw = a.category_raw,
                         .tags_json = tags.dump(),
                         .merge_group_id = group,
                         .context_desc = engine::describe_context(in.channel, in.source_app, captured_ms),
                         .model_version = std::string(engine::kModelVersion)});

  for (const auto& m : a.entities) {
    if (edits.removed_entities.count(m.name)) continue;
    std::string name = fold_into_known_entity(user_id, m);
    store_.mention_entity(id, user_id, new_id("e-"), name, m.type, captured);
  }
  // Learning gets the category the fragment was finally filed under as well as the analysis,
  // because the two can differ after a correction or an import.
  learning_.after_analysis(user_id, id, captured, a, category);
  if (a.reminder) {
    // A reminder the user already accepted or turned down keeps that answer.
    store_.add_open_reminder(id, user_id, a.reminder->at, a.reminder->what, a.reminder->confidence);
  }
  // The usage ledger: one row per kind of work the engine did on this note. Local work costs nothing.
  std::vector<std::string> tasks = {"organise"};
  // A note with entities and a reminder but no merge logs three rows: organise, entities and
  // reminder.
  if (!a.entities.empty()) tasks.push_back("entities");
  if (a.reminder) tasks.push_back("reminder");
  if (group) tasks.push_back("merge");
  for (const auto& task : tasks)
    store_.log_usage(user_id, task, iso_from_millis(clock_.now()));
  // A category the user chose was already counted by correct(); counting it here would count it
  // twice.
  if (category && !edits.category) topics_.note_activity(user_id, *category);
  tx.commit();
  lists_.forget(user_id);
}

// For summary and category a flag will do, as the corrected value is in the row itself. Tags need
// their steps, because the engine's list replaces the stored one. An added tag is trimmed here
// since correct() records the value as it was sent; a removed tag is matched untrimmed, just as
// correct() matches it.
Fragments::UserEdits Fragments::user_edits(const std::string& id) {
  UserEdits edits;
  for (const auto& c : store_.corrections_of(id)) {
    const std::string& field = c.field;
    if (field == "summary") edits.summary = true;
    else if (field == "category") edits.category = true;
    else if (field == "tag-add") edits.tag_steps.emplace_back(field, trim(c.new_value.value_or("")));
    else if (field == "tag-remove") edits.tag_steps.emplace_back(field, c.old_value.value_or(""));
    else if (field == "entity-remove" && c.old_value) edits.removed_entities.insert(*c.old_value);
  }
  return edits;
}

// Tags are compared exactly and keep their order. Adding one that is present changes nothing,
// removing drops all equal entries, and another field name returns the list as it came.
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
  // With "Tea Club" known, a mention of "tea club" of the same type is filed under "Tea Club" and
  // becomes its alias. Entities of other types are not looked at, so the same word can stand for
  // two things.
  std::string key = engine::fold_key(m.name);
  for (const auto& [entity_id, name] : store_.entities_of_type(user_id, m.type)) {
    if (name == m.name) return m.name;
    if (engine::fold_key(name) != key) continue;
    store_.add_entity_alias(entity_id, m.name);
    return name;
  }
  return m.name;
}

// Applies the change to the row, records it as a correction and answers the fragment as it then
// stands, in one transaction. The record matters as much as the change: write_analysis() goes by
// it when the engine's result arrives later. An unknown field throws before anything is recorded.
Json Fragments::correct(const std::string& user_id, const std::string& id, const std::string& field,
                        const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
                        const std::optional<std::string>& note) {
  within_length("oldValue", old_value, 200);
  within_length("newValue", new_value, 200);
  within_length("note", note, 500);
  // Called just by the fields that need a value, so a removal or a reminder answer may come
  // without one.
  auto need_new = [&]() {
    if (!new_value || trim(*new_value).empty()) throw ApiError(400, "缺少新的值");
    if (char_count(*new_value) > 200) throw ApiError(400, "内容太长了");
    return trim(*new_value);
  };
  Tx tx(db_);
  // The same key as in write_analysis(), taken before the row is read, so the category and tags
  // loaded next cannot be replaced by an analysis halfway through.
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
    store_.set_category(id, name);
    topics_.note_activity(user_id, name);
    // Moving from A to B notes activity on B and a departure from A. Choosing A again notes the
    // activity alone.
    if (f["category"].is_string() && f["category"] != name) topics_.note_departure(user_id, f["category"].get<std::string>());
  } else if (field == "tag-add" || field == "tag-remove") {
    if (field == "tag-remove" && !old_value) throw ApiError(400, "缺少要去掉的标签");
    Json tags = edit_tags(f["tags"], field, field == "tag-add" ? need_new() : *old_value);
    if (field == "tag-add") learning_.relearn(user_id, "tag", need_new());
    else pending_removal = {"tag", *old_value};
    store_.set_tags(id, tags.dump());
  } else if (field == "entity-remove") {
    if (!old_value) throw ApiError(400, "缺少要去掉的人或事");
    store_.unlink_entity(id, user_id, *old_value);
    pending_removal = {"entity", *old_value};
  } else if (field == "summary") {
    store_.set_summary(id, need_new());
  } else if (field == "reminder-accept" || field == "reminder-reject") {
    // If there is no reminder to answer, one is added already answered, so the user's decision is
    // still on record.
    const std::string status = field == "reminder-accept" ? "accepted" : "rejected";
    if (!store_.answer_reminder(id, user_id, status)) store_.add_answered_reminder(id, user_id, note, status);
  } else {
    throw ApiError(400, "不支持的更正类型");
  }
  store_.add_correction(id, field, old_value, new_value, note, iso_from_millis(clock_.now()));
  if (pending_removal) learning_.removed(user_id, pending_removal->first, pending_removal->second, iso_from_millis(clock_.now()));
  // Read again before the commit, so the answer shows this change and not one made after it.
  Json out = load(user_id, id);
  tx.commit();
  lists_.forget(user_id);
  return out;
}

}  // namespace mirelle
