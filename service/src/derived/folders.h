// The shelf of folders the Main page shows: drawers and their cells, how many lines each holds
// (through the topics placed in it) and how often the user looks into each.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class Folders {
 public:
  Folders(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json list(const std::string& user_id);
  // `kind`: "view" or "open"; an unknown folder is refused (404).
  void note_use(const std::string& user_id, const std::string& folder_id, const std::string& kind);

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
