// The account records as the rules in accounts.cpp use them: users, their identities, identity
// changes, login codes, sessions, failure streaks and throttles. One named operation a statement;
// the caller holds the lock or transaction the rule needs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "auth/limits.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle::auth {

struct Ident {
  std::string kind, value;
};

struct LiveCode {
  int64_t id;
  std::string hash;
};

struct StoredSession {
  std::string id, user_id;
  Millis last_seen_ms = 0;
  std::optional<Millis> verified_ms;
  std::optional<std::string> login_method;
};

struct SessionStart {
  std::string created_at;
  std::optional<std::string> login_method;
};

struct ListedSession {
  std::string id;
  std::optional<std::string> device_name;
  Millis last_seen_ms = 0;
};

struct NewSession {
  std::string id, user_id, token_hash, device_id;
  std::optional<std::string> device_name;
  std::string created_at;
  Millis last_seen_ms = 0;
  std::string login_method;
};

struct AccountSummary {
  std::string created_at;
  bool has_password = false;
  int64_t fragment_count = 0;
};

struct PasswordOwner {
  std::string user_id;
  std::optional<std::string> hash;
};

struct IdentityChange {
  int64_t id;
  std::string kind;
  std::optional<std::string> old_value;
  std::string new_value;
};

class AccountStore {
 public:
  explicit AccountStore(store::Db& db) : db_(db) {}

  // Failure streaks (attempt_failures).
  std::optional<Streak> streak(const std::string& scope);
  void save_streak(const std::string& scope, const Streak& s, Millis now);
  void clear_streak(const std::string& scope);

  // Throttles: a fresh one when none is stored.
  Throttle throttle(const std::string& scope);
  void save_throttle(const std::string& scope, const Throttle& t);

  // Identities (idents).
  std::optional<std::string> owner_of(const std::string& kind, const std::string& value);
  bool owns(const std::string& user_id, const std::string& kind, const std::string& value);
  bool has_kind(const std::string& user_id, const std::string& kind);
  std::optional<std::string> ident_value(const std::string& user_id, const std::string& kind);
  std::vector<Ident> idents_of(const std::string& user_id);  // e-mail before phone, older first
  // How many identities the account has, and how many of `kind`.
  std::pair<int64_t, int64_t> ident_counts(const std::string& user_id, const std::string& kind);
  void add_ident(const std::string& kind, const std::string& value, const std::string& user_id, const std::string& created_at);
  void add_ident_unless_held(const std::string& kind, const std::string& value, const std::string& user_id,
                             const std::string& created_at);
  void remove_ident(const std::string& user_id, const std::string& kind);
  void remove_ident_value(const std::string& user_id, const std::string& kind, const std::string& value);

  // Identity changes, kept so the owner of a replaced identity can take them back.
  void add_identity_change(const std::string& user_id, const std::string& kind, const std::optional<std::string>& old_value,
                           const std::string& new_value, Millis changed_ms);
  // The newest change not taken back that replaced `old_value` after `after_ms`: its account and time.
  std::optional<std::pair<std::string, Millis>> newest_undoable_change(const std::string& kind, const std::string& old_value,
                                                                       Millis after_ms);
  std::vector<IdentityChange> changes_since(const std::string& user_id, Millis since_ms);  // newest first
  void mark_change_undone(int64_t id, Millis now);

  // Login codes.
  void retire_live_codes(const std::string& kind, const std::string& target, const std::string& purpose);
  void add_code(const std::string& kind, const std::string& target, const std::string& purpose, const std::string& hash,
                Millis created_ms, Millis expires_ms);
  void delete_code(const std::string& kind, const std::string& target, const std::string& hash);
  std::vector<LiveCode> live_codes(const std::string& kind, const std::string& target, const std::string& purpose, Millis now);
  // One wrong guess at every live code of the target; a code at `max_wrong_tries` dies.
  void count_wrong_try(const std::string& kind, const std::string& target, const std::string& purpose, int64_t max_wrong_tries);
  bool use_code(int64_t id);  // false when it was used meanwhile

  // Sessions.
  void add_session(const NewSession& s);
  std::optional<StoredSession> session_by_token_hash(const std::string& token_hash);
  std::optional<Millis> session_verified_ms(const std::string& session_id);  // none: no session, or never verified
  std::optional<SessionStart> session_start(const std::string& session_id);
  std::vector<ListedSession> sessions_seen_since(const std::string& user_id, Millis since_ms);  // newest first
  void touch_session(const std::string& session_id, Millis now);
  void mark_session_verified(const std::string& session_id, Millis now);
  void delete_session(const std::string& session_id);
  bool delete_session_of(const std::string& user_id, const std::string& session_id);  // false: none such
  void delete_other_sessions(const std::string& user_id, const std::string& keep_id);
  void delete_sessions_of(const std::string& user_id);

  // Users.
  void add_user(const std::string& user_id, const std::string& created_at);
  std::optional<AccountSummary> account_summary(const std::string& user_id);
  std::optional<PasswordOwner> password_owner_by_email(const std::string& email_key);
  // The account's password hash (none when it has no password); no answer when there is no account.
  std::optional<std::optional<std::string>> password_hash(const std::string& user_id);
  void set_password_hash(const std::string& user_id, const std::string& hash, Millis changed_ms);
  void drop_password_set_since(const std::string& user_id, Millis since_ms);
  void cancel_deletion(const std::string& user_id);
  void request_deletion(const std::string& user_id, Millis now);
  int purge_deleted(Millis requested_before);

 private:
  store::Db& db_;
};

}  // namespace mirelle::auth
