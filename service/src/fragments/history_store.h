// What reading back through an account's lines asks of the store: lines by id as the API shows
// them, older pages, a topic's lines and weeks, an entity's lines. The caller holds the lock.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"
#include "store/search.h"

namespace mirelle {

class HistoryStore {
 public:
  explicit HistoryStore(store::Db& db) : db_(db) {}

  // The JSON text of each of `ids` that still exists, with its entity references.
  std::map<std::string, std::string> fragment_texts(const std::vector<std::string>& ids);
  // Ids of up to `limit` lines older than the cursor, newest first.
  std::vector<std::string> ids_before(const std::string& user_id, const store::Cursor& before, int limit);
  std::optional<std::string> topic_name(const std::string& user_id, const std::string& topic_id);
  // (id, captured at) of the lines filed under `category` captured in [from, to), newest first.
  std::vector<std::pair<std::string, std::string>> lines_filed_between(const std::string& user_id, const std::string& category,
                                                                       const std::string& from, const std::string& to);
  std::vector<std::string> capture_times_filed_under(const std::string& user_id, const std::string& category);
  bool has_entity(const std::string& user_id, const std::string& entity_id);
  // Ids of up to `limit` lines mentioning the entity after the cursor, oldest first.
  std::vector<std::string> entity_line_ids(const std::string& user_id, const std::string& entity_id,
                                           const std::optional<store::Cursor>& after, int limit);

 private:
  store::Db& db_;
};

}  // namespace mirelle
