/*
 * Turns a set of lines into short Chinese texts by counting names and quoting lines, with no model
 * or store behind it. Each public text sorts its own copy of the lines by time, so that first and
 * last mean oldest and newest; phase_title only counts and needs no order. The counting helper
 * groups lines under each thread, person or tag, and the sentence builders take the leading groups
 * from it. Those groups point into the sorted copy, so sorting has to come before counting.
 */
#include "derived/summaries.h"

#include <algorithm>
#include <map>
#include <set>

#include "util/text.h"

namespace mirelle {

namespace {

constexpr size_t kQuote = 24;  // characters of a line quoted in a sentence

// Drops closing punctuation so that the quote can sit inside a sentence with its own full stop.
// Length is measured in characters: a 30-character line becomes 23 characters and "…", 24 in all,
// while one of exactly 24 stays whole.
std::string quote(const std::string& summary) {
  std::string s = summary;
  for (const char* mark : {"。", "！", "？", "；", "，", "!", "?", ".", ";", ","}) {
    std::string m = mark;
    while (s.size() >= m.size() && s.compare(s.size() - m.size(), m.size(), m) == 0) s.erase(s.size() - m.size());
  }
  if (char_count(s) > kQuote) s = first_chars(s, kQuote - 1) + "…";
  return s;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// The pointers refer to elements of the vector that was counted, so that vector must outlive the
// Count and must not be sorted or resized meanwhile.
struct Count {
  std::string name;
  std::vector<const SummaryLine*> lines;
};

// Names by the number of lines that carry them, most first, then by first appearance.
std::vector<Count> counted(const std::vector<SummaryLine>& lines, std::vector<std::string> SummaryLine::*field,
                           const std::set<std::string>& leave_out = {}) {
  std::vector<Count> out;
  for (const auto& l : lines)
    for (const auto& n : l.*field) {
      if (leave_out.count(n)) continue;
      // Lines are visited in order, so a name repeated within one line can only meet that same
      // line at the back of its group. Checking the back is enough to count each line once per
      // name.
      auto it = std::find_if(out.begin(), out.end(), [&](const Count& c) { return c.name == n; });
      if (it == out.end()) out.push_back({n, {&l}});
      else if (it->lines.back() != &l) it->lines.push_back(&l);
    }
  std::stable_sort(out.begin(), out.end(), [](const Count& a, const Count& b) { return a.lines.size() > b.lines.size(); });
  return out;
}

std::vector<std::string> ids_of(const std::vector<const SummaryLine*>& lines) {
  std::vector<std::string> ids;
  for (const auto* l : lines) ids.push_back(l->id);
  return ids;
}

std::vector<std::string> ids_of(const std::vector<SummaryLine>& lines) {
  std::vector<std::string> ids;
  for (const auto& l : lines) ids.push_back(l.id);
  return ids;
}

// The sort is stable, so lines with equal times keep the order in which they were given.
void oldest_first(std::vector<SummaryLine>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const SummaryLine& a, const SummaryLine& b) { return a.at < b.at; });
}

// "首页 5 条、复盘 3 条，其余 2 条", or the words most lines share: "「配速」4 条、「晨跑」3 条".
std::string by_thread(const std::vector<SummaryLine>& lines, std::vector<Count>& threads) {
  // The groups also go back to the caller: week_brief follows the largest one. They stay empty
  // when the tags below supply the words, since only real threads are returned.
  threads = counted(lines, &SummaryLine::threads);
  std::vector<std::string> parts;
  std::set<const SummaryLine*> covered;
  for (size_t i = 0; i < threads.size() && parts.size() < 3; ++i) {
    parts.push_back("「" + threads[i].name + "」" + std::to_string(threads[i].lines.size()) + " 条");
    // One line can carry several threads, so covered lines are kept as a set rather than summed.
    // With 10 lines and threads of 5 and 3 that share one line, 7 are covered and the rest is 3.
    covered.insert(threads[i].lines.begin(), threads[i].lines.end());
  }
  if (parts.empty()) {
    // The people are told apart; the words are what the lines are about.
    std::set<std::string> people;
    for (const auto& l : lines) people.insert(l.people.begin(), l.people.end());
    auto tags = counted(lines, &SummaryLine::tags, people);
    // A tag on a single line says nothing about the set, so it takes two lines to be named, and at
    // most two tags are.
    for (size_t i = 0; i < tags.size() && parts.size() < 2; ++i)
      if (tags[i].lines.size() >= 2) {
        parts.push_back("「" + tags[i].name + "」" + std::to_string(tags[i].lines.size()) + " 条");
        covered.insert(tags[i].lines.begin(), tags[i].lines.end());
      }
  }
  if (parts.empty()) return "";
  std::string out = join(parts, "、");
  if (covered.size() < lines.size()) out += "，其余 " + std::to_string(lines.size() - covered.size()) + " 条";
  return out;
}

// At most four people are named, most frequent first. The count is written only above one, as in
// "A 3 次、B".
std::string people_text(const std::vector<Count>& people) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < people.size() && i < 4; ++i)
    parts.push_back(people[i].name + (people[i].lines.size() > 1 ? " " + std::to_string(people[i].lines.size()) + " 次" : ""));
  return join(parts, "、");
}

std::vector<const SummaryLine*> open_lines(const std::vector<SummaryLine>& lines) {
  std::vector<const SummaryLine*> out;
  for (const auto& l : lines)
    if (l.open) out.push_back(&l);
  return out;
}

}  // namespace

std::vector<Sentence> week_brief(std::vector<SummaryLine> lines) {
  std::vector<Sentence> out;
  if (lines.empty()) return out;
  oldest_first(lines);
  if (lines.size() == 1) {
    out.push_back({"这一周记下 1 条：" + quote(lines[0].summary) + "。", {lines[0].id}});
    return out;
  }
  std::vector<Count> threads;
  std::string split = by_thread(lines, threads);
  out.push_back({"这一周记了 " + std::to_string(lines.size()) + " 条" + (split.empty() ? "" : "：" + split) + "。", ids_of(lines)});
  auto people = counted(lines, &SummaryLine::people);
  if (!people.empty()) {
    std::vector<const SummaryLine*> with;
    for (const auto& l : lines)
      if (!l.people.empty()) with.push_back(&l);
    out.push_back({"一起出现的人：" + people_text(people) + "。", ids_of(with)});
  }
  // How the biggest thread moved, or the week as a whole: its first line and its last.
  const std::vector<const SummaryLine*>* span = nullptr;
  std::vector<const SummaryLine*> all;
  for (const auto& l : lines) all.push_back(&l);
  std::string subject;
  // A thread with a single line has no movement to show, so the whole week is used instead. At
  // least two lines remain at this point, so first and last are different lines either way.
  if (!threads.empty() && threads[0].lines.size() >= 2) {
    span = &threads[0].lines;
    subject = "「" + threads[0].name + "」";
  } else {
    span = &all;
    subject = "这周";
  }
  const SummaryLine* first = span->front();
  const SummaryLine* last = span->back();
  out.push_back({subject + "从「" + quote(first->summary) + "」到「" + quote(last->summary) + "」。", {first->id, last->id}});
  auto open = open_lines(lines);
  if (!open.empty()) {
    std::vector<std::string> what;
    // Two open items are spelled out and the rest only counted: five give two texts and "另有 3 件".
    // The sentence still cites all five lines.
    for (size_t i = 0; i < open.size() && i < 2; ++i) what.push_back(*open[i]->open);
    out.push_back({"还没了结：" + join(what, "；") + (open.size() > 2 ? "，另有 " + std::to_string(open.size() - 2) + " 件" : "") + "。",
                   ids_of(open)});
  }
  return out;
}

std::string digest_body(const std::vector<SummaryLine>& given) {
  std::vector<SummaryLine> lines = given;
  if (lines.empty()) return "";
  oldest_first(lines);
  if (lines.size() == 1) return quote(lines[0].summary) + "。";
  std::vector<Count> threads;
  std::string split = by_thread(lines, threads);
  std::vector<std::string> parts;
  parts.push_back(std::to_string(lines.size()) + " 条" + (split.empty() ? "" : "：" + split));
  auto people = counted(lines, &SummaryLine::people);
  if (!people.empty()) parts.push_back("和" + people_text(people) + "一起");
  parts.push_back("从「" + quote(lines.front().summary) + "」到「" + quote(lines.back().summary) + "」");
  auto open = open_lines(lines);
  // The digest names only the oldest line that is still open, where the weekly brief names two and
  // counts the others.
  if (!open.empty()) parts.push_back("还没了结：" + *open.front()->open);
  return join(parts, "；") + "。";
}

std::vector<Sentence> phase_story(std::vector<SummaryLine> lines, const std::string& entity) {
  std::vector<Sentence> out;
  if (lines.empty()) return out;
  oldest_first(lines);
  if (lines.size() == 1) {
    out.push_back({quote(lines[0].summary) + "。", {lines[0].id}});
    return out;
  }
  // The story is about this entity, so it is left out of the people it appears with.
  auto people = counted(lines, &SummaryLine::people, {entity});
  std::string with = people.empty() ? "" : "，和" + people_text(people) + "有关";
  out.push_back({"这一段记了 " + std::to_string(lines.size()) + " 条" + with + "。", ids_of(lines)});
  out.push_back({"起头是「" + quote(lines.front().summary) + "」。", {lines.front().id}});
  if (lines.size() >= 4) {
    // With four or more lines the middle index is neither the first nor the last: 4 lines give
    // index 2, 7 lines give index 3. Shorter phases go straight from beginning to end.
    const auto& mid = lines[lines.size() / 2];
    out.push_back({"中间「" + quote(mid.summary) + "」。", {mid.id}});
  }
  out.push_back({"走到「" + quote(lines.back().summary) + "」。", {lines.back().id}});
  return out;
}

// A word has to be on two lines to count as shared, and at most two are used. People are left out,
// and so is a tag that contains the entity's name or is contained in it, since it would only
// repeat the entity. With nothing left the title is empty.
std::string phase_title(const std::vector<SummaryLine>& lines, const std::string& entity) {
  std::set<std::string> leave_out = {entity};
  for (const auto& l : lines) leave_out.insert(l.people.begin(), l.people.end());
  auto tags = counted(lines, &SummaryLine::tags, leave_out);
  std::vector<std::string> shared;
  for (const auto& t : tags)
    if (t.lines.size() >= 2 && shared.size() < 2 && !contains(t.name, entity) && !contains(entity, t.name)) shared.push_back(t.name);
  return join(shared, "、");
}

}  // namespace mirelle
