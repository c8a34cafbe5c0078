// The records an import reads and writes: the account's lines (to know what it holds already),
// new imported lines, the reminders that come with them, and the category names it may use. One
// named operation a statement; the caller holds the lock or transaction.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace mirelle::import {

struct HeldLine {
  std::string content_hash, captured_at;
  std::optional<std::string> client_id;
};

struct ImportedLine {
  std::string id, user_id, client_id, content, content_hash, captured_at, ingested_at;
  std::optional<std::string> source_app;
  bool truncated = false;
  std::optional<int64_t> original_length;
  std::string tags_json;
  std::optional<std::string> category;
  bool keep_tags = false, keep_category = false;
};

class ImportStore {
 public:
  explicit ImportStore(store::Db& db) : db_(db) {}

  std::vector<std::string> topic_names(const std::string& user_id);
  void each_held_line(const std::string& user_id, const std::function<void(const HeldLine&)>& each);
  bool holds_client_id(const std::string& user_id, const std::string& client_id);
  bool holds_moment(const std::string& user_id, const std::string& content_hash, const std::string& captured_at);
  // Lines with these words captured in [from, to) that no import brought in.
  int64_t own_lines_between(const std::string& user_id, const std::string& content_hash, const std::string& from,
                            const std::string& to);
  bool add_line(const ImportedLine& l);  // false: the account has that client id already
  std::optional<std::string> fragment_of_client_id(const std::string& user_id, const std::string& client_id);
  void add_memo_unless_held(const std::string& id, const std::string& user_id, const std::optional<std::string>& fragment_id,
                            const std::optional<std::string>& at, const std::string& what, const std::string& created_at);

 private:
  store::Db& db_;
};

}  // namespace mirelle::import
