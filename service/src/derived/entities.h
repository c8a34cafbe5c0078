// The people and things the user's lines mention: each with how often and how lately, its aliases
// and the longer names that are probably the same one.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class Entities {
 public:
  Entities(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json list(const std::string& user_id);

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
