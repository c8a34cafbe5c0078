/*
 * Carries out the reads and writes behind the account rules, each as one prepared SQL statement on
 * the shared database handle. No decision is kept in memory: limits, cut-offs and the current time
 * come in as arguments, and results go back as plain values. Streaks and throttles are read,
 * changed by the caller and written back whole, so such a pair must not interleave with another. A
 * code goes in through add_code, is offered by live_codes while unused and unexpired, and ends
 * through use_code, count_wrong_try or retire_live_codes, which all set the same `used` flag.
 */
#include "auth/account_store.h"

namespace mirelle::auth {

// No stored row gives an empty result, which is distinct from a streak whose count is zero.
std::optional<Streak> AccountStore::streak(const std::string& scope) {
  auto q = db_.prepare("SELECT count, locked_until_ms FROM attempt_failures WHERE scope = ?");
  q.bind(scope);
  if (!q.step()) return std::nullopt;
  return Streak{q.integer(0), q.integer(1)};
}

// Inserts the streak or overwrites the one stored for the scope. The count is replaced, not added:
// with 3 stored and 4 passed in, the row holds 4, so the caller does the counting.
void AccountStore::save_streak(const std::string& scope, const Streak& s, Millis now) {
  db_.prepare(
         "INSERT INTO attempt_failures(scope, count, locked_until_ms, last_ms) VALUES (?, ?, ?, ?) "
         "ON CONFLICT(scope) DO UPDATE SET count = excluded.count, locked_until_ms = excluded.locked_until_ms, "
         "last_ms = excluded.last_ms")
      .binds(scope, s.count, s.locked_until, now)
      .run();
}

void AccountStore::clear_streak(const std::string& scope) {
  db_.prepare("DELETE FROM attempt_failures WHERE scope = ?").binds(scope).run();
}

Throttle AccountStore::throttle(const std::string& scope) {
  auto q = db_.prepare("SELECT count, window_start_ms, blocked_until_ms, strikes, last_block_ms FROM throttles WHERE scope = ?");
  q.bind(scope);
  // Without a row the caller gets a default Throttle and need not treat a first attempt as a
  // special case.
  if (!q.step()) return {};
  // Values are placed by position, so the SELECT list and this initializer must change together.
  return Throttle{q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4)};
}

// Writes all five values over the stored ones. A Throttle not taken from throttle() first would
// wipe the scope's strikes and last block.
void AccountStore::save_throttle(const std::string& scope, const Throttle& t) {
  db_.prepare(
         "INSERT INTO throttles(scope, count, window_start_ms, blocked_until_ms, strikes, last_block_ms) "
         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(scope) DO UPDATE SET count = excluded.count, "
         "window_start_ms = excluded.window_start_ms, blocked_until_ms = excluded.blocked_until_ms, "
         "strikes = excluded.strikes, last_block_ms = excluded.last_block_ms")
      .binds(scope, t.count, t.window_start, t.blocked_until, t.strikes, t.last_block)
      .run();
}

// Looks the value up exactly as given; any normalizing has to be done before the call, and in the
// same way as when it was stored.
std::optional<std::string> AccountStore::owner_of(const std::string& kind, const std::string& value) {
  auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
  q.binds(kind, value);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

bool AccountStore::owns(const std::string& user_id, const std::string& kind, const std::string& value) {
  auto q = db_.prepare("SELECT 1 FROM idents WHERE kind = ? AND value = ? AND user_id = ?");
  q.binds(kind, value, user_id);
  // The row's existence is the whole answer, so no column is read.
  return q.step();
}

bool AccountStore::has_kind(const std::string& user_id, const std::string& kind) {
  auto q = db_.prepare("SELECT 1 FROM idents WHERE kind = ? AND user_id = ?");
  q.binds(kind, user_id);
  return q.step();
}

// Returns a single value and sets no order among several of the same kind; idents_of is the call
// for the full list.
std::optional<std::string> AccountStore::ident_value(const std::string& user_id, const std::string& kind) {
  auto q = db_.prepare("SELECT value FROM idents WHERE user_id = ? AND kind = ?");
  q.binds(user_id, kind);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

std::vector<Ident> AccountStore::idents_of(const std::string& user_id) {
  auto q = db_.prepare("SELECT kind, value FROM idents WHERE user_id = ? ORDER BY kind DESC, created_at");
  q.bind(user_id);
  std::vector<Ident> out;
  while (q.step()) out.push_back({q.text(0), q.text(1)});
  return out;
}

std::pair<int64_t, int64_t> AccountStore::ident_counts(const std::string& user_id, const std::string& kind) {
  // The kind's placeholder comes first in the text, so it is bound before the user id. With two
  // e-mails and one phone, asking for the e-mail kind gives {3, 2}.
  auto q = db_.prepare("SELECT count(*), sum(CASE WHEN kind = ? THEN 1 ELSE 0 END) FROM idents WHERE user_id = ?");
  q.binds(kind, user_id);
  // An aggregate without GROUP BY yields one row even when nothing matches, so the result of step
  // needs no test.
  q.step();
  return {q.integer(0), q.integer(1)};
}

void AccountStore::add_ident(const std::string& kind, const std::string& value, const std::string& user_id,
                             const std::string& created_at) {
  db_.prepare("INSERT INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
      .binds(kind, value, user_id, created_at)
      .run();
}

// A row that breaks a uniqueness rule is dropped silently, also when another account holds the
// value. Nothing is returned, so a caller who must know the holder has to ask owner_of.
void AccountStore::add_ident_unless_held(const std::string& kind, const std::string& value, const std::string& user_id,
                                         const std::string& created_at) {
  db_.prepare("INSERT OR IGNORE INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
      .binds(kind, value, user_id, created_at)
      .run();
}

// Removes all identities of the kind; remove_ident_value removes just one.
void AccountStore::remove_ident(const std::string& user_id, const std::string& kind) {
  db_.prepare("DELETE FROM idents WHERE user_id = ? AND kind = ?").binds(user_id, kind).run();
}

void AccountStore::remove_ident_value(const std::string& user_id, const std::string& kind, const std::string& value) {
  // The user id is part of the condition, so a value that has since moved to another account stays
  // there.
  db_.prepare("DELETE FROM idents WHERE kind = ? AND value = ? AND user_id = ?").binds(kind, value, user_id).run();
}

// An empty `old_value` is stored as NULL and marks an identity that replaced nothing. Such a
// change appears in changes_since but never in newest_undoable_change, because NULL equals no
// value in SQL.
void AccountStore::add_identity_change(const std::string& user_id, const std::string& kind,
                                       const std::optional<std::string>& old_value, const std::string& new_value,
                                       Millis changed_ms) {
  db_.prepare("INSERT INTO identity_changes(user_id, kind, old_value, new_value, changed_ms) VALUES (?, ?, ?, ?, ?)")
      .binds(user_id, kind, old_value, new_value, changed_ms)
      .run();
}

std::optional<std::pair<std::string, Millis>> AccountStore::newest_undoable_change(const std::string& kind,
                                                                                   const std::string& old_value,
                                                                                   Millis after_ms) {
  // The join leaves out changes whose account no longer exists. The id settles the order of two
  // changes made in the same millisecond.
  auto q = db_.prepare(
      "SELECT c.user_id, c.changed_ms FROM identity_changes c JOIN users u ON u.id = c.user_id "
      "WHERE c.kind = ? AND c.old_value = ? AND c.undone_ms IS NULL AND c.changed_ms > ? "
      "ORDER BY c.changed_ms DESC, c.id DESC LIMIT 1");
  q.binds(kind, old_value, after_ms);
  if (!q.step()) return std::nullopt;
  return std::make_pair(q.text(0), q.integer(1));
}

// The bound is inclusive, so the time returned by newest_undoable_change, passed in here, brings
// back that change and the later ones. Newest first suits undoing: after a to b and then b to c,
// the list gives b to c, then a to b, and walking it ends at a.
std::vector<IdentityChange> AccountStore::changes_since(const std::string& user_id, Millis since_ms) {
  auto c = db_.prepare(
      "SELECT id, kind, old_value, new_value FROM identity_changes WHERE user_id = ? AND undone_ms IS NULL "
      "AND changed_ms >= ? ORDER BY changed_ms DESC, id DESC");
  c.binds(user_id, since_ms);
  std::vector<IdentityChange> out;
  while (c.step()) out.push_back({c.integer(0), c.text(1), c.opt_text(2), c.text(3)});
  return out;
}

// The row is kept and only stamped; the stamp takes it out of both queries above, so a change is
// not offered for undoing twice.
void AccountStore::mark_change_undone(int64_t id, Millis now) {
  db_.prepare("UPDATE identity_changes SET undone_ms = ? WHERE id = ?").binds(now, id).run();
}

// Limited to one purpose, so codes sent to the same target for another purpose stay usable.
void AccountStore::retire_live_codes(const std::string& kind, const std::string& target, const std::string& purpose) {
  db_.prepare("UPDATE codes SET used = 1 WHERE kind = ? AND target = ? AND purpose = ? AND used = 0")
      .binds(kind, target, purpose)
      .run();
}

void AccountStore::add_code(const std::string& kind, const std::string& target, const std::string& purpose,
                            const std::string& hash, Millis created_ms, Millis expires_ms) {
  // `used` and `wrong_tries` are left to the column defaults; live_codes finds the new code only
  // if `used` starts at 0.
  db_.prepare("INSERT INTO codes(kind, target, purpose, code_hash, created_ms, expires_ms) VALUES (?, ?, ?, ?, ?, ?)")
      .binds(kind, target, purpose, hash, created_ms, expires_ms)
      .run();
}

// Removes the row outright instead of marking it used, and picks it by its hash, so other codes of
// the target remain.
void AccountStore::delete_code(const std::string& kind, const std::string& target, const std::string& hash) {
  db_.prepare("DELETE FROM codes WHERE kind = ? AND target = ? AND code_hash = ?").binds(kind, target, hash).run();
}

// Returns hashes for the caller to compare, with the id that use_code needs. Expiry is strict: a
// code expiring at 1000 is live at 999 and no longer at 1000.
std::vector<LiveCode> AccountStore::live_codes(const std::string& kind, const std::string& target, const std::string& purpose,
                                               Millis now) {
  auto q = db_.prepare(
      "SELECT id, code_hash FROM codes WHERE kind = ? AND target = ? AND purpose = ? AND used = 0 AND expires_ms > ?");
  q.binds(kind, target, purpose, now);
  std::vector<LiveCode> out;
  while (q.step()) out.push_back({q.integer(0), q.text(1)});
  return out;
}

void AccountStore::count_wrong_try(const std::string& kind, const std::string& target, const std::string& purpose,
                                   int64_t max_wrong_tries) {
  // Both expressions see the row as it was before the update, so `wrong_tries + 1` is the new
  // count in each. With a maximum of 5, a code at 4 goes to 5 and is marked used by the same
  // statement.
  db_.prepare(
         "UPDATE codes SET wrong_tries = wrong_tries + 1, used = CASE WHEN wrong_tries + 1 >= ? THEN 1 ELSE used END "
         "WHERE kind = ? AND target = ? AND purpose = ? AND used = 0")
      .binds(max_wrong_tries, kind, target, purpose)
      .run();
}

bool AccountStore::use_code(int64_t id) {
  // The `used = 0` condition makes check and claim one step. If two requests present the same
  // code, the first changes one row and gets true, the second changes none and gets false. Expiry
  // is not tested again, so the id should come fresh from live_codes.
  auto use = db_.prepare("UPDATE codes SET used = 1 WHERE id = ? AND used = 0");
  use.binds(id).run();
  return use.changes() != 0;
}

// Stores the hash of the token, which is what session_by_token_hash searches by. `verified_ms` is
// not set here; mark_session_verified does that later.
void AccountStore::add_session(const NewSession& s) {
  db_.prepare(
         "INSERT INTO sessions(id, user_id, token_hash, device_id, device_name, created_at, last_seen_ms, login_method) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .binds(s.id, s.user_id, s.token_hash, s.device_id, s.device_name, s.created_at, s.last_seen_ms, s.login_method)
      .run();
}

std::optional<StoredSession> AccountStore::session_by_token_hash(const std::string& token_hash) {
  auto q = db_.prepare("SELECT id, user_id, last_seen_ms, verified_ms, login_method FROM sessions WHERE token_hash = ?");
  q.bind(token_hash);
  if (!q.step()) return std::nullopt;
  // A NULL time becomes an empty optional, so a session never verified is not mistaken for one
  // verified at time 0. Age is not checked: the caller has to judge `last_seen_ms`.
  return StoredSession{q.text(0), q.text(1), q.integer(2), q.is_null(3) ? std::nullopt : std::optional<Millis>(q.integer(3)),
                       q.opt_text(4)};
}

std::optional<Millis> AccountStore::session_verified_ms(const std::string& session_id) {
  auto q = db_.prepare("SELECT verified_ms FROM sessions WHERE id = ?");
  q.bind(session_id);
  // The order matters: the column may be read only once step has found a row.
  if (!q.step() || q.is_null(0)) return std::nullopt;
  return q.integer(0);
}

std::optional<SessionStart> AccountStore::session_start(const std::string& session_id) {
  auto q = db_.prepare("SELECT created_at, login_method FROM sessions WHERE id = ?");
  q.bind(session_id);
  if (!q.step()) return std::nullopt;
  return SessionStart{q.text(0), q.opt_text(1)};
}

std::vector<ListedSession> AccountStore::sessions_seen_since(const std::string& user_id, Millis since_ms) {
  // The bound is strict, so a session last seen exactly at `since_ms` is left out. The id keeps
  // the order stable between equal times.
  auto q = db_.prepare(
      "SELECT id, device_name, last_seen_ms FROM sessions WHERE user_id = ? AND last_seen_ms > ? ORDER BY last_seen_ms DESC, id");
  q.binds(user_id, since_ms);
  std::vector<ListedSession> out;
  while (q.step()) out.push_back({q.text(0), q.opt_text(1), q.integer(2)});
  return out;
}

void AccountStore::touch_session(const std::string& session_id, Millis now) {
  db_.prepare("UPDATE sessions SET last_seen_ms = ? WHERE id = ?").binds(now, session_id).run();
}

void AccountStore::mark_session_verified(const std::string& session_id, Millis now) {
  db_.prepare("UPDATE sessions SET verified_ms = ? WHERE id = ?").binds(now, session_id).run();
}

void AccountStore::delete_session(const std::string& session_id) {
  db_.prepare("DELETE FROM sessions WHERE id = ?").binds(session_id).run();
}

// Both ids must match, so a session of another account is left alone and reported just like an
// unknown one.
bool AccountStore::delete_session_of(const std::string& user_id, const std::string& session_id) {
  auto q = db_.prepare("DELETE FROM sessions WHERE id = ? AND user_id = ?");
  q.binds(session_id, user_id).run();
  return q.changes() != 0;
}

// If `keep_id` is not one of the account's sessions, nothing is spared and all of them go.
void AccountStore::delete_other_sessions(const std::string& user_id, const std::string& keep_id) {
  db_.prepare("DELETE FROM sessions WHERE user_id = ? AND id <> ?").binds(user_id, keep_id).run();
}

void AccountStore::delete_sessions_of(const std::string& user_id) {
  db_.prepare("DELETE FROM sessions WHERE user_id = ?").binds(user_id).run();
}

void AccountStore::add_user(const std::string& user_id, const std::string& created_at) {
  db_.prepare("INSERT INTO users(id, created_at) VALUES (?, ?)").binds(user_id, created_at).run();
}

std::optional<AccountSummary> AccountStore::account_summary(const std::string& user_id) {
  // Selects only whether a hash exists, so the hash itself never leaves the database here. The
  // subquery counts the fragments in the same statement, and gives 0 for an account without any.
  auto u = db_.prepare(
      "SELECT created_at, password_hash IS NOT NULL, (SELECT count(*) FROM fragments WHERE user_id = users.id) "
      "FROM users WHERE id = ?");
  u.bind(user_id);
  if (!u.step()) return std::nullopt;
  return AccountSummary{u.text(0), u.integer(1) != 0, u.integer(2)};
}

// An empty result means no account has the address; a result with an empty hash means the account
// exists but has no password.
std::optional<PasswordOwner> AccountStore::password_owner_by_email(const std::string& email_key) {
  auto q = db_.prepare(
      "SELECT u.id, u.password_hash FROM idents i JOIN users u ON u.id = i.user_id WHERE i.kind = 'email' AND i.value = ?");
  q.bind(email_key);
  if (!q.step()) return std::nullopt;
  return PasswordOwner{q.text(0), q.opt_text(1)};
}

std::optional<std::optional<std::string>> AccountStore::password_hash(const std::string& user_id) {
  auto q = db_.prepare("SELECT password_hash FROM users WHERE id = ?");
  q.bind(user_id);
  if (!q.step()) return std::nullopt;
  // The inner optional is wrapped as it is, so a NULL hash gives a filled outer optional holding
  // an empty one. Callers must test the outer level first to tell "no account" from "no password".
  return q.opt_text(0);
}

// Hash and time are written together because drop_password_set_since goes by the time alone.
void AccountStore::set_password_hash(const std::string& user_id, const std::string& hash, Millis changed_ms) {
  db_.prepare("UPDATE users SET password_hash = ?, password_changed_ms = ? WHERE id = ?").binds(hash, changed_ms, user_id).run();
}

// Clears a password set at or after the given time and leaves an older one: with 5000, one set at
// 5000 goes and one set at 4999 stays. A NULL time never matches, so a password without a recorded
// time is kept.
void AccountStore::drop_password_set_since(const std::string& user_id, Millis since_ms) {
  db_.prepare("UPDATE users SET password_hash = NULL, password_changed_ms = NULL WHERE id = ? AND password_changed_ms >= ?")
      .binds(user_id, since_ms)
      .run();
}

void AccountStore::cancel_deletion(const std::string& user_id) {
  db_.prepare("UPDATE users SET delete_requested_ms = NULL WHERE id = ?").binds(user_id).run();
}

// Only stamps the account; the row stays until purge_deleted, and cancel_deletion can clear the
// stamp before then. A repeated request overwrites the time, which starts the wait again.
void AccountStore::request_deletion(const std::string& user_id, Millis now) {
  db_.prepare("UPDATE users SET delete_requested_ms = ? WHERE id = ?").binds(now, user_id).run();
}

// Takes a cut-off time, not a waiting period. With a cut-off of 1000, a request made at 1000 is
// purged and one made at 1001 is kept.
int AccountStore::purge_deleted(Millis requested_before) {
  auto q = db_.prepare("DELETE FROM users WHERE delete_requested_ms IS NOT NULL AND delete_requested_ms <= ?");
  q.bind(requested_before).run();
  return q.changes();
}

}  // namespace mirelle::auth
