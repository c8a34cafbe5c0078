// The texts that summarise a set of lines: a topic's weekly brief, a digest entry's body and an
// entity's story by phases. They count lines by thread, name who was involved, say what changed
// from the first line to the last and what is still open, and each sentence names the lines it
// rests on. Pure functions over the lines, so they are tested without a store.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

namespace mirelle {

struct SummaryLine {
  std::string id, summary;
  Millis at = 0;
  std::vector<std::string> tags, people, threads;
  std::optional<std::string> open;  // what a reminder still waiting on the line is about, with its day
};

struct Sentence {
  std::string text;
  std::vector<std::string> ids;
};

// Up to four sentences: the week in numbers by thread (or by its most shared words), who was
// involved, how the biggest thread moved, and what is still open. One line gets one sentence.
std::vector<Sentence> week_brief(std::vector<SummaryLine> lines);
// One paragraph for a digest entry: the same facts in one run of text.
std::string digest_body(const std::vector<SummaryLine>& lines);
// The story of one phase of an entity: how many lines and with whom, how it began, where it got.
std::vector<Sentence> phase_story(std::vector<SummaryLine> lines, const std::string& entity);
// A phase's title: the words its lines share beyond the entity's own name, or empty.
std::string phase_title(const std::vector<SummaryLine>& lines, const std::string& entity);

}  // namespace mirelle
