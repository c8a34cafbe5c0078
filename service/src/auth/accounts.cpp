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
    : db_(db), store_(db), clock_(clock), sink_(std::move(sink)), rules_(rules) {
  target_sends_ = ThrottlePolicy{rules_.sends_per_window, rules_.send_window, rules_.send_window, rules_.target_max_wait,
                                 24LL * 3600 * 1000};
}

void Accounts::check_not_locked(const std::string& scope, const std::string& message_tail) {
  auto s = store_.streak(scope);
  if (s && s->locked_until > clock_.now()) {
    Millis left = s->locked_until - clock_.now();
    throw ApiError::too_many("错误次数太多，请 " + wait_words(left) + "后再试" + message_tail, seconds_until(left));
  }
}

// Quiet time does not end a streak: only a success does (clear_failures).
void Accounts::note_failure(const std::string& scope, const StreakPolicy& policy) {
  Millis now = clock_.now();
  store_.save_streak(scope, after_failure(store_.streak(scope).value_or(Streak{}), now, policy), now);
}

void Accounts::clear_failures(const std::string& scope) {
  store_.clear_streak(scope);
}

// A sign-in of the owner ends the streaks at every identity of the account: a code target
// locked by guessing opens again after a password login, and the other way round.
void Accounts::clear_streaks_of(const std::string& user_id) {
  std::vector<std::string> scopes;
  for (const auto& i : store_.idents_of(user_id)) {
    scopes.push_back(code_streak_scope(i.kind, i.value));
    if (i.kind == "email") scopes.push_back(password_streak_scope(i.value));
  }
  scopes.push_back("streak:current-password:" + user_id);
  for (const auto& s : scopes) clear_failures(s);
}

Throttle Accounts::load_throttle(const std::string& scope) { return store_.throttle(scope); }

void Accounts::save_throttle(const std::string& scope, const Throttle& t) { store_.save_throttle(scope, t); }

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
      bool own = store_.owner_of(kind, t.key) == caller->user_id;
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
    store_.retire_live_codes(kind, t.key, purpose);
    store_.add_code(kind, t.key, purpose, hash, now, now + rules_.code_ttl);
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
    store_.delete_code(kind, t.key, hash);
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
  std::optional<int64_t> match;
  for (const auto& live : store_.live_codes(kind, key, purpose, now))
    if (same_secret(live.hash, hash)) match = live.id;
  if (!match) {
    // Each live code survives a few wrong guesses only; the target's streak counts every one.
    store_.count_wrong_try(kind, key, purpose, rules_.max_wrong_tries);
    note_failure(streak, rules_.code_streak);
    tx.commit();
    return Guess::wrong;
  }
  if (!store_.use_code(*match)) {  // spent meanwhile by a request elsewhere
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
  store_.add_session({.id = new_id("s-"),
                      .user_id = user_id,
                      .token_hash = sha256_hex(token),
                      .device_id = clean_device(device_id),
                      .device_name = name.empty() ? std::optional<std::string>() : std::optional(name),
                      .created_at = iso_from_millis(clock_.now()),
                      .last_seen_ms = clock_.now(),
                      .login_method = method});
  return token;
}

// A login inside the grace period takes the deletion back: the account is as it was.
void Accounts::cancel_deletion_if_in_grace(const std::string& user_id) {
  store_.cancel_deletion(user_id);
}

// Signing in with an identity that was replaced on an account lately proves its owner is back:
// every identity change since then is taken back, a password set since then is removed, and every
// session of the account ends (the caller then opens the owner's). Returns the account.
std::optional<std::string> Accounts::undo_identity_changes_for(const std::string& kind, const std::string& key) {
  Millis now = clock_.now();
  auto newest = store_.newest_undoable_change(kind, key, now - rules_.undo_window);
  if (!newest) return std::nullopt;
  const auto& [user_id, since] = *newest;
  for (const auto& ch : store_.changes_since(user_id, since)) {
    store_.remove_ident_value(user_id, ch.kind, ch.new_value);
    // The replaced identity comes back unless someone else holds it meanwhile.
    if (ch.old_value && !store_.has_kind(user_id, ch.kind))
      store_.add_ident_unless_held(ch.kind, *ch.old_value, user_id, iso_from_millis(now));
    store_.mark_change_undone(ch.id, now);
  }
  store_.drop_password_set_since(user_id, since);
  store_.delete_sessions_of(user_id);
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
  std::string user_id;
  if (auto owner = store_.owner_of(kind, t.key)) {
    user_id = *owner;
  } else if (auto back = undo_identity_changes_for(kind, t.key)) {
    user_id = *back;
    out.change_undone = true;
  } else {
    user_id = new_id("u-");
    std::string now = iso_from_millis(clock_.now());
    store_.add_user(user_id, now);
    store_.add_ident(kind, t.key, user_id, now);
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
    if (auto owner = store_.password_owner_by_email(t->key)) {
      user_id = owner->user_id;
      hash = owner->hash;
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
  auto stored = store_.session_by_token_hash(sha256_hex(token));
  if (!stored) return std::nullopt;
  Session s{stored->id, stored->user_id, stored->verified_ms, stored->login_method.value_or("password")};
  Millis last = stored->last_seen_ms, now = clock_.now();
  if (now - last > rules_.session_idle_limit) {
    store_.delete_session(s.id);
    return std::nullopt;
  }
  // Touching on every request would cost a disk sync per read; a minute's precision is enough.
  if (now - last > 60 * 1000) store_.touch_session(s.id, now);
  return s;
}

void Accounts::logout(const Session& s) { store_.delete_session(s.id); }

bool Accounts::current_password_needed(const Session& s, bool has_password) const {
  return has_password && s.login_method != "code";
}

Json Accounts::account(const Session& s) {
  auto guard = db_.lock();
  auto u = store_.account_summary(s.user_id);
  if (!u) throw ApiError(401, msg::kNoAuth);
  Json idents = Json::array();
  for (const auto& i : store_.idents_of(s.user_id))
    idents.push_back({{"kind", i.kind}, {"value", i.value}, {"masked", mask(i.kind, i.value)}});
  bool has_password = u->has_password;
  return {{"userId", s.user_id},
          {"createdAt", u->created_at},
          {"fragmentCount", u->fragment_count},
          {"hasPassword", has_password},
          {"currentPasswordNeeded", current_password_needed(s, has_password)},
          {"idents", idents}};
}

void Accounts::require_fresh_proof(const Session& s) {
  auto verified = store_.session_verified_ms(s.id);
  if (!verified || clock_.now() - *verified > rules_.proof_window)
    throw ApiError(403, msg::kNeedVerify, true);
}

// A code login proved one of the account's identities a moment ago; a password login did not.
bool Accounts::logged_in_by_code_within_proof_window(const Session& s) {
  auto start = store_.session_start(s.id);
  if (!start || start->login_method.value_or("") != "code") return false;
  auto created = millis_from_iso(start->created_at);
  return created && clock_.now() - *created <= rules_.proof_window;
}

void Accounts::verify_identity(const Session& s, const std::string& kind, const std::string& target,
                               const std::string& code, const std::string& client) {
  Target t = need_target(kind, target);
  gate_client_guesses(client);
  Tx tx(db_);
  if (!store_.owns(s.user_id, kind, t.key)) throw ApiError(400, "只能验证账号已绑定的" + word_for(kind));
  if (check_code(tx, "verify", kind, t.key, code) == Guess::wrong) refuse_wrong_code(kind, t.key, client);
  store_.mark_session_verified(s.id, clock_.now());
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
    if (auto owner = store_.owner_of(kind, t.key)) {
      if (*owner != s.user_id) {
        tx.commit();  // the used code stays used
        throw ApiError(409, "这个" + word_for(kind) + "已绑定其他账号");
      }
      tx.commit();
      return;
    }
    // One identity per kind: binding a new one replaces the old one, which is remembered so its
    // owner can take the change back.
    replaced = store_.ident_value(s.user_id, kind);
    store_.remove_ident(s.user_id, kind);
    store_.add_ident(kind, t.key, s.user_id, iso_from_millis(clock_.now()));
    store_.add_identity_change(s.user_id, kind, replaced, t.key, clock_.now());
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
    auto [all, of_kind] = store_.ident_counts(s.user_id, kind);
    if (of_kind == 0) throw ApiError(404, "还没绑定" + word_for(kind));
    if (all <= 1) throw ApiError(400, "至少留一种登录方式");
    removed = store_.ident_value(s.user_id, kind).value_or("");
    store_.remove_ident(s.user_id, kind);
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
    auto stored = store_.password_hash(s.user_id);
    if (!stored) throw ApiError(401, msg::kNoAuth);
    old_hash = *stored;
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
    store_.set_password_hash(s.user_id, hash, clock_.now());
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
    for (const auto& i : store_.idents_of(user_id))
      if (i.kind != except_kind) to.emplace_back(i.kind, i.value);
  }
  for (const auto& [kind, value] : to) tell(kind, value, change, detail);
}

Json Accounts::sessions(const Session& s) {
  auto guard = db_.lock();
  Json out = Json::array();
  for (const auto& listed : store_.sessions_seen_since(s.user_id, clock_.now() - rules_.session_idle_limit)) {
    Json row = {{"id", listed.id}, {"current", listed.id == s.id}, {"lastSeenAt", iso_from_millis(listed.last_seen_ms)}};
    row["deviceName"] = listed.device_name ? Json(*listed.device_name) : Json();
    out.push_back(row);
  }
  return out;
}

void Accounts::end_session(const Session& s, const std::string& session_id) {
  Tx tx(db_);
  require_fresh_proof(s);
  if (!store_.delete_session_of(s.user_id, session_id)) throw ApiError(404, "找不到这台设备");
  tx.commit();
}

void Accounts::end_other_sessions(const Session& s) {
  Tx tx(db_);
  require_fresh_proof(s);
  store_.delete_other_sessions(s.user_id, s.id);
  tx.commit();
}

void Accounts::request_deletion(const Session& s) {
  Tx tx(db_);
  require_fresh_proof(s);
  store_.request_deletion(s.user_id, clock_.now());
  store_.delete_sessions_of(s.user_id);
  tx.commit();
}

int Accounts::purge_deleted_accounts() {
  Tx tx(db_);
  int n = store_.purge_deleted(clock_.now() - rules_.deletion_grace);
  tx.commit();
  return n;
}

}  // namespace mirelle::auth
