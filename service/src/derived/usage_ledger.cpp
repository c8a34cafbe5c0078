#include "derived/usage_ledger.h"

#include <cstdio>
#include <map>
#include <vector>

namespace mirelle {

using Json = nlohmann::json;

namespace {

std::string month_text(int y, int m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  return buf;
}

}  // namespace

// What the local engine did this month, per kind of work. It runs on this machine, so every task
// costs 0 and there is no paid budget: the limit is 0 too.
Json UsageLedger::month(const std::string& user_id) {
  static const std::vector<std::pair<std::string, std::string>> kTaskNames = {
      {"organise", "整理碎片"}, {"entities", "识别实体"}, {"reminder", "发现提醒"}, {"merge", "合并重复"}};
  auto guard = db_.lock();
  LocalDate d = local_date(clock_.now());
  auto q = db_.prepare(
      "SELECT task, count(*), CAST(round(coalesce(sum(cost), 0) * 100) AS INTEGER) FROM usage_runs WHERE user_id = ? AND at >= ? GROUP BY task");
  q.binds(user_id, iso_from_millis(local_midnight(d.year, d.month, 1)));
  std::map<std::string, std::pair<long long, double>> done;  // task: runs, yuan
  while (q.step()) done[q.text(0)] = {q.integer(1), static_cast<double>(q.integer(2)) / 100.0};
  Json by_task = Json::array();
  for (const auto& [task, name] : kTaskNames) {
    auto it = done.find(task);
    if (it == done.end()) continue;
    by_task.push_back({{"task", name + " · " + std::to_string(it->second.first) + " 次"}, {"cost", it->second.second}, {"runs", it->second.first}});
  }
  long long organised = done.count("organise") ? done["organise"].first : 0;
  std::string log = organised == 0 ? "本月还没有整理过碎片"
                                   : "本机规则引擎本月整理了 " + std::to_string(organised) + " 条碎片，费用 0 元";
  return {{"period", month_text(d.year, d.month)},
          {"byTask", by_task},
          {"limit", 0},
          {"throttled", false},
          {"lastBatchLog", log}};
}

}  // namespace mirelle
