// The read models the Main page pulls besides fragments and topics (folders, entities and their
// histories, the usage ledger, memos) and the small writes that feed them.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class Views {
 public:
  Views(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json folders(const std::string& user_id);
  void folder_usage(const std::string& user_id, const std::string& folder_id, const std::string& kind);

  nlohmann::json entities(const std::string& user_id);
  nlohmann::json entity_history(const std::string& user_id, const std::string& entity_id);

  nlohmann::json usage(const std::string& user_id);

  nlohmann::json memos(const std::string& user_id);
  nlohmann::json create_memo(const std::string& user_id, const std::optional<std::string>& fragment_id,
                             const std::optional<std::string>& at, const std::string& what);
  void delete_memo(const std::string& user_id, const std::string& memo_id);
  // Whether `device` is the first of the account to announce this memo at this due moment: every
  // other device asking for the same moment hears false, the winner's own repeat true again.
  // 404 for a memo not the user's.
  bool claim_announcement(const std::string& user_id, const std::string& memo_id, const std::string& due,
                          const std::string& device);

  nlohmann::json export_data(const std::string& user_id, const std::string& format);

  store::Db& db() { return db_; }
  const Clock& clock() const { return clock_; }

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
