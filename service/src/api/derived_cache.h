// The finished text of derived answers (topics, folders, entities, digests...) per account, kept
// under the account's change version: every write to what those answers are made of moves the
// version on in its own transaction (database triggers), on whichever service instance it runs, so
// an answer kept under an older version is never served. Answers that depend on the calendar
// (this week's brief, this month's usage) are also kept per hour (UTC), so a day or week that
// begins in the account's own time zone is never missed by more than the zone's minutes past the hour.
//
// Making an answer of a large account anew takes a while, so a kept answer whose version moved on
// is made again in the background once the account has been quiet for a moment: the next pull
// finds it ready instead of paying for it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class DerivedCache {
 public:
  using Text = std::shared_ptr<const std::string>;
  using Build = std::function<std::string()>;

  // `quiet_ms`: how long an account's version must stay put before its answers are made again;
  // 0 leaves them to the next read.
  DerivedCache(store::Db& db, const Clock& clock, Millis quiet_ms = 0) : db_(db), clock_(clock), quiet_ms_(quiet_ms) {
    if (quiet_ms_ > 0) thread_ = std::thread([this] { warm_loop(); });
  }
  ~DerivedCache() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // `build` must not depend on the caller's frame: it may run again later, in the background.
  Text get(const std::string& user_id, const std::string& what, Build build) {
    // The version and the answer read from one state of the store; on SQLite beside the writer
    // and the other reads, so the answers of one pull are made at the same time.
    auto snapshot = db_.snapshot();
    int64_t version = account_version(user_id);
    std::string day = today();
    {
      std::lock_guard lock(mutex_);
      auto it = texts_.find({user_id, what});
      if (it != texts_.end() && it->second.version == version && it->second.day == day) return it->second.text;
    }
    auto text = std::make_shared<const std::string>(build());
    keep(user_id, what, version, day, text, std::move(build));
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
    Build build;
  };
  static constexpr size_t kMaxEntries = 4096;
  static constexpr Millis kLookMs = 250;

  std::string today() const { return iso_from_millis(clock_.now()).substr(0, 13); }  // YYYY-MM-DDTHH

  void keep(const std::string& user_id, const std::string& what, int64_t version, const std::string& day, Text text, Build build) {
    std::lock_guard lock(mutex_);
    if (texts_.size() >= kMaxEntries) texts_.clear();
    auto& e = texts_[{user_id, what}];
    if (e.text && e.version > version) return;  // a newer answer got here first
    e = {version, day, std::move(text), std::move(build)};
  }

  // Every kLookMs: the accounts whose kept answers are behind; those quiet for quiet_ms get theirs
  // made again, one answer at a time (each takes the store only for its own reads).
  void warm_loop() {
    std::map<std::string, std::pair<int64_t, Millis>> seen;  // account: version, when first seen
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (cv_.wait_for(lock, std::chrono::milliseconds(kLookMs), [this] { return stopping_; })) return;
      }
      try {
        std::map<std::string, int64_t> kept;
        {
          std::lock_guard lock(mutex_);
          for (const auto& [key, e] : texts_) kept.emplace(key.first, e.version);
        }
        Millis now = clock_.now();
        for (const auto& [user, _] : kept) {
          int64_t version = account_version(user);
          auto& s = seen[user];
          if (s.first != version) s = {version, now};
          if (now - s.second < quiet_ms_) continue;
          std::vector<std::pair<std::string, Build>> stale;
          {
            std::lock_guard lock(mutex_);
            for (auto it = texts_.lower_bound({user, ""}); it != texts_.end() && it->first.first == user; ++it)
              if (it->second.version != version || it->second.day != today()) stale.emplace_back(it->first.second, it->second.build);
          }
          for (auto& [what, build] : stale) {
            if (stopping()) return;
            auto snapshot = db_.snapshot();
            if (account_version(user) != version) break;  // changed again: wait for quiet
            try {
              keep(user, what, version, today(), std::make_shared<const std::string>(build()), build);
            } catch (const std::exception&) {
              std::lock_guard lock(mutex_);
              texts_.erase({user, what});  // gone (a deleted entity, say): the next read answers for itself
            }
          }
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "mirelle-service: derived answers: %s\n", e.what());
      }
    }
  }
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  store::Db& db_;
  const Clock& clock_;
  const Millis quiet_ms_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Entry> texts_;
  std::thread thread_;
};

}  // namespace mirelle
