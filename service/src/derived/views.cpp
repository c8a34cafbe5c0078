/*
 * Turns one user's stored rows into the JSON that a client shows: the folder tree, the people and
 * things mentioned, the history of one of them, monthly work, memos and an export. Nothing is
 * cached here, so each call computes its answer again from the database. Reading methods hold the
 * database lock while they run, and writing ones wrap their checks and changes in a transaction
 * that ends with commit. The calls feed one another through tables: recorded folder views and
 * opens become the scores in the folder tree, and memos reach the export. Bad input and unknown
 * ids leave as ApiError with status 400 or 404.
 */
#include "derived/views.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "api/errors.h"
#include "derived/summaries.h"
#include "engine/analyse.h"
#include "engine/lexicon.h"
#include "engine/week.h"
#include "fragments/fragments.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle {

using Json = nlohmann::json;

namespace {

using engine::Drawer;
using engine::shelf;

// Accepts the id of a drawer as well as that of a cell, since use is recorded at both levels.
bool known_folder(const std::string& id) {
  for (const auto& d : shelf()) {
    if (d.id == id) return true;
    for (const auto& c : d.cells)
      if (c.first == id) return true;
  }
  return false;
}

// Zero padding matters beyond display: entity_history uses this text as a map key, and 2024-09
// sorts before 2024-10 only with the padded month.
std::string month_text(int y, int m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  return buf;
}

// The day is the local one, so a moment near midnight can fall on another date than its stored
// text shows.
std::string day_of(Millis ms) { return date_text(local_date(ms)); }

}  // namespace

// Builds a flat list in which each drawer is followed by its cells, linked by parentId. The shelf
// decides which folders appear and in what order; the database only adds counts and scores, so an
// unused folder is still listed with zeros.
Json Views::folders(const std::string& user_id) {
  auto guard = db_.lock();
  // Members per cell: live topics placed in the cell, and topics whose name is the cell's name.
  std::map<std::string, int64_t> cell_count;
  // Merged topics are left out. The subquery counts members by category equal to the topic's own
  // name, so a changed display name doesn't alter the count.
  auto q = db_.prepare(
      "SELECT t.name, t.mounted_folder_id, (SELECT count(*) FROM fragments f WHERE f.user_id = t.user_id AND f.category = t.name) "
      "FROM topics t WHERE t.user_id = ? AND t.merged_into IS NULL");
  q.bind(user_id);
  std::map<std::string, std::string> cell_by_name;
  for (const auto& d : shelf())
    for (const auto& c : d.cells) cell_by_name[c.second] = c.first;
  while (q.step()) {
    std::string cell = q.is_null(1) ? "" : q.text(1);
    // An explicit placement wins; the name is tried only for a topic without one. A topic matching
    // neither is skipped and adds to no total.
    if (cell.empty() && cell_by_name.count(q.text(0))) cell = cell_by_name[q.text(0)];
    if (cell.empty()) continue;
    cell_count[cell] += q.integer(2);
  }
  std::map<std::string, std::pair<int64_t, int64_t>> use;
  auto u = db_.prepare("SELECT folder_id, views, opens FROM folder_usage WHERE user_id = ?");
  u.bind(user_id);
  while (u.step()) use[u.text(0)] = {u.integer(1), u.integer(2)};
  // An open weighs three times a view: 4 views and 2 opens give 4 + 3 * 2 = 10. A folder without a
  // usage row scores 0.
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
    // Cells are built before their drawer because the drawer needs their summed counts and scores.
    // Members add a hundredth each, so 25 fragments turn a score of 10 into 10.25, and a hundred
    // weigh as much as one view.
    for (const auto& [cid, cname] : d.cells) {
      total += cell_count[cid];
      drawer_score += score(cid);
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
    // The cells go in after the drawer is pushed, which keeps every parent ahead of its children.
    for (auto& c : cells) out.push_back(c);
  }
  return out;
}

// Adds one view or one open to the folder's running totals. Both arguments are checked before the
// transaction starts, so an unknown kind or folder never creates a row.
void Views::folder_usage(const std::string& user_id, const std::string& folder_id, const std::string& kind) {
  if (kind != "view" && kind != "open") throw ApiError(400, "kind 只能是 view 或 open");
  if (!known_folder(folder_id)) throw ApiError(404, "找不到这个文件夹");
  store::Tx tx(db_);
  // The first use inserts the row with 1 and 0 or 0 and 1; later uses add the same pair to the
  // stored numbers, so no earlier read is needed.
  db_.prepare("INSERT INTO folder_usage(user_id, folder_id, views, opens) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(user_id, folder_id) DO UPDATE SET views = folder_usage.views + excluded.views, "
              "opens = folder_usage.opens + excluded.opens")
      .binds(user_id, folder_id, kind == "view" ? 1 : 0, kind == "open" ? 1 : 0)
      .run();
  tx.commit();
}

// Lists entities by number of mentions, then by latest mention. The inner joins drop an entity
// that no fragment mentions any more.
Json Views::entities(const std::string& user_id) {
  auto guard = db_.lock();
  struct E {
    std::string id, name, type, last;
    int64_t count;
  };
  std::vector<E> list;
  auto q = db_.prepare(
      "SELECT e.id, e.name, e.type, count(f.id), max(f.captured_at) FROM entities e "
      "JOIN fragment_entities fe ON fe.entity_id = e.id JOIN fragments f ON f.id = fe.fragment_id "
      "WHERE e.user_id = ? GROUP BY e.id ORDER BY count(f.id) DESC, max(f.captured_at) DESC");
  q.bind(user_id);
  while (q.step()) list.push_back({q.text(0), q.text(1), q.text(2), q.text(4), q.integer(3)});
  // Aliases are read in one query and grouped by entity. The first push_back turns the null value
  // made by the map into an array; an entity without aliases gets an empty array below.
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
    // The name must be strictly longer, so two equal names never propose each other. The
    // suggestion goes one way, from the short name to the long one, and candidates keep the order
    // of the list, most mentioned first.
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

// Tells an entity's story in three steps: load its mentions oldest first, cut them into runs at
// long silences, then split long runs by month and summarise each part. An entity without mentions
// yields empty gaps and phases.
Json Views::entity_history(const std::string& user_id, const std::string& entity_id) {
  auto guard = db_.lock();
  auto e = db_.prepare("SELECT name FROM entities WHERE id = ? AND user_id = ?");
  e.binds(entity_id, user_id);
  // This check carries the ownership rule for the mention queries below, which filter by entity id
  // alone.
  if (!e.step()) throw ApiError(404, "找不到这个人或事");
  std::string entity_name = e.text(0);
  struct M {
    std::string id, at, summary;
    std::vector<std::string> tags, people;
  };
  std::vector<M> mentions;
  auto q = db_.prepare(
      "SELECT f.id, f.captured_at, coalesce(f.summary, f.content), f.tags FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id "
      "WHERE fe.entity_id = ? ORDER BY f.captured_at");
  q.bind(entity_id);
  // Maps a fragment id to its position in mentions, not to a pointer, because the vector may move
  // its elements while it grows.
  std::map<std::string, size_t> index;
  while (q.step()) {
    M m{q.text(0), q.text(1), q.text(2), {}, {}};
    // Parsing runs with exceptions off, so unreadable tags give a value that isn't an array and
    // the mention simply has no tags.
    Json tags = Json::parse(q.text(3), nullptr, false);
    if (tags.is_array())
      for (const auto& t : tags)
        if (t.is_string()) m.tags.push_back(t.get<std::string>());
    index[m.id] = mentions.size();
    mentions.push_back(std::move(m));
  }
  // The other people on the entity's lines: who it went with.
  auto others = db_.prepare(
      "SELECT fe2.fragment_id, e2.name FROM fragment_entities fe JOIN fragment_entities fe2 ON fe2.fragment_id = fe.fragment_id "
      "JOIN entities e2 ON e2.id = fe2.entity_id WHERE fe.entity_id = ? AND e2.id <> ? AND e2.type = 'person'");
  others.binds(entity_id, entity_id);
  while (others.step()) {
    auto it = index.find(others.text(0));
    if (it != index.end()) mentions[it->second].people.push_back(others.text(1));
  }

  Json gaps = Json::array(), phases = Json::array();
  constexpr Millis kGap = 14LL * 86400000;
  constexpr size_t kLongPhase = 10;  // a longer run without gaps is told month by month
  // Runs and parts point into mentions, which must not grow or be reordered from here on.
  std::vector<std::vector<const M*>> runs;
  for (size_t i = 0; i < mentions.size(); ++i) {
    Millis at = millis_from_iso(mentions[i].at).value_or(0);
    if (i > 0) {
      Millis before = millis_from_iso(mentions[i - 1].at).value_or(0);
      // Exactly 14 days already counts as a gap: mentions on the 1st and the 15th at the same hour
      // fall into separate runs.
      if (at - before >= kGap) {
        // Counts all the user's fragments strictly between the two mentions, which tells a time of
        // writing about other things from one of writing nothing.
        auto c = db_.prepare("SELECT count(*) FROM fragments WHERE user_id = ? AND captured_at > ? AND captured_at < ?");
        c.binds(user_id, mentions[i - 1].at, mentions[i].at);
        c.step();
        gaps.push_back({{"start", day_of(before)}, {"end", day_of(at)}, {"userTotalRecords", c.integer(0)}});
        runs.emplace_back();
      }
    }
    // Opens the first run, since the first mention has no predecessor to compare with.
    if (runs.empty()) runs.emplace_back();
    runs.back().push_back(&mentions[i]);
  }
  std::vector<std::vector<const M*>> parts;
  for (auto& run : runs) {
    if (run.size() <= kLongPhase) {
      parts.push_back(run);
      continue;
    }
    // A run of 10 stays whole, while one of 11 is split. The map's sorted year-month keys keep the
    // parts in time order, also across a new year.
    std::map<std::string, std::vector<const M*>> by_month;
    for (const auto* m : run) {
      LocalDate d = local_date(millis_from_iso(m->at).value_or(0));
      by_month[month_text(d.year, d.month)].push_back(m);
    }
    for (auto& [month, ms] : by_month) parts.push_back(ms);
  }
  for (const auto& ms : parts) {
    std::vector<SummaryLine> lines;
    for (const auto* m : ms) lines.push_back({m->id, m->summary, millis_from_iso(m->at).value_or(0), m->tags, m->people, {}, {}});
    Json sentences = Json::array();
    for (const auto& s : phase_story(lines, entity_name)) sentences.push_back({{"text", s.text}, {"sourceFragIds", s.ids}});
    // Every part holds at least one mention, so front and back exist, and they are its earliest
    // and latest.
    LocalDate first = local_date(lines.front().at), last = local_date(lines.back().at);
    std::string span = std::to_string(first.month) + " 月" + (first.month != last.month ? "–" + std::to_string(last.month) + " 月" : "");
    std::string about = phase_title(lines, entity_name);
    phases.push_back({{"title", about.empty() ? span : span + " · " + about},
                      {"start", day_of(lines.front().at)},
                      {"end", day_of(lines.back().at)},
                      {"overviewSentences", sentences}});
  }
  return {{"gaps", gaps},
          {"phases", phases},
          {"generatedAt", iso_from_millis(clock_.now())},
          {"modelVersion", engine::kModelVersion},
          {"nextRefreshWhen", "下次提到时更新"}};
}

// What the local engine did this month, per kind of work. It runs on this machine, so every task
// costs 0 and there is no paid budget: the limit is 0 too.
Json Views::usage(const std::string& user_id) {
  // This list fixes the order and wording of the answer. A task that didn't run this month is left
  // out, as is a recorded task not named here.
  static const std::vector<std::pair<std::string, std::string>> kTaskNames = {
      {"organise", "整理碎片"}, {"entities", "识别实体"}, {"reminder", "发现提醒"}, {"merge", "合并重复"}};
  auto guard = db_.lock();
  LocalDate d = local_date(clock_.now());
  // The cost is summed, rounded to whole hundredths in SQL and divided by 100 afterwards: 0.126
  // becomes 13, then 0.13.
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

Json Views::memos(const std::string& user_id) {
  auto guard = db_.lock();
  Json out = Json::array();
  // The id settles the order of memos created at the same instant, so repeated calls list them
  // alike.
  auto q = db_.prepare("SELECT id, fragment_id, at, what FROM memos WHERE user_id = ? ORDER BY created_at, id");
  q.bind(user_id);
  while (q.step()) {
    Json m = {{"id", q.text(0)}, {"what", q.text(3)}};
    m["fragmentId"] = q.is_null(1) ? Json() : Json(q.text(1));
    m["at"] = q.is_null(2) ? Json() : Json(q.text(2));
    out.push_back(m);
  }
  return out;
}

// Stores the trimmed text and returns the memo in the same shape as memos() gives, with null for
// an absent fragment or time.
Json Views::create_memo(const std::string& user_id, const std::optional<std::string>& fragment_id,
                        const std::optional<std::string>& at, const std::string& what) {
  std::string text = trim(what);
  if (text.empty()) throw ApiError(400, "备忘内容不能为空");
  if (char_count(text) > 500) throw ApiError(400, "备忘最多 500 个字");
  // The length test stands first so that positions 4 and 7 exist when they are read. What is
  // checked is the shape, 10 to 40 characters with dashes as in 2024-05-01.
  if (at && (at->size() < 10 || at->size() > 40 || (*at)[4] != '-' || (*at)[7] != '-'))
    throw ApiError(400, "日期的写法不对");
  store::Tx tx(db_);
  if (fragment_id) {
    // A memo may only be tied to a fragment of the same user; the lookup shares the transaction
    // with the insert.
    auto f = db_.prepare("SELECT 1 FROM fragments WHERE id = ? AND user_id = ?");
    f.binds(*fragment_id, user_id);
    if (!f.step()) throw ApiError(404, "找不到这条碎片");
  }
  std::string id = new_id("m-");
  db_.prepare("INSERT INTO memos(id, user_id, fragment_id, at, what, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .binds(id, user_id, fragment_id, at, text, iso_from_millis(clock_.now()))
      .run();
  tx.commit();
  Json m = {{"id", id}, {"what", text}};
  m["fragmentId"] = fragment_id ? Json(*fragment_id) : Json();
  m["at"] = at ? Json(*at) : Json();
  return m;
}

void Views::delete_memo(const std::string& user_id, const std::string& memo_id) {
  store::Tx tx(db_);
  auto d = db_.prepare("DELETE FROM memos WHERE id = ? AND user_id = ?");
  d.binds(memo_id, user_id).run();
  // No deleted row means the id is unknown or belongs to another user, and both get the same
  // answer.
  if (d.changes() == 0) throw ApiError(404, "找不到这条备忘");
  tx.commit();
}

// Lets one device announce a memo for a given due text and answers whether the caller is that
// device. The claim is per memo and due, so a new due can be claimed afresh.
bool Views::claim_announcement(const std::string& user_id, const std::string& memo_id, const std::string& due,
                               const std::string& device) {
  if (due.size() > 64) throw ApiError(400, "due 最多 64 个字符");
  if (device.size() > 64) throw ApiError(400, "device 最多 64 个字符");
  store::Tx tx(db_);
  auto m = db_.prepare("SELECT 1 FROM memos WHERE id = ? AND user_id = ?");
  m.binds(memo_id, user_id);
  if (!m.step()) throw ApiError(404, "找不到这条备忘");
  // The key decides between racing devices: the engine lets exactly one insert through.
  db_.prepare("INSERT INTO memo_announcements(memo_id, due, device, claimed_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(memo_id, due) DO NOTHING")
      .binds(memo_id, due, device, iso_from_millis(clock_.now()))
      .run();
  // Reading the stored device back, instead of asking whether the insert took effect, makes a
  // retry by the winner return true again, while another device gets false.
  auto winner = db_.prepare("SELECT device FROM memo_announcements WHERE memo_id = ? AND due = ?");
  winner.binds(memo_id, due);
  bool first = winner.step() && winner.text(0) == device;
  tx.commit();
  return first;
}

// Exports fragments newest first, with memos, as JSON or Markdown. Topic names go into the JSON
// form only.
Json Views::export_data(const std::string& user_id, const std::string& format) {
  if (format != "json" && format != "markdown") throw ApiError(400, "导出格式只能是 markdown 或 json");
  auto guard = db_.lock();
  Json frags = Json::array();
  auto q = db_.prepare((std::string("SELECT ") + kFragmentColumns + " FROM fragments WHERE user_id = ? ORDER BY captured_at DESC, id DESC").c_str());
  q.bind(user_id);
  while (q.step()) frags.push_back(fragment_json(q));
  // memos() takes the database lock again while this method holds it, so the lock has to allow a
  // second take by the same thread.
  Json memos_list = memos(user_id);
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
    // A heading is written when the day changes. This relies on the newest-first order, which
    // keeps the fragments of one day together.
    if (day != current_day) {
      md += "\n## " + day + "\n\n";
      current_day = day;
    }
    std::string text = f["content"];
    // Indents continuation lines so they stay within the list item. The step of 3 passes over the
    // inserted text; otherwise the search would find the same newline forever. In a, newline, b
    // the break is at 1 and the search resumes at 4, on b.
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
