// Accounts, login codes, password logins and sessions: every rule about who may do what.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle::auth {

struct AuthRules {
  Millis code_ttl = 10 * 60 * 1000;
  int max_wrong_tries = 5;
  Millis lockout = 15 * 60 * 1000;
  int sends_per_window = 5;
  Millis send_window = 10 * 60 * 1000;
  Millis proof_window = 10 * 60 * 1000;
  Millis deletion_grace = 7LL * 24 * 3600 * 1000;
  Millis session_idle_limit = 90LL * 24 * 3600 * 1000;
};

struct Session {
  std::string id;
  std::string user_id;
  std::optional<Millis> verified_ms;
};

struct LoginResult {
  std::string token;
  bool is_new = false;
};

// A code on its way to its owner. `target` is the e-mail as typed (trimmed) or the phone digits.
struct IssuedCode {
  std::string kind, purpose, target, code;
  Millis valid_for = 0;
};

// Delivers every code the service issues. It throws an ApiError when the code could not be
// delivered; the code is then withdrawn, so it neither works nor counts against the send limit.
using CodeSink = std::function<void(const IssuedCode&)>;

class Accounts {
 public:
  Accounts(store::Db& db, const Clock& clock, CodeSink sink, AuthRules rules = {});

  void send_code(const std::string& kind, const std::string& target, const std::string& purpose,
                 const std::optional<Session>& caller);
  LoginResult login_with_code(const std::string& kind, const std::string& target, const std::string& code,
                              const std::string& device_id, const std::string& device_name);
  LoginResult login_with_password(const std::string& email, const std::string& password, const std::string& device_id,
                                  const std::string& device_name);

  std::optional<Session> authenticate(const std::string& bearer_token);
  void logout(const Session& s);

  nlohmann::json account(const Session& s);
  void verify_identity(const Session& s, const std::string& kind, const std::string& target, const std::string& code);
  void bind(const Session& s, const std::string& kind, const std::string& target, const std::string& code);
  void unbind(const Session& s, const std::string& kind);
  void set_password(const Session& s, const std::string& password);
  nlohmann::json sessions(const Session& s);
  void end_session(const Session& s, const std::string& session_id);
  void end_other_sessions(const Session& s);
  void request_deletion(const Session& s);

  // Removes accounts whose grace period has run out; returns how many.
  int purge_deleted_accounts();

 private:
  void require_fresh_proof(const Session& s);
  bool logged_in_within_proof_window(const Session& s);
  void check_code(store::Tx& tx, const std::string& purpose, const std::string& kind, const std::string& key, const std::string& code);
  void check_not_locked(const std::string& scope);
  void note_failure(const std::string& scope);
  void clear_failures(const std::string& scope);
  std::string start_session(const std::string& user_id, const std::string& device_id, const std::string& device_name);
  void cancel_deletion_if_in_grace(const std::string& user_id);

  store::Db& db_;
  const Clock& clock_;
  CodeSink sink_;
  AuthRules rules_;
};

}  // namespace mirelle::auth
