#include "derived/entities.h"

#include <map>
#include <vector>

#include "util/text.h"

namespace mirelle {

using Json = nlohmann::json;

Json Entities::list(const std::string& user_id) {
  auto guard = db_.lock();
  struct E {
    std::string id, name, type, last;
    int64_t count;
  };
  std::vector<E> list;
  // The running tallies hold each entity's mentions and its newest one (see the 070 migration).
  auto q = db_.prepare(
      "SELECT e.id, e.name, e.type, t.mentions, t.last_at FROM entities e JOIN entity_tallies t ON t.entity_id = e.id "
      "WHERE e.user_id = ? AND t.mentions > 0 ORDER BY t.mentions DESC, t.last_at DESC, e.id");
  q.bind(user_id);
  while (q.step()) list.push_back({q.text(0), q.text(1), q.text(2), q.text(4), q.integer(3)});
  std::map<std::string, Json> aliases;
  auto al = db_.prepare(
      "SELECT a.entity_id, a.alias FROM entity_aliases a JOIN entities e ON e.id = a.entity_id WHERE e.user_id = ? "
      "ORDER BY a.entity_id, a.rowid");
  al.bind(user_id);
  while (al.step()) aliases[al.text(0)].push_back(al.text(1));
  Json out = Json::array();
  for (const auto& e : list) {
    // A longer name of the same type that contains this one is probably the same person or thing.
    Json candidates = Json::array();
    for (const auto& o : list)
      if (o.id != e.id && o.type == e.type && o.name.size() > e.name.size() && contains(o.name, e.name))
        candidates.push_back({{"name", o.name}, {"fragCount", o.count}});
    out.push_back({{"id", e.id},
                   {"displayName", e.name},
                   {"type", e.type},
                   {"mentionCount", e.count},
                   {"lastMentionAt", e.last},
                   {"aliases", aliases.count(e.id) ? aliases[e.id] : Json::array()},
                   {"pendingMergeCandidates", candidates}});
  }
  return out;
}

}  // namespace mirelle
