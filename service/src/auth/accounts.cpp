#include "auth/accounts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "api/errors.h"
#include "auth/credentials.h"
#include "auth/passwords.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle::auth {

using store::Tx;
using Json = nlohmann::json;

namespace {
constexpr const char* kWrongCode = "验证码不对或已过期";
constexpr const char* kTooManySends = "验证码发送太频繁，请稍后再试";
constexpr const char* kWrongPassword = "邮箱或密码不对";
constexpr const char* kTooManyGuesses = "尝试太频繁，请稍后再试";
constexpr const char* kBindNeedsProof = "为了账号安全，用密码登录后要先验证身份才能绑定，请到「账号与安全」里绑定";

std::string word_for(const std::string& kind) { return kind == "phone" ? "手机号" : "邮箱"; }

Target need_target(const std::string& kind, const std::string& raw) {
  if (kind != "phone" && kind != "email") throw ApiError(400, "不支持的登录方式");
  auto t = normalise_target(kind, raw);
  if (!t) throw ApiError(400, word_for(kind) + "格式不对");
  return *t;
}

// One streak per target across purposes, so login, verify and bind guesses all count together.
std::string code_streak_scope(const std::string& kind, const std::string& key) { return "streak:code:" + kind + ":" + key; }
std::string password_streak_scope(const std::string& email_key) { return "streak:password:" + email_key; }
std::string code_hash(const std::string& purpose, const std::string& kind, const std::string& key, const std::string& code) {
  return sha256_hex(purpose + "\n" + kind + "\n" + key + "\n" + code);
}
std::string clean_device(const std::string& s) { return first_chars(trim(s), 64); }

long seconds_until(Millis ms) { return static_cast<long>(std::max<Millis>((ms + 999) / 1000, 1)); }

// "15 分钟" or, from two hours on, "3 小时".
std::string wait_words(Millis ms) {
  Millis minutes = (ms + 59'999) / 60'000;
  if (minutes < 120) return std::to_string(std::max<Millis>(minutes, 1)) + " 分钟";
  return std::to_string((minutes + 59) / 60) + " 小时";
}
}  // namespace

Accounts::Accounts(store::Db& db, const Clock& clock, CodeSink sink, AuthRules rules)
    : db_(db), clock_(clock), sink_(std::move(sink)), rules_(rules) {
  target_sends_ = ThrottlePolicy{rules_.sends_per_window, rules_.send_window, rules_.send_window, rules_.target_max_wait,
                                 24LL * 3600 * 1000};
}

void Accounts::check_not_locked(const std::string& scope, const std::string& message_tail) {
  auto q = db_.prepare("SELECT locked_until_ms FROM attempt_failures WHERE scope = ?");
  q.bind(scope);
  if (q.step() && q.integer(0) > clock_.now()) {
    Millis left = q.integer(0) - clock_.now();
    throw ApiError::too_many("错误次数太多，请 " + wait_words(left) + "后再试" + message_tail, seconds_until(left));
  }
}

// Quiet time does not end a streak: only a success does (clear_failures).
void Accounts::note_failure(const std::string& scope, const StreakPolicy& policy) {
  Millis now = clock_.now();
  Streak s;
  auto q = db_.prepare("SELECT count, locked_until_ms FROM attempt_failures WHERE scope = ?");
  q.bind(scope);
  if (q.step()) s = Streak{q.integer(0), q.integer(1)};
  s = after_failure(s, now, policy);
  db_.prepare(
         "INSERT INTO attempt_failures(scope, count, locked_until_ms, last_ms) VALUES (?, ?, ?, ?) "
         "ON CONFLICT(scope) DO UPDATE SET count = excluded.count, locked_until_ms = excluded.locked_until_ms, "
         "last_ms = excluded.last_ms")
      .binds(scope, s.count, s.locked_until, now)
      .run();
}

void Accounts::clear_failures(const std::string& scope) {
  db_.prepare("DELETE FROM attempt_failures WHERE scope = ?").binds(scope).run();
}

// A sign-in of the owner ends the streaks at every identity of the account: a code target
// locked by guessing opens again after a password login, and the other way round.
void Accounts::clear_streaks_of(const std::string& user_id) {
  auto q = db_.prepare("SELECT kind, value FROM idents WHERE user_id = ?");
  q.bind(user_id);
  std::vector<std::string> scopes;
  while (q.step()) {
    scopes.push_back(code_streak_scope(q.text(0), q.text(1)));
    if (q.text(0) == "email") scopes.push_back(password_streak_scope(q.text(1)));
  }
  scopes.push_back("streak:current-password:" + user_id);
  for (const auto& s : scopes) clear_failures(s);
}

Throttle Accounts::load_throttle(const std::string& scope) {
  auto q = db_.prepare("SELECT count, window_start_ms, blocked_until_ms, strikes, last_block_ms FROM throttles WHERE scope = ?");
  q.bind(scope);
  if (!q.step()) return {};
  return Throttle{q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4)};
}

void Accounts::save_throttle(const std::string& scope, const Throttle& t) {
  db_.prepare(
         "INSERT INTO throttles(scope, count, window_start_ms, blocked_until_ms, strikes, last_block_ms) "
         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(scope) DO UPDATE SET count = excluded.count, "
         "window_start_ms = excluded.window_start_ms, blocked_until_ms = excluded.blocked_until_ms, "
         "strikes = excluded.strikes, last_block_ms = excluded.last_block_ms")
      .binds(scope, t.count, t.window_start, t.blocked_until, t.strikes, t.last_block)
      .run();
}

// Spends one event of a client's budget in a transaction of its own (it must hold even when
// the request fails later), taking turns with that client's other requests on every instance.
void Accounts::spend_client_budget(const std::string& scope, const ThrottlePolicy& policy, const std::string& message) {
  Tx tx(db_);
  tx.serialize_on(scope);
  auto v = throttle_event(load_throttle(scope), clock_.now(), policy);
  save_throttle(scope, v.next);
  tx.commit();
  if (!v.allowed) throw ApiError::too_many(message, seconds_until(v.retry_after));
}

void Accounts::gate_client_guesses(const std::string& client) {
  if (client.empty()) return;
  std::string scope = "guess-client:" + client;
  Tx tx(db_);
  tx.serialize_on(scope);
  auto v = throttle_gate(load_throttle(scope), clock_.now(), rules_.client_guesses);
  save_throttle(scope, v.next);
  tx.commit();
  if (!v.allowed) throw ApiError::too_many(kTooManyGuesses, seconds_until(v.retry_after));
}

void Accounts::count_client_guess(const std::string& client) {
  if (client.empty()) return;
  std::string scope = "guess-client:" + client;
  Tx tx(db_);
  tx.serialize_on(scope);
  save_throttle(scope, throttle_count(load_throttle(scope), clock_.now(), rules_.client_guesses));
  tx.commit();
}

void Accounts::send_code(const std::string& kind, const std::string& raw_target, const std::string& purpose,
                         const std::optional<Session>& caller, const std::string& client) {
  if (purpose != "login" && purpose != "verify" && purpose != "bind") throw ApiError(400, "验证码用途不对");
  Target t = need_target(kind, raw_target);
  if (purpose != "login" && !caller) throw ApiError(401, msg::kNoAuth);
  if (!client.empty()) spend_client_budget("send-client:" + client, rules_.client_sends, kTooManySends);
  std::string code = six_digit_code();
  std::string hash = code_hash(purpose, kind, t.key, code);
  std::string target_scope = "send-target:" + kind + ":" + t.key;
  {
    Tx tx(db_);
    tx.serialize_on("send:" + kind + ":" + t.key);  // the send limit holds across service instances
    if (purpose != "login") {
      auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
      q.binds(kind, t.key);
      bool own = q.step() && q.text(0) == caller->user_id;
      if (purpose == "verify" && !own) throw ApiError(400, "只能验证账号已绑定的" + word_for(kind));
      if (purpose == "bind" && own) throw ApiError(400, "这个" + word_for(kind) + "已经绑定在你的账号上");
    }
    check_not_locked(code_streak_scope(kind, t.key));
    Millis now = clock_.now();
    auto v = throttle_event(load_throttle(target_scope), now, target_sends_);
    save_throttle(target_scope, v.next);
    if (!v.allowed) {
      tx.commit();  // the wait it started holds
      throw ApiError::too_many(kTooManySends, seconds_until(v.retry_after));
    }
    // One live code per target and purpose: a new code ends the one before.
    db_.prepare("UPDATE codes SET used = 1 WHERE kind = ? AND target = ? AND purpose = ? AND used = 0")
        .binds(kind, t.key, purpose)
        .run();
    db_.prepare("INSERT INTO codes(kind, target, purpose, code_hash, created_ms, expires_ms) VALUES (?, ?, ?, ?, ?, ?)")
        .binds(kind, t.key, purpose, hash, now, now + rules_.code_ttl)
        .run();
    tx.commit();
  }
  // Delivery may take seconds on the network, so it runs outside the transaction.
  try {
    IssuedCode issued;
    issued.kind = kind;
    issued.purpose = purpose;
    issued.target = t.value;
    issued.code = code;
    issued.valid_for = rules_.code_ttl;
    sink_(issued);
  } catch (...) {
    Tx tx(db_);
    tx.serialize_on("send:" + kind + ":" + t.key);
    db_.prepare("DELETE FROM codes WHERE kind = ? AND target = ? AND code_hash = ?").binds(kind, t.key, hash).run();
    Throttle back = load_throttle(target_scope);  // a code that never left does not count
    if (back.count > 0) back.count -= 1;
    save_throttle(target_scope, back);
    tx.commit();
    throw;
  }
}

// A wrong guess must be counted even though the request fails, so the transaction is committed
// before the refusal. Guesses at one target take turns, on every service instance.
Accounts::Guess Accounts::check_code(Tx& tx, const std::string& purpose, const std::string& kind, const std::string& key,
                                     const std::string& code) {
  std::string streak = code_streak_scope(kind, key);
  tx.serialize_on("code-target:" + kind + ":" + key);
  check_not_locked(streak, kind == "email" ? "，或用邮箱和密码登录" : "");
  std::string hash = code_hash(purpose, kind, key, trim(code));
  Millis now = clock_.now();
  auto q = db_.prepare(
      "SELECT id, code_hash FROM codes WHERE kind = ? AND target = ? AND purpose = ? AND used = 0 AND expires_ms > ?");
  q.binds(kind, key, purpose, now);
  std::optional<int64_t> match;
  while (q.step())
    if (same_secret(q.text(1), hash)) match = q.integer(0);
  if (!match) {
    // Each live code survives a few wrong guesses only; the target's streak counts every one.
    db_.prepare(
           "UPDATE codes SET wrong_tries = wrong_tries + 1, used = CASE WHEN wrong_tries + 1 >= ? THEN 1 ELSE used END "
           "WHERE kind = ? AND target = ? AND purpose = ? AND used = 0")
        .binds(static_cast<int64_t>(rules_.max_wrong_tries), kind, key, purpose)
        .run();
    note_failure(streak, rules_.code_streak);
    tx.commit();
    return Guess::wrong;
  }
  auto use = db_.prepare("UPDATE codes SET used = 1 WHERE id = ? AND used = 0");
  use.binds(*match).run();
  if (use.changes() == 0) {  // spent meanwhile by a request elsewhere
    tx.commit();
    return Guess::wrong;
  }
  clear_failures(streak);
  return Guess::right;
}

// After check_code said wrong: the client's budget pays for it, and the answer is the lock when
// this guess started one.
void Accounts::refuse_wrong_code(const std::string& kind, const std::string& key, const std::string& client) {
  count_client_guess(client);
  {
    auto guard = db_.lock();
    check_not_locked(code_streak_scope(kind, key), kind == "email" ? "，或用邮箱和密码登录" : "");
  }
  throw ApiError(400, kWrongCode);
}

std::string Accounts::start_session(const std::string& user_id, const std::string& device_id,
                                    const std::string& device_name, const std::string& method) {
  std::string token = random_token();
  std::string name = clean_device(device_name);
  db_.prepare(
         "INSERT INTO sessions(id, user_id, token_hash, device_id, device_name, created_at, last_seen_ms, login_method) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .binds(new_id("s-"), user_id, sha256_hex(token), clean_device(device_id),
             name.empty() ? std::optional<std::string>() : std::optional(name), iso_from_millis(clock_.now()),
             clock_.now(), method)
      .run();
  return token;
}

// A login inside the grace period takes the deletion back: the account is as it was.
void Accounts::cancel_deletion_if_in_grace(const std::string& user_id) {
  db_.prepare("UPDATE users SET delete_requested_ms = NULL WHERE id = ?").binds(user_id).run();
}

// Signing in with an identity that was replaced on an account lately proves its owner is back:
// every identity change since then is taken back, a password set since then is removed, and every
// session of the account ends (the caller then opens the owner's). Returns the account.
std::optional<std::string> Accounts::undo_identity_changes_for(const std::string& kind, const std::string& key) {
  Millis now = clock_.now();
  auto q = db_.prepare(
      "SELECT c.user_id, c.changed_ms FROM identity_changes c JOIN users u ON u.id = c.user_id "
      "WHERE c.kind = ? AND c.old_value = ? AND c.undone_ms IS NULL AND c.changed_ms > ? "
      "ORDER BY c.changed_ms DESC, c.id DESC LIMIT 1");
  q.binds(kind, key, now - rules_.undo_window);
  if (!q.step()) return std::nullopt;
  std::string user_id = q.text(0);
  Millis since = q.integer(1);
  struct Change {
    int64_t id;
    std::string kind;
    std::optional<std::string> old_value;
    std::string new_value;
  };
  std::vector<Change> changes;
  auto c = db_.prepare(
      "SELECT id, kind, old_value, new_value FROM identity_changes WHERE user_id = ? AND undone_ms IS NULL "
      "AND changed_ms >= ? ORDER BY changed_ms DESC, id DESC");
  c.binds(user_id, since);
  while (c.step()) changes.push_back({c.integer(0), c.text(1), c.opt_text(2), c.text(3)});
  for (const auto& ch : changes) {
    db_.prepare("DELETE FROM idents WHERE kind = ? AND value = ? AND user_id = ?").binds(ch.kind, ch.new_value, user_id).run();
    if (ch.old_value) {
      // The replaced identity comes back unless someone else holds it meanwhile.
      auto held = db_.prepare("SELECT 1 FROM idents WHERE kind = ? AND user_id = ?");
      held.binds(ch.kind, user_id);
      if (!held.step())
        db_.prepare("INSERT OR IGNORE INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
            .binds(ch.kind, *ch.old_value, user_id, iso_from_millis(now))
            .run();
    }
    db_.prepare("UPDATE identity_changes SET undone_ms = ? WHERE id = ?").binds(now, ch.id).run();
  }
  db_.prepare("UPDATE users SET password_hash = NULL, password_changed_ms = NULL WHERE id = ? AND password_changed_ms >= ?")
      .binds(user_id, since)
      .run();
  db_.prepare("DELETE FROM sessions WHERE user_id = ?").binds(user_id).run();
  return user_id;
}

LoginResult Accounts::login_with_code(const std::string& kind, const std::string& raw_target, const std::string& code,
                                      const std::string& device_id, const std::string& device_name,
                                      const std::string& client) {
  Target t = need_target(kind, raw_target);
  purge_deleted_accounts();
  gate_client_guesses(client);
  Tx tx(db_);
  if (check_code(tx, "login", kind, t.key, code) == Guess::wrong) refuse_wrong_code(kind, t.key, client);
  LoginResult out;
  auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
  q.binds(kind, t.key);
  std::string user_id;
  if (q.step()) {
    user_id = q.text(0);
  } else if (auto back = undo_identity_changes_for(kind, t.key)) {
    user_id = *back;
    out.change_undone = true;
  } else {
    user_id = new_id("u-");
    std::string now = iso_from_millis(clock_.now());
    db_.prepare("INSERT INTO users(id, created_at) VALUES (?, ?)").binds(user_id, now).run();
    db_.prepare("INSERT INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
        .binds(kind, t.key, user_id, now)
        .run();
    out.is_new = true;
  }
  cancel_deletion_if_in_grace(user_id);
  clear_streaks_of(user_id);
  out.token = start_session(user_id, device_id, device_name, "code");
  tx.commit();
  return out;
}

LoginResult Accounts::login_with_password(const std::string& email, const std::string& password,
                                          const std::string& device_id, const std::string& device_name,
                                          const std::string& client) {
  auto t = normalise_target("email", email);
  if (!t) throw ApiError(400, "邮箱格式不对");
  std::string scope = password_streak_scope(t->key);
  std::optional<std::string> user_id, hash;
  purge_deleted_accounts();
  gate_client_guesses(client);
  {
    // The attempt counts as a failure before the slow hash, so guesses sent at once cannot all pass
    // the lock check before any of them is counted; a right password takes the count back below.
    Tx tx(db_);
    tx.serialize_on(scope);
    check_not_locked(scope);
    note_failure(scope, rules_.password_streak);
    auto q = db_.prepare(
        "SELECT u.id, u.password_hash FROM idents i JOIN users u ON u.id = i.user_id WHERE i.kind = 'email' AND i.value = ?");
    q.bind(t->key);
    if (q.step()) {
      user_id = q.text(0);
      hash = q.opt_text(1);
    }
    tx.commit();
  }
  // Hashing runs outside the lock: it takes a while and must not stall other requests.
  bool ok = hash ? verify_password(*hash, password) : (burn_password_time(password), false);
  if (!ok) {
    count_client_guess(client);
    throw ApiError(401, kWrongPassword);
  }
  Tx tx(db_);
  cancel_deletion_if_in_grace(*user_id);
  clear_streaks_of(*user_id);
  clear_failures(scope);
  LoginResult out;
  out.token = start_session(*user_id, device_id, device_name, "password");
  tx.commit();
  return out;
}

std::optional<Session> Accounts::authenticate(const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto guard = db_.lock();
  auto q = db_.prepare("SELECT id, user_id, last_seen_ms, verified_ms, login_method FROM sessions WHERE token_hash = ?");
  q.bind(sha256_hex(token));
  if (!q.step()) return std::nullopt;
  Session s{q.text(0), q.text(1), q.is_null(3) ? std::nullopt : std::optional<Millis>(q.integer(3)),
            q.opt_text(4).value_or("password")};
  Millis last = q.integer(2), now = clock_.now();
  if (now - last > rules_.session_idle_limit) {
    db_.prepare("DELETE FROM sessions WHERE id = ?").binds(s.id).run();
    return std::nullopt;
  }
  // Touching on every request would cost a disk sync per read; a minute's precision is enough.
  if (now - last > 60 * 1000) db_.prepare("UPDATE sessions SET last_seen_ms = ? WHERE id = ?").binds(now, s.id).run();
  return s;
}

void Accounts::logout(const Session& s) { db_.prepare("DELETE FROM sessions WHERE id = ?").binds(s.id).run(); }

bool Accounts::current_password_needed(const Session& s, bool has_password) const {
  return has_password && s.login_method != "code";
}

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
  bool has_password = u.integer(1) != 0;
  return {{"userId", s.user_id},
          {"createdAt", u.text(0)},
          {"fragmentCount", u.integer(2)},
          {"hasPassword", has_password},
          {"currentPasswordNeeded", current_password_needed(s, has_password)},
          {"idents", idents}};
}

void Accounts::require_fresh_proof(const Session& s) {
  auto q = db_.prepare("SELECT verified_ms FROM sessions WHERE id = ?");
  q.bind(s.id);
  if (!q.step() || q.is_null(0) || clock_.now() - q.integer(0) > rules_.proof_window)
    throw ApiError(403, msg::kNeedVerify, true);
}

// A code login proved one of the account's identities a moment ago; a password login did not.
bool Accounts::logged_in_by_code_within_proof_window(const Session& s) {
  auto q = db_.prepare("SELECT created_at, login_method FROM sessions WHERE id = ?");
  q.bind(s.id);
  if (!q.step() || q.opt_text(1).value_or("") != "code") return false;
  auto created = millis_from_iso(q.text(0));
  return created && clock_.now() - *created <= rules_.proof_window;
}

void Accounts::verify_identity(const Session& s, const std::string& kind, const std::string& target,
                               const std::string& code, const std::string& client) {
  Target t = need_target(kind, target);
  gate_client_guesses(client);
  Tx tx(db_);
  auto q = db_.prepare("SELECT 1 FROM idents WHERE kind = ? AND value = ? AND user_id = ?");
  q.binds(kind, t.key, s.user_id);
  if (!q.step()) throw ApiError(400, "只能验证账号已绑定的" + word_for(kind));
  if (check_code(tx, "verify", kind, t.key, code) == Guess::wrong) refuse_wrong_code(kind, t.key, client);
  db_.prepare("UPDATE sessions SET verified_ms = ? WHERE id = ?").binds(clock_.now(), s.id).run();
  tx.commit();
}

void Accounts::bind(const Session& s, const std::string& kind, const std::string& target, const std::string& code,
                    const std::string& client) {
  Target t = need_target(kind, target);
  std::optional<std::string> replaced;
  gate_client_guesses(client);
  {
    Tx tx(db_);
    // Adding or changing an identity needs proof through one the account already has: a fresh
    // verify, or the code login that just happened (so the bind offered right after an e-mail
    // code login works). A password alone is not enough.
    if (!logged_in_by_code_within_proof_window(s)) {
      try {
        require_fresh_proof(s);
      } catch (const ApiError&) {
        tx.commit();
        tell_of_blocked_bind(s, kind, t.key);
        // Said to a client that tried the bind without the proof, with the way on (the Account page
        // and the login's bind prompt both ask for the proof first, so their users never read it).
        if (s.login_method != "code") throw ApiError(403, kBindNeedsProof, true);
        throw;
      }
    }
    if (check_code(tx, "bind", kind, t.key, code) == Guess::wrong) refuse_wrong_code(kind, t.key, client);
    auto q = db_.prepare("SELECT user_id FROM idents WHERE kind = ? AND value = ?");
    q.binds(kind, t.key);
    if (q.step()) {
      if (q.text(0) != s.user_id) {
        tx.commit();  // the used code stays used
        throw ApiError(409, "这个" + word_for(kind) + "已绑定其他账号");
      }
      tx.commit();
      return;
    }
    // One identity per kind: binding a new one replaces the old one, which is remembered so its
    // owner can take the change back.
    auto old = db_.prepare("SELECT value FROM idents WHERE user_id = ? AND kind = ?");
    old.binds(s.user_id, kind);
    if (old.step()) replaced = old.text(0);
    db_.prepare("DELETE FROM idents WHERE user_id = ? AND kind = ?").binds(s.user_id, kind).run();
    db_.prepare("INSERT INTO idents(kind, value, user_id, created_at) VALUES (?, ?, ?, ?)")
        .binds(kind, t.key, s.user_id, iso_from_millis(clock_.now()))
        .run();
    db_.prepare("INSERT INTO identity_changes(user_id, kind, old_value, new_value, changed_ms) VALUES (?, ?, ?, ?, ?)")
        .binds(s.user_id, kind, replaced, t.key, clock_.now())
        .run();
    tx.commit();
  }
  std::string detail = mask(kind, t.key);
  if (replaced) tell(kind, *replaced, kind + "-changed", detail, rules_.undo_window);
  tell_all(s.user_id, replaced ? kind + "-changed" : kind + "-added", detail, kind);
}

void Accounts::unbind(const Session& s, const std::string& kind) {
  if (kind != "phone" && kind != "email") throw ApiError(404, "不支持的登录方式");
  std::string removed;
  {
    Tx tx(db_);
    require_fresh_proof(s);
    auto q = db_.prepare("SELECT count(*), sum(CASE WHEN kind = ? THEN 1 ELSE 0 END) FROM idents WHERE user_id = ?");
    q.binds(kind, s.user_id);
    q.step();
    if (q.integer(1) == 0) throw ApiError(404, "还没绑定" + word_for(kind));
    if (q.integer(0) <= 1) throw ApiError(400, "至少留一种登录方式");
    auto v = db_.prepare("SELECT value FROM idents WHERE user_id = ? AND kind = ?");
    v.binds(s.user_id, kind);
    if (v.step()) removed = v.text(0);
    db_.prepare("DELETE FROM idents WHERE user_id = ? AND kind = ?").binds(s.user_id, kind).run();
    tx.commit();
  }
  tell(kind, removed, kind + "-removed", mask(kind, removed));
}

void Accounts::set_password(const Session& s, const std::string& password, const std::optional<std::string>& current,
                            const std::string& client) {
  if (auto refusal = password_refusal(password)) throw ApiError(400, *refusal);
  std::optional<std::string> old_hash;
  {
    auto guard = db_.lock();
    auto q = db_.prepare("SELECT password_hash FROM users WHERE id = ?");
    q.bind(s.user_id);
    if (!q.step()) throw ApiError(401, msg::kNoAuth);
    old_hash = q.opt_text(0);
  }
  // The current password is checked before the proof is asked for, so a mistyped one is said at
  // once, in the form, and not after a detour through a code.
  if (current_password_needed(s, old_hash.has_value())) {
    if (!current || current->empty()) throw ApiError(400, "请输入当前密码");
    std::string scope = "streak:current-password:" + s.user_id;
    gate_client_guesses(client);
    {
      Tx tx(db_);
      tx.serialize_on(scope);
      check_not_locked(scope);
      note_failure(scope, rules_.password_streak);  // counted before the hash, as at login
      tx.commit();
    }
    if (!verify_password(*old_hash, *current)) {
      count_client_guess(client);
      throw ApiError(400, "当前密码不对");
    }
    clear_failures(scope);
  }
  {
    auto guard = db_.lock();
    require_fresh_proof(s);
  }
  std::string hash = hash_password(password);
  {
    Tx tx(db_);
    db_.prepare("UPDATE users SET password_hash = ?, password_changed_ms = ? WHERE id = ?")
        .binds(hash, clock_.now(), s.user_id)
        .run();
    tx.commit();
  }
  tell_all(s.user_id, old_hash ? "password-changed" : "password-set", "");
}

// Someone signed in with the password tried to add or change an identity without proof: the
// owner hears of it at the identities the account has, once a day per session at most, so
// repeated tries cannot flood the owner's mailbox.
void Accounts::tell_of_blocked_bind(const Session& s, const std::string& kind, const std::string& key) {
  if (s.login_method == "code") return;
  std::string scope = "notice-blocked:" + s.id;
  {
    Tx tx(db_);
    tx.serialize_on(scope);
    ThrottlePolicy once_a_day{1, 24LL * 3600 * 1000, 24LL * 3600 * 1000, 24LL * 3600 * 1000, 24LL * 3600 * 1000};
    auto v = throttle_event(load_throttle(scope), clock_.now(), once_a_day);
    save_throttle(scope, v.next);
    tx.commit();
    if (!v.allowed) return;
  }
  tell_all(s.user_id, kind + "-blocked", mask(kind, key));
}

// Word of a change goes out through the code channels. A notice that cannot be delivered must
// not undo the change the owner asked for, so a failure is only logged (with the target masked).
void Accounts::tell(const std::string& kind, const std::string& value, const std::string& change,
                    const std::string& detail, Millis undo_for) {
  if (value.empty()) return;
  IssuedCode notice;
  notice.kind = kind;
  notice.purpose = "notice";
  notice.target = value;
  notice.change = change;
  notice.detail = detail;
  notice.undo_for = undo_for;
  try {
    sink_(notice);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirelle-service: notice (%s) to %s not delivered: %s\n", change.c_str(),
                 mask(kind, value).c_str(), e.what());
  }
}

void Accounts::tell_all(const std::string& user_id, const std::string& change, const std::string& detail,
                        const std::string& except_kind) {
  std::vector<std::pair<std::string, std::string>> to;
  {
    auto guard = db_.lock();
    auto q = db_.prepare("SELECT kind, value FROM idents WHERE user_id = ? ORDER BY kind DESC");
    q.bind(user_id);
    while (q.step())
      if (q.text(0) != except_kind) to.emplace_back(q.text(0), q.text(1));
  }
  for (const auto& [kind, value] : to) tell(kind, value, change, detail);
}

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
  auto q = db_.prepare("DELETE FROM sessions WHERE id = ? AND user_id = ?");
  q.binds(session_id, s.user_id).run();
  if (q.changes() == 0) throw ApiError(404, "找不到这台设备");
  tx.commit();
}

void Accounts::end_other_sessions(const Session& s) {
  Tx tx(db_);
  require_fresh_proof(s);
  db_.prepare("DELETE FROM sessions WHERE user_id = ? AND id <> ?").binds(s.user_id, s.id).run();
  tx.commit();
}

void Accounts::request_deletion(const Session& s) {
  Tx tx(db_);
  require_fresh_proof(s);
  db_.prepare("UPDATE users SET delete_requested_ms = ? WHERE id = ?").binds(clock_.now(), s.user_id).run();
  db_.prepare("DELETE FROM sessions WHERE user_id = ?").binds(s.user_id).run();
  tx.commit();
}

int Accounts::purge_deleted_accounts() {
  Tx tx(db_);
  auto q = db_.prepare("DELETE FROM users WHERE delete_requested_ms IS NOT NULL AND delete_requested_ms <= ?");
  q.bind(clock_.now() - rules_.deletion_grace).run();
  int n = q.changes();
  tx.commit();
  return n;
}

}  // namespace mirelle::auth
