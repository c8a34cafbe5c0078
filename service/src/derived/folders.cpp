/*
 * Lists the shelf for one user as a flat array, each drawer followed by its cells, and records how
 * often folders are looked into. The shelf itself comes from the engine's lexicon; the user's part
 * is the counts. Lines are counted through the category tallies of the topics, added up per cell
 * and then per drawer. What note_use stores as views and opens comes back in list as part of the
 * usage score.
 */
#include "derived/folders.h"

#include <map>

#include "api/errors.h"
#include "engine/lexicon.h"

namespace mirelle {

using Json = nlohmann::json;

namespace {

using engine::shelf;

// Takes the ids of both levels, since drawers and cells can each be looked into.
bool known_folder(const std::string& id) {
  for (const auto& d : shelf()) {
    if (d.id == id) return true;
    for (const auto& c : d.cells)
      if (c.first == id) return true;
  }
  return false;
}

}  // namespace

Json Folders::list(const std::string& user_id) {
  auto guard = db_.lock();
  // Members per cell: live topics placed in the cell, and topics whose name is the cell's name.
  std::map<std::string, int64_t> cell_count;
  // Topics merged into another are left out, and a topic without a tally row counts as 0 lines.
  auto q = db_.prepare(
      "SELECT t.name, t.mounted_folder_id, coalesce((SELECT c.lines FROM category_tallies c WHERE c.user_id = t.user_id AND c.category = t.name), 0) "
      "FROM topics t WHERE t.user_id = ? AND t.merged_into IS NULL");
  q.bind(user_id);
  std::map<std::string, std::string> cell_by_name;
  for (const auto& d : shelf())
    for (const auto& c : d.cells) cell_by_name[c.second] = c.first;
  while (q.step()) {
    // An explicit placement wins over the match by name. A topic with neither belongs to no cell
    // and is missing from the totals.
    std::string cell = q.is_null(1) ? "" : q.text(1);
    if (cell.empty() && cell_by_name.count(q.text(0))) cell = cell_by_name[q.text(0)];
    if (cell.empty()) continue;
    cell_count[cell] += q.integer(2);
  }
  std::map<std::string, std::pair<int64_t, int64_t>> use;
  auto u = db_.prepare("SELECT folder_id, views, opens FROM folder_usage WHERE user_id = ?");
  u.bind(user_id);
  while (u.step()) use[u.text(0)] = {u.integer(1), u.integer(2)};
  // An open weighs as much as three views: 4 views and 2 opens score 4 + 3 * 2 = 10. A folder
  // without a usage row scores 0.
  auto score = [&](const std::string& id) {
    auto it = use.find(id);
    return it == use.end() ? 0.0 : static_cast<double>(it->second.first + 3 * it->second.second);
  };
  Json out = Json::array();
  int order = 0;
  for (const auto& d : shelf()) {
    int64_t total = 0;
    double drawer_score = score(d.id);
    Json cells = Json::array();
    int cell_order = 0;
    for (const auto& [cid, cname] : d.cells) {
      total += cell_count[cid];
      drawer_score += score(cid);
      // Lines add a hundredth each to the score, so a cell with a use score of 10 and 250 lines
      // gets 12.5. The drawer's score is its own use plus that of its cells, with its total added
      // in the same way.
      cells.push_back({{"id", cid},
                       {"depth", 2},
                       {"parentId", d.id},
                       {"displayName", cname},
                       {"usageScore", score(cid) + static_cast<double>(cell_count[cid]) / 100.0},
                       {"orderIndex", cell_order++},
                       {"recursiveCount", cell_count[cid]},
                       {"topicNames", Json::array({cname})}});
    }
    out.push_back({{"id", d.id},
                   {"depth", 1},
                   {"parentId", nullptr},
                   {"displayName", d.name},
                   {"usageScore", drawer_score + static_cast<double>(total) / 100.0},
                   {"orderIndex", order++},
                   {"recursiveCount", total},
                   {"topicNames", Json::array()}});
    for (auto& c : cells) out.push_back(c);
  }
  return out;
}

void Folders::note_use(const std::string& user_id, const std::string& folder_id, const std::string& kind) {
  if (kind != "view" && kind != "open") throw ApiError(400, "kind 只能是 view 或 open");
  if (!known_folder(folder_id)) throw ApiError(404, "找不到这个文件夹");
  store::Tx tx(db_);
  // The first use inserts 1 and 0 (or 0 and 1); a later one adds the same pair to the stored
  // counts, so the row need not be read first.
  db_.prepare("INSERT INTO folder_usage(user_id, folder_id, views, opens) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(user_id, folder_id) DO UPDATE SET views = folder_usage.views + excluded.views, "
              "opens = folder_usage.opens + excluded.opens")
      .binds(user_id, folder_id, kind == "view" ? 1 : 0, kind == "open" ? 1 : 0)
      .run();
  tx.commit();
}

}  // namespace mirelle
