// The finished text of recent list answers, per account and limit, until the account's fragments
// change. A change forgets the account's answers and bumps its generation, so an answer built
// from a read that raced with the change is never kept. Only a service that is the store's sole
// writer may keep answers: with a shared database another instance's writes are not seen here.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace mirelle {

class ListCache {
 public:
  using Text = std::shared_ptr<const std::string>;

  explicit ListCache(bool keep = true) : keep_(keep) {}

  // The cached answer, or the one `build` makes (kept unless the account changed meanwhile).
  Text get(const std::string& user_id, int limit, const std::function<std::string()>& build) {
    if (!keep_) return std::make_shared<const std::string>(build());
    uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      if (auto it = texts_.find({user_id, limit}); it != texts_.end()) return it->second;
      generation = generations_[user_id];
    }
    auto text = std::make_shared<const std::string>(build());
    std::lock_guard lock(mutex_);
    if (generations_[user_id] == generation) {
      if (texts_.size() >= kMaxEntries) texts_.clear();
      texts_[{user_id, limit}] = text;
    }
    return text;
  }

  // Call after the change is committed.
  void forget(const std::string& user_id) {
    std::lock_guard lock(mutex_);
    generations_[user_id]++;
    texts_.erase(texts_.lower_bound({user_id, 0}), texts_.upper_bound({user_id, INT32_MAX}));
  }

 private:
  static constexpr size_t kMaxEntries = 8;  // each is up to a few MiB
  const bool keep_;
  std::mutex mutex_;
  std::map<std::pair<std::string, int>, Text> texts_;
  std::map<std::string, uint64_t> generations_;
};

}  // namespace mirelle
