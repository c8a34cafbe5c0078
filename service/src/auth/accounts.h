// Accounts, login codes, password logins and sessions: every rule about who may do what.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "auth/account_store.h"
#include "auth/limits.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle::auth {

struct AuthRules {
  Millis code_ttl = 10 * 60 * 1000;
  int max_wrong_tries = 5;  // wrong guesses one code survives
  int sends_per_window = 5;  // codes per target per window, before the wait
  Millis send_window = 10 * 60 * 1000;
  Millis proof_window = 10 * 60 * 1000;
  Millis deletion_grace = 7LL * 24 * 3600 * 1000;
  Millis session_idle_limit = 90LL * 24 * 3600 * 1000;
  // How long the owner of a replaced identity can take the change back by signing in with it.
  Millis undo_window = 7LL * 24 * 3600 * 1000;
  // Consecutive wrong codes at one target, whatever the code and however slowly they come.
  StreakPolicy code_streak{0, 0, 100, 15 * 60 * 1000, 24LL * 3600 * 1000};
  // Consecutive wrong passwords for one address: a short lock every 5, a growing one from 100.
  StreakPolicy password_streak{5, 15 * 60 * 1000, 100, 15 * 60 * 1000, 24LL * 3600 * 1000};
  // Budgets per client address: codes asked for, and wrong guesses (codes and passwords).
  ThrottlePolicy client_sends{30, 10 * 60 * 1000, 10 * 60 * 1000, 24LL * 3600 * 1000, 24LL * 3600 * 1000};
  ThrottlePolicy client_guesses{30, 10 * 60 * 1000, 10 * 60 * 1000, 24LL * 3600 * 1000, 24LL * 3600 * 1000};
  Millis target_max_wait = 3600 * 1000;  // the longest wait a busy target's codes grow to
};

struct Session {
  std::string id;
  std::string user_id;
  std::optional<Millis> verified_ms;
  std::string login_method;  // "code" | "password" (older sessions count as "password")
};

struct LoginResult {
  std::string token;
  bool is_new = false;
  bool change_undone = false;  // the login took back a recent change of the account's identities
};

// A code on its way to its owner, or (purpose "notice") word of a change to the account, sent to
// an identity the account has or had. `target` is the e-mail as typed (trimmed) or the phone digits.
struct IssuedCode {
  std::string kind, purpose, target, code;
  Millis valid_for = 0;
  // For notices: "email-changed", "phone-changed", "email-added", "phone-added",
  // "email-removed", "phone-removed", "email-blocked", "phone-blocked" (a try without proof),
  // "password-set" or "password-changed"; the masked identity it is about;
  // and, for the identity that was replaced, how long signing in with it takes the change back.
  std::string change{};
  std::string detail{};
  Millis undo_for = 0;
};

// Delivers every code the service issues. It throws an ApiError when the code could not be
// delivered; the code is then withdrawn, so it neither works nor counts against the send limit.
using CodeSink = std::function<void(const IssuedCode&)>;

class Accounts {
 public:
  Accounts(store::Db& db, const Clock& clock, CodeSink sink, AuthRules rules = {});

  // `client` is the asking client's address (see api/client_address.h); empty leaves the
  // per-client budgets out (callers inside the service).
  void send_code(const std::string& kind, const std::string& target, const std::string& purpose,
                 const std::optional<Session>& caller, const std::string& client = "");
  LoginResult login_with_code(const std::string& kind, const std::string& target, const std::string& code,
                              const std::string& device_id, const std::string& device_name, const std::string& client = "");
  LoginResult login_with_password(const std::string& email, const std::string& password, const std::string& device_id,
                                  const std::string& device_name, const std::string& client = "");

  std::optional<Session> authenticate(const std::string& bearer_token);
  void logout(const Session& s);

  nlohmann::json account(const Session& s);
  void verify_identity(const Session& s, const std::string& kind, const std::string& target, const std::string& code,
                       const std::string& client = "");
  void bind(const Session& s, const std::string& kind, const std::string& target, const std::string& code,
            const std::string& client = "");
  void unbind(const Session& s, const std::string& kind);
  // With a password already set, a session opened by a password login must also give the
  // current one; a code login proved an identity, as a reset would.
  void set_password(const Session& s, const std::string& password,
                    const std::optional<std::string>& current_password = std::nullopt, const std::string& client = "");
  nlohmann::json sessions(const Session& s);
  void end_session(const Session& s, const std::string& session_id);
  void end_other_sessions(const Session& s);
  void request_deletion(const Session& s);

  // Removes accounts whose grace period has run out; returns how many.
  int purge_deleted_accounts();

 private:
  enum class Guess { right, wrong };
  void require_fresh_proof(const Session& s);
  bool logged_in_by_code_within_proof_window(const Session& s);
  bool current_password_needed(const Session& s, bool has_password) const;
  Guess check_code(store::Tx& tx, const std::string& purpose, const std::string& kind, const std::string& key,
                   const std::string& code);
  void refuse_wrong_code(const std::string& kind, const std::string& key, const std::string& client);
  void check_not_locked(const std::string& scope, const std::string& message_tail = "");
  void note_failure(const std::string& scope, const StreakPolicy& policy);
  void clear_failures(const std::string& scope);
  void clear_streaks_of(const std::string& user_id);
  Throttle load_throttle(const std::string& scope);
  void save_throttle(const std::string& scope, const Throttle& t);
  void spend_client_budget(const std::string& scope, const ThrottlePolicy& policy, const std::string& message);
  void gate_client_guesses(const std::string& client);
  void count_client_guess(const std::string& client);
  std::string start_session(const std::string& user_id, const std::string& device_id, const std::string& device_name,
                            const std::string& method);
  void cancel_deletion_if_in_grace(const std::string& user_id);
  std::optional<std::string> undo_identity_changes_for(const std::string& kind, const std::string& key);
  void tell(const std::string& kind, const std::string& value, const std::string& change, const std::string& detail,
            Millis undo_for = 0);
  void tell_of_blocked_bind(const Session& s, const std::string& kind, const std::string& key);
  void tell_all(const std::string& user_id, const std::string& change, const std::string& detail,
                const std::string& except_kind = "");

  store::Db& db_;  // transactions and locks; the records themselves through store_
  AccountStore store_;
  const Clock& clock_;
  CodeSink sink_;
  AuthRules rules_;
  ThrottlePolicy target_sends_;
};

}  // namespace mirelle::auth
