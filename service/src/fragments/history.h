// Everything older than the newest lines the full pull reads: pages of the stream before a
// cursor, search over all of an account's lines, a topic's members week by week, an entity's
// mentions. Answers are lists of Fragment, in the list answer's own form.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "store/db.h"
#include "store/search.h"
#include "util/clock.h"

namespace mirelle {

inline constexpr int kDefaultPageLimit = 200;
inline constexpr int kMaxPageLimit = 500;
inline constexpr int kDefaultSearchLimit = 50;
inline constexpr int kMaxSearchLimit = 200;

// A cursor as the client sends it: "<capturedAt>|<id>" (the last line it has), or a bare time.
store::Cursor parse_cursor(const std::string& text);

class Archive {
 public:
  explicit Archive(store::Db& db) : db_(db), index_(db) {}

  // The account's lines older than `before`, newest first.
  std::string page_before(const std::string& user_id, const store::Cursor& before, int limit);
  // Lines matching `query` by the client's search rule, newest first, older than `before` if given.
  std::string search(const std::string& user_id, const std::string& query, const std::optional<store::Cursor>& before,
                     int limit);
  // A topic's members captured in `week` (a week key), newest first; 404 when not the account's.
  std::string topic_members(const std::string& user_id, const std::string& topic_id, const std::string& week);
  // Every week the topic has members in, newest first: [{"week", "count", "first", "last"}].
  std::string topic_weeks(const std::string& user_id, const std::string& topic_id);
  // The lines that mention an entity, oldest first, after `after` if given.
  std::string entity_mentions(const std::string& user_id, const std::string& entity_id,
                              const std::optional<store::Cursor>& after, int limit);

  store::SearchIndex& index() { return index_; }

 private:
  std::string render(const std::vector<std::string>& ids);
  std::string topic_name(const std::string& user_id, const std::string& topic_id);
  store::Db& db_;
  store::SearchIndex index_;
};

}  // namespace mirelle
