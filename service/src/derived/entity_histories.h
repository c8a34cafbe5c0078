// An entity's story over time: the phases of its mentions (told month by month when long) and the
// gaps between them, with how much else the user wrote meanwhile.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class EntityHistories {
 public:
  EntityHistories(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  // 404 when the entity is not the user's.
  nlohmann::json of(const std::string& user_id, const std::string& entity_id);

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
