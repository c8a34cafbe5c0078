/*
 * Builds one user's export as a file name and its content. Fragments, memos and the names of
 * unmerged topics are read first, then written as JSON or as Markdown grouped by day; topics
 * appear only in the JSON.
 */
#include "derived/data_export.h"

#include <set>
#include <vector>

#include "api/errors.h"
#include "derived/memos.h"
#include "fragments/fragments.h"

namespace mirelle {

using Json = nlohmann::json;

namespace {

std::string day_of(Millis ms) { return date_text(local_date(ms)); }

}  // namespace

Json DataExport::render(const std::string& user_id, const std::string& format) {
  if (format != "json" && format != "markdown") throw ApiError(400, "导出格式只能是 markdown 或 json");
  // Held through the reads, so that no other holder of this lock can change the data between them.
  auto guard = db_.lock();
  Json frags = Json::array();
  auto q = db_.prepare((std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE user_id = ? ORDER BY captured_at DESC, id DESC").c_str());
  q.bind(user_id);
  while (q.step()) frags.push_back(fragment_json(q));
  Json memos_list = Memos(db_, clock_).list(user_id);
  std::set<std::string> topic_names;
  auto t = db_.prepare("SELECT name FROM topics WHERE user_id = ? AND merged_into IS NULL ORDER BY name");
  t.bind(user_id);
  while (t.step()) topic_names.insert(t.text(0));
  LocalDate d = local_date(clock_.now());
  std::string stamp = date_text(d);
  if (format == "json") {
    Json doc = {{"exportedAt", iso_from_millis(clock_.now())},
                {"fragments", frags},
                {"topics", Json(std::vector<std::string>(topic_names.begin(), topic_names.end()))},
                {"memos", memos_list}};
    return {{"filename", "mirelle-" + stamp + ".json"}, {"content", doc.dump(2)}};
  }
  std::string md = "# 我的碎片\n\n导出于 " + stamp + "，共 " + std::to_string(frags.size()) + " 条。\n";
  std::string current_day;
  for (const auto& f : frags) {
    std::string captured = f["capturedAt"];
    std::string day = day_of(millis_from_iso(captured).value_or(0));
    // Fragments arrive newest first, so those of one day are adjacent and a changed day is enough
    // to start a new heading.
    if (day != current_day) {
      md += "\n## " + day + "\n\n";
      current_day = day;
    }
    std::string text = f["content"];
    // Two spaces keep continuation lines inside their list item. The inserted text itself begins
    // with a newline, so p moves on by its 3 characters; otherwise the same newline would be found
    // again without end.
    for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 3) text.replace(p, 1, "\n  ");
    md += "- " + text;
    if (f["category"].is_string() && !f["category"].get<std::string>().empty())
      md += "（" + f["category"].get<std::string>() + "）";
    md += "\n";
  }
  if (!memos_list.empty()) {
    md += "\n## 备忘\n\n";
    for (const auto& m : memos_list)
      md += "- " + m["what"].get<std::string>() + (m["at"].is_string() ? "（" + m["at"].get<std::string>() + "）" : "") + "\n";
  }
  return {{"filename", "mirelle-" + stamp + ".md"}, {"content", md}};
}

}  // namespace mirelle
