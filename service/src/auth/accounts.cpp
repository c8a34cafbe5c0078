/*
 * Keeps accounts, their phone and e-mail identities, one-time codes, passwords and sessions in the
 * database. A code is stored as a hash by send_code and spent by check_code, which code login,
 * identity proof and binding share; both kinds of login end in start_session, whose token
 * authenticate later resolves. Wrong tries are counted per scope string, and a scope that reaches
 * the limit is locked for a while. Sensitive changes call require_fresh_proof, which depends on
 * the time verify_identity wrote to the session row. Slow work, such as hashing a password or
 * delivering a code, is kept outside transactions.
 */
#include "auth/accounts.h"

#include "api/errors.h"
#include "auth/credentials.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle::auth {

using store::Tx;
using Json = nlohmann::json;

namespace {
// One text for wrong, expired and already spent codes, so the answer does not tell them apart.
constexpr const char* kWrongCode = "验证码不对或已过期";
// The 15 minutes are fixed text, while the lock lasts rules_.lockout; change the two together.
constexpr const char* kTooManyTries = "错误次数太多，请 15 分钟后再试";
constexpr const char* kTooManySends = "验证码发送太频繁，请稍后再试";
// Also used for an unknown address and for an account without a password, so the reply does not
// reveal which addresses are registered.
constexpr const char* kWrongPassword = "邮箱或密码不对";

// Anything but phone reads as e-mail, so callers check the kind first.
std::string word_for(const std::string& kind) { return kind == "phone" ? "手机号" : "邮箱"; }

// The returned key is what gets stored, hashed and compared; the value is what the sink is given
// for delivery.
Target need_target(const std::string& kind, const std::string& raw) {
  if (kind != "phone" && kind != "email") throw ApiError(400, "不支持的登录方式");
  auto t = normalise_target(kind, raw);
  if (!t) throw ApiError(400, word_for(kind) + "格式不对");
  return *t;
}

// Purpose and kind are part of the scope, so wrong tries at a login code do not lock a bind code
// for the same target.
std::string code_scope(const std::string& purpose, const std::string& kind, const std::string& key) {
  return "code:" + purpose + ":" + kind + ":" + key;
}
// The hash covers purpose, kind and key as well as the code, so the same six digits issued for
// another use do not match. send_code and check_code must build it identically.
std::string code_hash(const std::string& purpose, const std::string& kind, const std::string& key, const std::string& code) {
  return sha256_hex(purpose + "\n" + kind + "\n" + key + "\n" + code);
}
std::string clean_device(const std::string& s) { return first_chars(trim(s), 64); }
}  // namespace

Accounts::Accounts(store::Db& db, const Clock& clock, CodeSink sink, AuthRules rules)
    : db_(db), clock_(clock), sink_(std::move(sink)), rules_(rules) {}

// Throws while a lock is running. The wait is in seconds and at least 1: 500 ms left gives 1, and
// 1500 ms gives 2.
void Accounts::check_not_locked(const std::string& scope) {
  auto q = db_.prepare("SELECT locked_until_ms FROM attempt_failures WHERE scope = ?");
  q.bind(scope);
  if (q.step() && q.integer(0) > clock_.now()) throw ApiError::too_many(kTooManyTries, (q.integer(0) - clock_.now()) / 1000 + 1);
}

// Adds one failure to the scope and locks it at the limit. With a limit of five, four failures
// store counts 1 to 4; the fifth sets the lock and puts the count back to 0. The first failure
// after the lock has run out starts again at 1. In the statement ?2 is now and ?3 the lockout
// length, numbered by the order of binds.
void Accounts::note_failure(const std::string& scope) {
  Millis now = clock_.now();
  // A lock that has run out starts a fresh count; so does an old streak.
  db_.prepare(
         "INSERT INTO attempt_failures(scope, count, locked_until_ms, last_ms) VALUES (?, 1, 0, ?) "
         "ON CONFLICT(scope) DO UPDATE SET "
         "count = CASE WHEN (attempt_failures.locked_until_ms > 0 AND attempt_failures.locked_until_ms <= ?2) "
         "OR attempt_failures.last_ms < ?2 - ?3 THEN 1 ELSE attempt_failures.count + 1 END, "
         "locked_until_ms = CASE WHEN attempt_failures.locked_until_ms <= ?2 THEN 0 ELSE attempt_failures.locked_until_ms END, "
         "last_ms = ?2")
      .binds(scope, now, rules_.lockout)
      .run();
  // The new count is decided inside the SQL, so it has to be read back before comparing it with
  // the limit.
  auto q = db_.prepare("SELECT count FROM attempt_failures WHERE scope = ?");
  q.bind(scope);
  if (q.step() && q.integer(0) >= rules_.max_wrong_tries) {
    db_.prepare("UPDATE attempt_failures SET locked_until_ms = ?, count = 0 WHERE scope = ?")
        .binds(now + rules_.lockout, scope)
        .run();
  }
}

void Accounts::clear_failures(const std::string& scope) {
  db_.prepare("DELETE FROM attempt_failures WHERE scope = ?").binds(scope).run();
}

// Stores a code's hash and then delivers the code itself. The row is committed first, so the code
// already works when it arrives.
void Accounts::send_code(const std::string& kind, const std::string& raw_target, const std::string& purpose,
                         const std::optional<Session>& caller) {
  if (purpose != "login" && purpose != "verify" && purpose != "bind") throw ApiError(400, "验证码用途不对");
  Target t = need_target(kind, raw_target);
  std::string code = six_digit_code();
  std::string hash = code_hash(purpose, kind, t.key, code);
  {
    Tx tx(db_);
    tx.serialize_on("send:" + kind + ":" + t.key);  // the send limit holds across service instances
    if (purpose != "login") {
      if (!caller) throw ApiError(401, msg::kNoAuth);
      auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
      q.binds(kind, t.key);
      // True only if the target belongs to the caller. For bind, a target held by another account
      // is not refused here; bind reports that once the code has proven control of the target.
      bool own = q.step() && q.text(0) == caller->user_id;
      if (purpose == "verify" && !own) throw ApiError(400, "只能验证账号已绑定的" + word_for(kind));
      if (purpose == "bind" && own) throw ApiError(400, "这个" + word_for(kind) + "已经绑定在你的账号上");
    }
    // A locked target gets no new codes either, so asking for a fresh one does not get around the
    // lock.
    check_not_locked(code_scope(purpose, kind, t.key));
    Millis now = clock_.now();
    // Counts codes of every purpose, spent ones included, so switching purpose does not widen the
    // limit. An aggregate returns a row even when nothing matches, so the step needs no check.
    auto recent = db_.prepare("SELECT count(*), min(created_ms) FROM codes WHERE kind = ? AND target = ? AND created_ms > ?");
    recent.binds(kind, t.key, now - rules_.send_window);
    recent.step();
    if (recent.integer(0) >= rules_.sends_per_window)
      throw ApiError::too_many(kTooManySends, (recent.integer(1) + rules_.send_window - now) / 1000 + 1);
    db_.prepare("INSERT INTO codes(kind, target, purpose, code_hash, created_ms, expires_ms) VALUES (?, ?, ?, ?, ?, ?)")
        .binds(kind, t.key, purpose, hash, now, now + rules_.code_ttl)
        .run();
    tx.commit();
  }
  // Delivery may take seconds on the network, so it runs outside the transaction.
  try {
    sink_(IssuedCode{kind, purpose, t.value, code, rules_.code_ttl});
  } catch (...) {
    // An undelivered code is removed so that it neither works nor counts towards the send limit;
    // the sink's own exception then goes on to the caller.
    db_.prepare("DELETE FROM codes WHERE kind = ? AND target = ? AND code_hash = ?").binds(kind, t.key, hash).run();
    throw;
  }
}

// A wrong guess must be counted even though the request fails, so the transaction is committed
// before the refusal is thrown.
void Accounts::check_code(Tx& tx, const std::string& purpose, const std::string& kind, const std::string& key,
                          const std::string& code) {
  std::string scope = code_scope(purpose, kind, key);
  tx.serialize_on(scope);  // guesses at this target take turns, on every service instance
  check_not_locked(scope);
  // Spaces around the typed code are forgiven; the digits must match exactly.
  std::string hash = code_hash(purpose, kind, key, trim(code));
  auto q = db_.prepare(
      "SELECT id, code_hash FROM codes WHERE kind = ? AND target = ? AND purpose = ? AND used = 0 AND expires_ms > ?");
  q.binds(kind, key, purpose, clock_.now());
  // Several unexpired codes may exist after repeated sends, and any of them is accepted, so the
  // loop goes through all rows.
  std::optional<int64_t> match;
  while (q.step())
    if (same_secret(q.text(1), hash)) match = q.integer(0);
  if (!match) {
    note_failure(scope);
    auto locked = db_.prepare("SELECT 1 FROM attempt_failures WHERE scope = ? AND locked_until_ms > ?");
    locked.binds(scope, clock_.now());
    if (locked.step())  // the codes out there die with the fifth wrong try
      db_.prepare("UPDATE codes SET used = 1 WHERE kind = ? AND target = ? AND purpose = ? AND used = 0")
          .binds(kind, key, purpose)
          .run();
    tx.commit();
    check_not_locked(scope);  // the fifth wrong try answers with the lock itself
    throw ApiError(400, kWrongCode);
  }
  // The used = 0 condition makes spending a code a one-time step: if the row has changed since the
  // read, no row is updated and the request is refused.
  auto use = db_.prepare("UPDATE codes SET used = 1 WHERE id = ? AND used = 0");
  use.binds(*match).run();
  if (use.changes() == 0) throw ApiError(400, kWrongCode);  // spent meanwhile by a request elsewhere
  // On success nothing is committed here. The caller must commit, so that the spent code and the
  // login, proof or binding it pays for take effect together.
  clear_failures(scope);
}

// Returns the plain token once; the row holds only its SHA-256, which authenticate recomputes to
// find the session. It opens no transaction, so callers keep theirs open around it. An empty
// device name is stored as NULL.
std::string Accounts::start_session(const std::string& user_id, const std::string& device_id,
                                    const std::string& device_name) {
  std::string token = random_token();
  std::string name = clean_device(device_name);
  db_.prepare(
         "INSERT INTO sessions(id, user_id, token_hash, device_id, device_name, created_at, last_seen_ms) "
         "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .binds(new_id("s-"), user_id, sha256_hex(token), clean_device(device_id),
             name.empty() ? std::optional<std::string>() : std::optional(name), iso_from_millis(clock_.now()),
             clock_.now())
      .run();
  return token;
}

// A login inside the grace period takes the deletion back: the account is as it was.
void Accounts::cancel_deletion_if_in_grace(const std::string& user_id) {
  // The grace period is not tested here. Both logins run purge_deleted_accounts beforehand, which
  // removes accounts past it, so that order must stay.
  db_.prepare("UPDATE users SET delete_requested_ms = NULL WHERE id = ?").binds(user_id).run();
}

// Signs in by code and creates the account if the target is unknown. Spending the code, the new
// user, its identity and the session share one transaction.
LoginResult Accounts::login_with_code(const std::string& kind, const std::string& raw_target, const std::string& code,
                                      const std::string& device_id, const std::string& device_name) {
  Target t = need_target(kind, raw_target);
  purge_deleted_accounts();
  Tx tx(db_);
  check_code(tx, "login", kind, t.key, code);
  LoginResult out;
  auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
  q.binds(kind, t.key);
  std::string user_id;
  if (q.step()) {
    user_id = q.text(0);
    cancel_deletion_if_in_grace(user_id);
  } else {
    // Reached only after the code was accepted, so an account is never created for an unproven
    // target.
    user_id = new_id("u-");
    std::string now = iso_from_millis(clock_.now());
    db_.prepare("INSERT INTO users(id, created_at) VALUES (?, ?)").binds(user_id, now).run();
    db_.prepare("INSERT INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
        .binds(kind, t.key, user_id, now)
        .run();
    out.is_new = true;
  }
  out.token = start_session(user_id, device_id, device_name);
  tx.commit();
  return out;
}

LoginResult Accounts::login_with_password(const std::string& email, const std::string& password,
                                          const std::string& device_id, const std::string& device_name) {
  auto t = normalise_target("email", email);
  if (!t) throw ApiError(400, "邮箱格式不对");
  // Keyed by the normalised address whether or not an account exists, so unknown addresses lock in
  // the same way.
  std::string scope = "password:" + t->key;
  std::optional<std::string> user_id, hash;
  purge_deleted_accounts();
  {
    // The attempt counts as a failure before the slow hash, so guesses sent at once cannot all pass
    // the lock check before any of them is counted; a right password takes the count back below.
    Tx tx(db_);
    tx.serialize_on(scope);
    check_not_locked(scope);
    note_failure(scope);
    auto q = db_.prepare(
        "SELECT u.id, u.password_hash FROM idents i JOIN users u ON u.id = i.user_id WHERE i.kind = 'email' AND i.value = ?");
    q.bind(t->key);
    if (q.step()) {
      user_id = q.text(0);
      hash = q.opt_text(1);
    }
    // Commits the counted attempt before hashing, so it stands even if the password turns out
    // wrong.
    tx.commit();
  }
  // Hashing runs outside the lock: it takes a while and must not stall other requests.
  bool ok = hash ? verify_password(*hash, password) : (burn_password_time(password), false);
  if (!ok) throw ApiError(401, kWrongPassword);
  Tx tx(db_);
  // This also lifts a lock set by this very attempt: with a limit of five, the fifth attempt locks
  // the scope before its password is verified.
  clear_failures(scope);
  // user_id is set here, because ok can be true only if a row supplied the hash.
  cancel_deletion_if_in_grace(*user_id);
  LoginResult out;
  out.token = start_session(*user_id, device_id, device_name);
  tx.commit();
  return out;
}

// Looks a token up by its hash and returns nullopt for an empty, unknown or idle one. The guard is
// held from the read through the delete or touch.
std::optional<Session> Accounts::authenticate(const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto guard = db_.lock();
  auto q = db_.prepare("SELECT id, user_id, last_seen_ms, verified_ms FROM sessions WHERE token_hash = ?");
  q.bind(sha256_hex(token));
  if (!q.step()) return std::nullopt;
  Session s{q.text(0), q.text(1), q.is_null(3) ? std::nullopt : std::optional<Millis>(q.integer(3))};
  Millis last = q.integer(2), now = clock_.now();
  // Idle sessions are removed when their token is next used, not by a timer.
  if (now - last > rules_.session_idle_limit) {
    db_.prepare("DELETE FROM sessions WHERE id = ?").binds(s.id).run();
    return std::nullopt;
  }
  // Touching on every request would cost a disk sync per read; a minute's precision is enough.
  if (now - last > 60 * 1000) db_.prepare("UPDATE sessions SET last_seen_ms = ? WHERE id = ?").binds(now, s.id).run();
  return s;
}

void Accounts::logout(const Session& s) { db_.prepare("DELETE FROM sessions WHERE id = ?").binds(s.id).run(); }

// Answers 401 if the user row is gone although a session was resolved. Sorting by kind in
// descending order lists phone before email.
Json Accounts::account(const Session& s) {
  auto guard = db_.lock();
  auto u = db_.prepare(
      "SELECT created_at, password_hash IS NOT NULL, (SELECT count(*) FROM fragments WHERE user_id = users.id) "
      "FROM users WHERE id = ?");
  u.bind(s.user_id);
  if (!u.step()) throw ApiError(401, msg::kNoAuth);
  Json idents = Json::array();
  auto q = db_.prepare("SELECT kind, value FROM idents WHERE user_id = ? ORDER BY kind DESC, created_at");
  q.bind(s.user_id);
  while (q.step()) idents.push_back({{"kind", q.text(0)}, {"value", q.text(1)}, {"masked", mask(q.text(0), q.text(1))}});
  return {{"userId", s.user_id},
          {"createdAt", u.text(0)},
          {"fragmentCount", u.integer(2)},
          {"hasPassword", u.integer(1) != 0},
          {"idents", idents}};
}

// Reads the proof time from the database rather than from s, which is a snapshot taken at
// authentication. No row, no proof or one older than the window gives 403; an age exactly equal to
// the window still passes.
void Accounts::require_fresh_proof(const Session& s) {
  auto q = db_.prepare("SELECT verified_ms FROM sessions WHERE id = ?");
  q.bind(s.id);
  if (!q.step() || q.is_null(0) || clock_.now() - q.integer(0) > rules_.proof_window)
    throw ApiError(403, msg::kNeedVerify, true);
}

// Measures from the creation of the session, not its last use. A missing row or an unreadable time
// counts as no.
bool Accounts::logged_in_within_proof_window(const Session& s) {
  auto q = db_.prepare("SELECT created_at FROM sessions WHERE id = ?");
  q.bind(s.id);
  if (!q.step()) return false;
  auto created = millis_from_iso(q.text(0));
  return created && clock_.now() - *created <= rules_.proof_window;
}

// Ownership is checked before the code, so a foreign target costs no try. The proof is written to
// this session only; other devices of the account gain nothing.
void Accounts::verify_identity(const Session& s, const std::string& kind, const std::string& target,
                               const std::string& code) {
  Target t = need_target(kind, target);
  Tx tx(db_);
  auto q = db_.prepare("SELECT 1 FROM idents WHERE kind = ? AND value = ? AND user_id = ?");
  q.binds(kind, t.key, s.user_id);
  if (!q.step()) throw ApiError(400, "只能验证账号已绑定的" + word_for(kind));
  check_code(tx, "verify", kind, t.key, code);
  db_.prepare("UPDATE sessions SET verified_ms = ? WHERE id = ?").binds(clock_.now(), s.id).run();
  tx.commit();
}

void Accounts::bind(const Session& s, const std::string& kind, const std::string& target, const std::string& code) {
  Target t = need_target(kind, target);
  Tx tx(db_);
  // The login that just happened is proof enough to add an identity, which needs its own code anyway;
  // without this the bind offered right after an e-mail login could never succeed.
  if (!logged_in_within_proof_window(s)) require_fresh_proof(s);
  check_code(tx, "bind", kind, t.key, code);
  auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
  q.binds(kind, t.key);
  // Three outcomes: another account holds the target and the answer is 409; the caller already
  // holds it and nothing but the spent code changes; or nobody does and it is stored.
  if (q.step()) {
    if (q.text(0) != s.user_id) {
      tx.commit();  // the used code stays used
      throw ApiError(409, "这个" + word_for(kind) + "已绑定其他账号");
    }
  } else {
    // One identity per kind: binding a new one replaces the old one.
    db_.prepare("DELETE FROM idents WHERE user_id = ? AND kind = ?").binds(s.user_id, kind).run();
    db_.prepare("INSERT INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
        .binds(kind, t.key, s.user_id, iso_from_millis(clock_.now()))
        .run();
  }
  tx.commit();
}

void Accounts::unbind(const Session& s, const std::string& kind) {
  if (kind != "phone" && kind != "email") throw ApiError(404, "不支持的登录方式");
  Tx tx(db_);
  require_fresh_proof(s);
  // The first number is all identities, the second those of this kind. Phone plus e-mail gives 2
  // and 1, so removal goes ahead; a lone e-mail gives 1 and 1 and is refused. Because bind keeps
  // one per kind, a total above 1 means another kind remains.
  auto q = db_.prepare("SELECT count(*), sum(CASE WHEN kind = ? THEN 1 ELSE 0 END) FROM idents WHERE user_id = ?");
  q.binds(kind, s.user_id);
  q.step();
  if (q.integer(1) == 0) throw ApiError(404, "还没绑定" + word_for(kind));
  if (q.integer(0) <= 1) throw ApiError(400, "至少留一种登录方式");
  db_.prepare("DELETE FROM idents WHERE user_id = ? AND kind = ?").binds(s.user_id, kind).run();
  tx.commit();
}

// Length is counted by char_count, with both bounds included.
void Accounts::set_password(const Session& s, const std::string& password) {
  size_t n = char_count(password);
  if (n < kMinPasswordChars) throw ApiError(400, "密码至少 8 位");
  if (n > kMaxPasswordChars) throw ApiError(400, "密码最多 128 位");
  {
    // The inner block releases the database lock before the slow hash, which would otherwise hold
    // up other requests.
    auto guard = db_.lock();
    require_fresh_proof(s);
  }
  std::string hash = hash_password(password);
  Tx tx(db_);
  db_.prepare("UPDATE users SET password_hash = ? WHERE id = ?").binds(hash, s.user_id).run();
  tx.commit();
}

// Idle rows may still be in the table, since authenticate deletes them only on use, so the query
// filters them out. The id breaks ties to keep the order stable.
Json Accounts::sessions(const Session& s) {
  auto guard = db_.lock();
  Json out = Json::array();
  auto q = db_.prepare(
      "SELECT id, device_name, last_seen_ms FROM sessions WHERE user_id = ? AND last_seen_ms > ? ORDER BY last_seen_ms DESC, id");
  q.binds(s.user_id, clock_.now() - rules_.session_idle_limit);
  while (q.step()) {
    Json row = {{"id", q.text(0)}, {"current", q.text(0) == s.id}, {"lastSeenAt", iso_from_millis(q.integer(2))}};
    row["deviceName"] = q.is_null(1) ? Json() : Json(q.text(1));
    out.push_back(row);
  }
  return out;
}

void Accounts::end_session(const Session& s, const std::string& session_id) {
  Tx tx(db_);
  require_fresh_proof(s);
  // Matching the user as well keeps one account from ending another's session; such an id looks
  // the same as one that does not exist.
  auto q = db_.prepare("DELETE FROM sessions WHERE id = ? AND user_id = ?");
  q.binds(session_id, s.user_id).run();
  if (q.changes() == 0) throw ApiError(404, "找不到这台设备");
  tx.commit();
}

// Keeps the session that made the request and ends the rest.
void Accounts::end_other_sessions(const Session& s) {
  Tx tx(db_);
  require_fresh_proof(s);
  db_.prepare("DELETE FROM sessions WHERE user_id = ? AND id <> ?").binds(s.user_id, s.id).run();
  tx.commit();
}

// Only marks the account and signs it out everywhere. The row stays until purge_deleted_accounts
// runs after the grace period, and a login before then clears the mark.
void Accounts::request_deletion(const Session& s) {
  Tx tx(db_);
  require_fresh_proof(s);
  db_.prepare("UPDATE users SET delete_requested_ms = ? WHERE id = ?").binds(clock_.now(), s.user_id).run();
  db_.prepare("DELETE FROM sessions WHERE user_id = ?").binds(s.user_id).run();
  tx.commit();
}

// Removes accounts whose request is at least deletion_grace old and returns how many. It commits
// its own transaction, which is why the logins call it before opening theirs.
int Accounts::purge_deleted_accounts() {
  Tx tx(db_);
  auto q = db_.prepare("DELETE FROM users WHERE delete_requested_ms IS NOT NULL AND delete_requested_ms <= ?");
  q.bind(clock_.now() - rules_.deletion_grace).run();
  int n = q.changes();
  tx.commit();
  return n;
}

}  // namespace mirelle::auth
