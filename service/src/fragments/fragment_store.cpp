/*
 * Runs the SQL for captured lines and the records that hang off them. A line enters as
 * 'processing' through add_capture, is read by waiting_line and organising_for_update, and becomes
 * 'ready' through mark_organised, which also ends its claim. No transaction is opened here, so
 * steps that belong together rely on the caller's. Several statements take a bare fragment id and
 * do not look at the account, so the caller must have settled ownership first.
 */
#include "fragments/fragment_store.h"

#include <map>

#include "fragments/fragments.h"
#include "fragments/json_text.h"

namespace mirelle {

bool FragmentStore::add_capture(const NewCapture& c) {
  // The conflict rule covers only rows that have a client id, so captures without one are always
  // separate lines. When a client sends the same id again, the insert does nothing and changes()
  // is 0, and id_of_client_id can then find the line stored first.
  auto ins = db_.prepare(
      "INSERT INTO fragments(id, user_id, client_id, content, content_hash, media_type, captured_at, ingested_at, channel, "
      "source_app, is_truncated, original_length, state, process_location) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'processing', 'local') "
      "ON CONFLICT(user_id, client_id) WHERE client_id IS NOT NULL DO NOTHING");
  ins.binds(c.id, c.user_id, c.client_id, c.content, c.content_hash, c.media_type, c.captured_at, c.ingested_at, c.channel,
            c.source_app, c.truncated);
  // Binding goes on from where the last call stopped: the eleven values above are followed by this
  // twelfth. It must be bound even when there is no length, and it must stay last.
  if (c.original_length) ins.bind(*c.original_length);
  else ins.bind(nullptr);
  ins.run();
  return ins.changes() != 0;
}

std::optional<std::string> FragmentStore::id_of_client_id(const std::string& user_id, const std::string& client_id) {
  auto q = db_.prepare("SELECT id FROM fragments WHERE user_id = ? AND client_id = ?");
  q.binds(user_id, client_id);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

std::optional<nlohmann::json> FragmentStore::fragment(const std::string& user_id, const std::string& id) {
  auto q = db_.prepare((std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE id = ? AND user_id = ?").c_str());
  q.binds(id, user_id);
  if (!q.step()) return std::nullopt;
  std::vector<std::string> refs;
  // Links are looked up by fragment id alone, which is enough because the row above already
  // matched the account. This needs a second statement, since q has to stay on its row until
  // fragment_json reads it.
  auto e = db_.prepare("SELECT entity_id FROM fragment_entities WHERE fragment_id = ? ORDER BY rowid");
  e.bind(id);
  while (e.step()) refs.push_back(e.text(0));
  return fragment_json(q, refs);
}

std::string FragmentStore::newest_json(const std::string& user_id, int limit) {
  // Entities for all the lines are fetched in one query and grouped by fragment, instead of one
  // query a line. The inner SELECT must keep the same filter, order and limit as the main query
  // below, or some lines would be shown without their entities.
  std::map<std::string, std::vector<std::string>> refs;
  auto e = db_.prepare(
      "SELECT fe.fragment_id, fe.entity_id FROM fragment_entities fe JOIN (SELECT id FROM fragments WHERE user_id = ? "
      "ORDER BY captured_at DESC, id DESC LIMIT ?) f ON f.id = fe.fragment_id ORDER BY fe.rowid");
  e.binds(user_id, limit);
  while (e.step()) refs[e.text(0)].push_back(e.text(1));
  auto q = db_.prepare(
      (std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE user_id = ? ORDER BY captured_at DESC, id DESC LIMIT ?")
          .c_str());
  q.binds(user_id, limit);
  static const std::vector<std::string> none;
  std::string out = "[";
  while (q.step()) {
    // Only the opening bracket is there before the first line, so size 1 means no comma yet. An
    // account with no lines gives "[]".
    if (out.size() > 1) out.push_back(',');
    // Column 0 must be the fragment's id, so the order of kFragmentColumns matters here.
    auto it = refs.find(q.text(0));
    append_fragment_json(out, q, it == refs.end() ? none : it->second);
  }
  out.push_back(']');
  return out;
}

std::vector<std::string> FragmentStore::newest_waiting_ids(const std::string& user_id, int limit) {
  // Newest here means stored last, not captured last: a line captured long ago but stored just now
  // comes first.
  auto q = db_.prepare("SELECT id FROM fragments WHERE user_id = ? AND state = 'processing' ORDER BY rowid DESC LIMIT ?");
  q.binds(user_id, limit);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text(0));
  return out;
}

std::vector<OpenReminder> FragmentStore::open_reminders(const std::string& user_id, const std::string& from_day, int limit) {
  // Reminders without a time are always included. For the others the first ten characters are
  // compared as text, which agrees with date order for YYYY-MM-DD, so a reminder from earlier on
  // from_day itself is still listed.
  auto r = db_.prepare(
      "SELECT r.fragment_id, r.at, r.what, r.confidence FROM reminders r JOIN fragments f ON f.id = r.fragment_id "
      "WHERE r.user_id = ? AND r.status = 'open' AND (r.at IS NULL OR substr(r.at, 1, 10) >= ?) "
      "ORDER BY f.captured_at DESC LIMIT ?");
  r.binds(user_id, from_day, limit);
  std::vector<OpenReminder> out;
  while (r.step()) out.push_back({r.text(0), r.opt_text(1), r.opt_text(2), r.text(3)});
  return out;
}

void FragmentStore::release_claims_of(const std::string& worker) {
  // Clearing the lease lets claim_for_account take these lines at once rather than after the lease
  // runs out.
  db_.prepare("UPDATE fragments SET claimed_by = NULL, claimed_until_ms = NULL WHERE claimed_by = ? AND state = 'processing'")
      .bind(worker)
      .run();
}

void FragmentStore::release_all_claims() {
  // This frees the claims of every worker, including those still busy, so a line in progress can
  // be claimed a second time.
  db_.prepare("UPDATE fragments SET claimed_by = NULL, claimed_until_ms = NULL WHERE claimed_by IS NOT NULL").run();
}

std::optional<WaitingLine> FragmentStore::waiting_line(const std::string& id) {
  // The time zone comes from a subquery, so a user without one does not hide the line; the field
  // is then empty.
  auto q = db_.prepare(
      "SELECT user_id, content, captured_at, channel, source_app, (SELECT time_zone FROM users u WHERE u.id = fragments.user_id) "
      "FROM fragments WHERE id = ? AND state = 'processing'");
  q.bind(id);
  if (!q.step()) return std::nullopt;
  return WaitingLine{q.text(0), q.text(1), q.text(2), q.text(3), q.opt_text(4), q.opt_text(5)};
}

std::optional<StoredOrganising> FragmentStore::organising_for_update(const std::string& id) {
  // FOR UPDATE holds the row until the caller's transaction ends, so the kept tags and category
  // read here cannot change before mark_organised writes. The state test turns away a line that
  // has already been organised.
  auto row = db_.prepare(
      "SELECT summary, category, keep_tags, keep_category, tags FROM fragments WHERE id = ? AND state = 'processing' "
      "FOR UPDATE");
  row.bind(id);
  if (!row.step()) return std::nullopt;
  return StoredOrganising{row.opt_text(0), row.opt_text(1), row.integer(2) != 0, row.integer(3) != 0, row.text(4)};
}

std::vector<NearLine> FragmentStore::organised_since(const std::string& user_id, const std::string& except_id,
                                                     const std::string& since) {
  // `since` is inclusive. In a window with more than 200 lines the oldest are left out.
  auto near = db_.prepare(
      "SELECT id, content, merge_group_id FROM fragments WHERE user_id = ? AND id <> ? AND state <> 'processing' "
      "AND captured_at >= ? ORDER BY captured_at DESC LIMIT 200");
  near.binds(user_id, except_id, since);
  std::vector<NearLine> out;
  while (near.step()) out.push_back({near.text(0), near.text(1), near.opt_text(2)});
  return out;
}

void FragmentStore::set_merge_group(const std::string& id, const std::string& group) {
  db_.prepare("UPDATE fragments SET merge_group_id = ? WHERE id = ?").binds(group, id).run();
}

void FragmentStore::mark_organised(const OrganisedLine& l) {
  // Every column listed is overwritten whatever it held, so values the user wants kept must be
  // read with organising_for_update and put into `l` first. State and claim change in one
  // statement, so a line is never 'ready' while this claim still stands on it.
  db_.prepare(
         "UPDATE fragments SET state = 'ready', summary = ?, formatted = ?, title = ?, category = ?, category_raw = ?, "
         "tags = ?, merge_group_id = ?, context_desc = ?, model_version = ?, prompt_version = NULL, "
         "process_location = 'local', claimed_by = NULL, claimed_until_ms = NULL WHERE id = ?")
      .binds(l.summary, l.formatted, l.title, l.category, l.category_raw, l.tags_json, l.merge_group_id, l.context_desc,
             l.model_version, l.id)
      .run();
}

void FragmentStore::mention_entity(const std::string& fragment_id, const std::string& user_id, const std::string& new_entity_id,
                                   const std::string& name, const std::string& type, const std::string& captured_at) {
  // If the account already has the name, the existing entity keeps its id and type, and
  // new_entity_id goes unused.
  db_.prepare("INSERT INTO entities(id, user_id, name, type, first_mention_at) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(user_id, name) DO NOTHING")
      .binds(new_entity_id, user_id, name, type, captured_at)
      .run();
  // The id is looked up by name because the entity may exist under an id other than new_entity_id.
  // Mentioning it twice in one line leaves a single link.
  db_.prepare("INSERT OR IGNORE INTO fragment_entities(fragment_id, entity_id) "
              "SELECT ?, id FROM entities WHERE user_id = ? AND name = ?")
      .binds(fragment_id, user_id, name)
      .run();
  // Lines may be organised out of capture order. If the entity was first seen in a line from day 5
  // and one from day 3 follows, the date moves back to day 3; a later line changes nothing.
  db_.prepare("UPDATE entities SET first_mention_at = min(first_mention_at, ?) WHERE user_id = ? AND name = ?")
      .binds(captured_at, user_id, name)
      .run();
}

std::vector<std::pair<std::string, std::string>> FragmentStore::entities_of_type(const std::string& user_id,
                                                                                const std::string& type) {
  // The id settles ties, so entities first mentioned at the same moment keep a stable order.
  auto q = db_.prepare("SELECT id, name FROM entities WHERE user_id = ? AND type = ? ORDER BY first_mention_at, id");
  q.binds(user_id, type);
  std::vector<std::pair<std::string, std::string>> out;
  while (q.step()) out.emplace_back(q.text(0), q.text(1));
  return out;
}

void FragmentStore::add_entity_alias(const std::string& entity_id, const std::string& alias) {
  db_.prepare("INSERT OR IGNORE INTO entity_aliases(entity_id, alias) VALUES (?, ?)").binds(entity_id, alias).run();
}

void FragmentStore::add_open_reminder(const std::string& fragment_id, const std::string& user_id,
                                      const std::optional<std::string>& at, const std::optional<std::string>& what,
                                      const std::string& confidence) {
  // The conflict is on the fragment, so a line has at most one reminder, and calling again changes
  // neither its time nor its text.
  db_.prepare("INSERT INTO reminders(fragment_id, user_id, at, what, confidence, status) VALUES (?, ?, ?, ?, ?, 'open') "
              "ON CONFLICT(fragment_id) DO NOTHING")
      .binds(fragment_id, user_id, at, what, confidence)
      .run();
}

void FragmentStore::log_usage(const std::string& user_id, const std::string& task, const std::string& at) {
  db_.prepare("INSERT INTO usage_runs(user_id, task, at, cost) VALUES (?, ?, ?, 0)").binds(user_id, task, at).run();
}

std::vector<StoredCorrection> FragmentStore::corrections_of(const std::string& fragment_id) {
  auto q = db_.prepare("SELECT field, old_value, new_value FROM corrections WHERE fragment_id = ? ORDER BY id");
  q.bind(fragment_id);
  std::vector<StoredCorrection> out;
  while (q.step()) out.push_back({q.text(0), q.opt_text(1), q.opt_text(2)});
  return out;
}

void FragmentStore::add_correction(const std::string& fragment_id, const std::string& field,
                                   const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
                                   const std::optional<std::string>& note, const std::string& at) {
  db_.prepare("INSERT INTO corrections(fragment_id, field, old_value, new_value, note, at) VALUES (?, ?, ?, ?, ?, ?)")
      .binds(fragment_id, field, old_value, new_value, note, at)
      .run();
}

void FragmentStore::set_category(const std::string& id, const std::string& category) {
  // Only the value is written; the keep_category flag that organising_for_update reads is left as
  // it was.
  db_.prepare("UPDATE fragments SET category = ? WHERE id = ?").binds(category, id).run();
}

void FragmentStore::set_tags(const std::string& id, const std::string& tags_json) {
  // The stored list is replaced whole, not merged, so tags_json must hold every tag the line
  // should have.
  db_.prepare("UPDATE fragments SET tags = ? WHERE id = ?").binds(tags_json, id).run();
}

void FragmentStore::set_summary(const std::string& id, const std::string& summary) {
  db_.prepare("UPDATE fragments SET summary = ? WHERE id = ?").binds(summary, id).run();
}

void FragmentStore::unlink_entity(const std::string& fragment_id, const std::string& user_id, const std::string& name) {
  // Only the link goes. The entity, its aliases and its links to other lines stay, and an unknown
  // name deletes nothing.
  db_.prepare("DELETE FROM fragment_entities WHERE fragment_id = ? AND entity_id IN "
              "(SELECT id FROM entities WHERE user_id = ? AND name = ?)")
      .binds(fragment_id, user_id, name)
      .run();
}

bool FragmentStore::answer_reminder(const std::string& fragment_id, const std::string& user_id, const std::string& status) {
  // The current status is not tested, so a new answer replaces an earlier one.
  auto u = db_.prepare("UPDATE reminders SET status = ? WHERE fragment_id = ? AND user_id = ?");
  u.binds(status, fragment_id, user_id).run();
  return u.changes() != 0;
}

void FragmentStore::add_answered_reminder(const std::string& fragment_id, const std::string& user_id,
                                          const std::optional<std::string>& what, const std::string& status) {
  // Unlike add_open_reminder this has no conflict rule, so it fails if the line already has a
  // reminder. It fits after answer_reminder has returned false.
  db_.prepare("INSERT INTO reminders(fragment_id, user_id, at, what, confidence, status) VALUES (?, ?, NULL, ?, 'low', ?)")
      .binds(fragment_id, user_id, what, status)
      .run();
}

}  // namespace mirelle
