/*
 * Looks an account's zone up in memory first, then in the users table, and writes only a valid
 * name that differs from the current one.
 */
#include "derived/zones.h"

#include "util/zone.h"

namespace mirelle {

std::string AccountZones::zone_of(const std::string& user_id) {
  {
    std::lock_guard g(m_);
    auto it = known_.find(user_id);
    if (it != known_.end()) return it->second;
  }
  std::string zone;
  {
    // m_ is free during the query, so cached lookups need not wait on the store.
    auto guard = db_.lock();
    auto q = db_.prepare("SELECT time_zone FROM users WHERE id = ?");
    q.bind(user_id);
    if (q.step() && !q.is_null(0)) zone = q.text(0);
  }
  std::lock_guard g(m_);
  known_[user_id] = zone;
  return zone;
}

std::string AccountZones::learn(const std::string& user_id, const std::string& named) {
  std::string now = zone_of(user_id);
  if (named.empty() || named == now || !valid_zone_name(named)) return now;
  {
    store::Tx tx(db_);
    db_.prepare("UPDATE users SET time_zone = ? WHERE id = ?").binds(named, user_id).run();
    tx.commit();
  }
  // Memory follows the commit, so a throwing write leaves the old zone cached.
  std::lock_guard g(m_);
  known_[user_id] = named;
  return named;
}

}  // namespace mirelle
