// What an account's archive reads: how many lines it has, its topics' names, and its lines a
// page at a time, newest first. The caller holds the lock.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"

namespace mirelle::archive {

class ArchiveStore {
 public:
  explicit ArchiveStore(store::Db& db) : db_(db) {}

  int64_t fragment_count(const std::string& user_id);
  std::vector<std::string> topic_names(const std::string& user_id);  // not merged away, by name
  // Up to `limit` lines as the API shows them, older than `after` (captured at, id) when given.
  std::vector<nlohmann::json> fragments_page(const std::string& user_id,
                                             const std::optional<std::pair<std::string, std::string>>& after, int64_t limit);

 private:
  store::Db& db_;
};

}  // namespace mirelle::archive
