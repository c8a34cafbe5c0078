// The weekly digest: one per Monday-to-Sunday week (the newest four with lines), its entries
// grouping the week's lines by what they are about, the week's mood, the user's answers to the
// entries and whether digests keep coming.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

struct WeekLine {
  std::string id, category, summary, content;
  std::vector<std::string> tags{};
  Millis at = 0;
  std::vector<std::string> people{}, threads{};  // the line's entities
  std::optional<std::string> open{};             // a reminder still waiting: what, with its day
};

// The week's mood on the valence/arousal plane. Confidence grows with the number of lines that
// carry mood words and stays 0 below kMoodMinLines lines, however emotional they are.
struct WeekMood {
  double v = 0.5, a = 0.5, confidence = 0;
};
inline constexpr size_t kMoodMinLines = 5;
WeekMood week_mood(const std::vector<std::string>& contents);

// Entries of one digest (without the user's answers): one per topic of the week, biggest first,
// at most kMaxDigestEntries, each naming every line it rests on. The title names the topic and
// its biggest threads (or the words its lines share); the body sums the lines up: how many, by
// thread, with whom, from which line to which, and what is still open.
inline constexpr size_t kMaxDigestEntries = 4;
nlohmann::json digest_entries(const std::string& digest_id, const std::vector<WeekLine>& lines);

class Digests {
 public:
  Digests(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json list(const std::string& user_id);
  // Records the answer to one entry (one of its responseOptions) and returns the entry.
  nlohmann::json respond(const std::string& user_id, const std::string& digest_id, const std::string& entry_id,
                         const std::string& response);
  // `action_id` is the digests' unsubscribeActionId; another user's is unknown here.
  nlohmann::json unsubscribe(const std::string& user_id, const std::string& action_id);
  nlohmann::json delivery(const std::string& user_id);
  nlohmann::json set_delivery(const std::string& user_id, bool enabled);
  // 送达时刻: {"day": 0..6 (0 = Sunday), "time": "HH:MM"}, or {"day": null, "time": null} before one
  // was chosen. A moment outside those is refused (400).
  nlohmann::json delivery_time(const std::string& user_id);
  nlohmann::json set_delivery_time(const std::string& user_id, const nlohmann::json& day, const nlohmann::json& time);

 private:
  nlohmann::json build(const std::string& user_id);  // without the answers
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
