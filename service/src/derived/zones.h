// Each account's time zone, learnt from the zone its client names on its requests. Kept in the
// store (so every instance on one database and the background worker read the same) and in
// memory, so a request costs a write only when the zone changes.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "store/db.h"

namespace mirelle {

inline constexpr const char* kZoneHeader = "X-Timezone";

class AccountZones {
 public:
  explicit AccountZones(store::Db& db) : db_(db) {}
  // The account's zone after what the client said (`named` may be empty or invalid: ignored).
  std::string learn(const std::string& user_id, const std::string& named);
  std::string zone_of(const std::string& user_id);

 private:
  store::Db& db_;
  std::mutex m_;
  std::map<std::string, std::string> known_;
};

}  // namespace mirelle
