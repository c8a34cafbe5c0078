// Insights: comparisons of the user's last 30 days with the 30 days before, only about the user's
// own lines, each naming the lines it rests on. None while the user has not switched them on; a
// rejected insight is never produced again.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

struct PastLine {
  std::string id, category;
  Millis at = 0;
};

inline constexpr int kInsightWindowDays = 30;
inline constexpr size_t kMaxInsightSources = 12;

// Every insight the lines allow at `now`, strongest kind first. Ids depend on the user and on
// what is compared (the kind and its subject), not on the numbers, so a rejection outlives them.
// Only windows the account fully covers are compared: given `first_line` (where the account's
// days begin), the two windows are 30 days long when it covers both, else 14 or 7, else none.
nlohmann::json insight_candidates(const std::string& user_id, const std::vector<PastLine>& lines, Millis now,
                                  std::optional<Millis> first_line = std::nullopt);

class Insights {
 public:
  Insights(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  nlohmann::json read(const std::string& user_id);  // { enabled, items }
  nlohmann::json toggle(const std::string& user_id, bool enabled);
  void reject(const std::string& user_id, const std::string& insight_id);

 private:
  nlohmann::json candidates(const std::string& user_id);
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
