// The finished text of derived answers (topics, folders, entities, digests...) per account, kept
// under the account's change version: every write to what those answers are made of moves the
// version on in its own transaction (database triggers), on whichever service instance it runs, so
// an answer kept under an older version is never served. Answers that depend on the calendar
// (this week's brief, this month's usage) are also kept per local day.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class DerivedCache {
 public:
  using Text = std::shared_ptr<const std::string>;

  DerivedCache(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  Text get(const std::string& user_id, const std::string& what, const std::function<std::string()>& build) {
    int64_t version = account_version(user_id);
    std::string day = date_text(local_date(clock_.now()));
    {
      std::lock_guard lock(mutex_);
      auto it = texts_.find({user_id, what});
      if (it != texts_.end() && it->second.version == version && it->second.day == day) return it->second.text;
    }
    auto text = std::make_shared<const std::string>(build());
    std::lock_guard lock(mutex_);
    if (texts_.size() >= kMaxEntries) texts_.clear();
    texts_[{user_id, what}] = {version, day, text};
    return text;
  }

  int64_t account_version(const std::string& user_id) {
    auto guard = db_.lock();
    auto q = db_.prepare("SELECT version FROM account_versions WHERE user_id = ?");
    q.bind(user_id);
    return q.step() ? q.integer(0) : 0;
  }

 private:
  struct Entry {
    int64_t version;
    std::string day;
    Text text;
  };
  static constexpr size_t kMaxEntries = 4096;
  store::Db& db_;
  const Clock& clock_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Entry> texts_;
};

}  // namespace mirelle
