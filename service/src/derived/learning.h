// What the rule engine learns from one user's own lines and corrections: people shown for sure on
// one line and then found on the others, things the user keeps coming back to (threads), the
// categories the user's words go to, and the tags and entities the user took off. The engine's
// analysis stays a pure function of the note and of this memory.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

// Sightings that make a name or a thing sure: a name on two lines, a thing on three lines of at
// least two days.
inline constexpr int kPersonSightings = 2;
inline constexpr int kThreadSightings = 3;
inline constexpr int kThreadDays = 2;

// The type of a recurring thing from the categories its lines went to.
std::string thread_type(const std::vector<std::string>& categories);

class Learning {
 public:
  explicit Learning(store::Db& db) : db_(db) {}

  // Read with the store locked by the caller.
  engine::UserMemory memory_for(const std::string& user_id, const std::string& content, Millis captured_ms);
  // Inside the caller's transaction, once the fragment is written with `category`.
  void after_analysis(const std::string& user_id, const std::string& fragment_id, const std::string& captured,
                      const engine::Analysis& a, const std::optional<std::string>& category);
  // Corrections, inside the caller's transaction.
  void category_corrected(const std::string& user_id, const std::string& fragment_id, const std::string& content,
                          const std::optional<std::string>& old_category, const std::string& new_category);
  // A tag or an entity taken off a line: once it is off at least as many of the user's lines as
  // it is still on, the engine stops putting it on new lines.
  void removed(const std::string& user_id, const std::string& kind, const std::string& word, const std::string& at);
  void relearn(const std::string& user_id, const std::string& kind, const std::string& word);

 private:
  void unlearn(const std::string& user_id, const std::string& kind, const std::string& word, const std::string& at);
  void link(const std::string& user_id, const std::string& fragment_id, const std::string& name, const std::string& type);
  void add_evidence(const std::string& user_id, const std::string& word, const std::string& category, int seen, int taught);
  void confirm_person(const std::string& user_id, const std::string& name);
  void confirm_thread(const std::string& user_id, const std::string& word);
  std::vector<std::string> sighted(const std::string& user_id, const std::string& kind, const std::string& word);
  store::Db& db_;
};

}  // namespace mirelle
