// Memos: short notes the user keeps, on a day or beside one of the lines.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class Memos {
 public:
  Memos(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json list(const std::string& user_id);
  // Refused (400) when empty, longer than 500 characters or with a day not written as a date;
  // 404 when the line is not the user's.
  nlohmann::json create(const std::string& user_id, const std::optional<std::string>& fragment_id,
                        const std::optional<std::string>& at, const std::string& what);
  void remove(const std::string& user_id, const std::string& memo_id);
  // Whether `device` is the first of the account to announce this memo at this due moment: every
  // other device asking for the same moment hears false, the winner's own repeat true again.
  // 404 for a memo not the user's.
  bool claim_announcement(const std::string& user_id, const std::string& memo_id, const std::string& due,
                          const std::string& device);

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
