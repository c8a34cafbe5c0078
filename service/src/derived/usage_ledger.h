// The usage ledger: what the local engine did for the user this month, per kind of work.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class UsageLedger {
 public:
  UsageLedger(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json month(const std::string& user_id);

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
