// Stored fragments: submission (idempotent on clientId), reads, corrections, and the processing
// step the background worker runs for each new fragment.
#pragma once
#include <nlohmann/json.hpp>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "derived/learning.h"
#include "derived/topics.h"
#include "engine/analyse.h"
#include "fragments/fragment_store.h"
#include "fragments/list_cache.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

using Json = nlohmann::json;

inline constexpr size_t kMaxStoredChars = 20000;  // longer notes are stored shortened
inline constexpr int kDefaultListLimit = 2000;
inline constexpr int kMaxListLimit = 5000;
inline constexpr int kImportClaimBatch = 4;  // imported lines claimed at once, behind live captures
inline constexpr int kMaxPendingListed = kDefaultListLimit;  // the client holds this many at most
inline constexpr int kMaxPendingReminders = 200;

// The size of a list the client asked for: at least one (ApiError 400 below), at most kMaxListLimit.
int list_limit(int asked);

struct Submission {
  std::string content{};
  std::string channel = "hotkey";
  std::optional<std::string> client_id{};
  std::optional<std::string> captured_at{};  // any ISO 8601 form; stored in the service's form
  std::optional<std::string> source_app{};
};

// What the rule engine made of one fragment, before it is written. The analysis runs without the
// store lock, so a correction can land between the two steps.
struct Analysed {
  std::string id;
  std::string user_id;
  std::string content;
  std::string captured;
  Millis captured_ms = 0;
  std::string zone;  // the account's time zone, empty for the machine's
  std::string channel;
  std::optional<std::string> source_app;
  engine::Analysis analysis;
};

struct Submitted {
  Json fragment;
  bool duplicate = false;
};

class Fragments {
 public:
  Fragments(store::Db& db, const Clock& clock, Topics& topics);

  Submitted submit(const std::string& user_id, const Submission& s);
  // The newest `limit` fragments as JSON text, kept until the account's fragments change.
  ListCache::Text list_text(const std::string& user_id, int limit);
  Json list(const std::string& user_id, int limit);
  // Fragments of the account were written elsewhere (an import): its cached lists are stale.
  void forget_lists(const std::string& user_id) { lists_.forget(user_id); }
  Json pending(const std::string& user_id);
  Json get(const std::string& user_id, const std::string& id);  // 404 when not the user's
  Json correct(const std::string& user_id, const std::string& id, const std::string& field,
               const std::optional<std::string>& old_value, const std::optional<std::string>& new_value,
               const std::optional<std::string>& note);

  // The processing queue, shared by every service instance on the database: claims up to `limit`
  // fragments that arrived at least `delay_ms` ago and that no live claim holds, for `lease_ms`.
  // Accounts take turns, so one account's backlog never holds back another's captures.
  std::vector<std::string> claim_due(const std::string& worker, int limit, Millis lease_ms, Millis delay_ms);
  // Gives back the claims of one worker (at its stop), or every claim (nullopt: a store that only
  // one service ever opens, at its start).
  void release_claims(const std::optional<std::string>& worker);
  void process(const std::string& id);  // runs the rule engine and leaves the fragment "ready"
  // The two steps of process(): nullopt when the fragment is gone or no longer processing.
  std::optional<Analysed> analyse_processing(const std::string& id);
  void write_analysis(const Analysed& a);

 private:
  // What the user corrected on a fragment, for the engine to leave alone.
  struct UserEdits {
    bool summary = false;
    bool category = false;
    std::vector<std::pair<std::string, std::string>> tag_steps;  // ("tag-add" | "tag-remove", tag), in order
    std::set<std::string> removed_entities;
  };
  UserEdits user_edits(const std::string& id);
  Json load(const std::string& user_id, const std::string& id);
  std::string fold_into_known_entity(const std::string& user_id, const engine::EntityMention& m);
  std::vector<std::string> claim_in_turn(bool imported, const std::string& worker, int limit, Millis now,
                                         Millis lease_ms, Millis delay_ms);
  int claim_for_account(const std::string& user_id, bool imported, const std::string& worker, int limit, Millis now,
                        Millis lease_ms, Millis delay_ms, std::vector<std::pair<int64_t, std::string>>& out);
  store::Db& db_;  // transactions and locks; the records themselves through store_
  FragmentStore store_;
  const Clock& clock_;
  Topics& topics_;
  Learning learning_;
  ListCache lists_;
  std::mutex claim_m_;
  std::string claim_cursor_[2];  // live, imported: the account served last; the next turn starts after it
};

// Shared by the list readers: the fragment columns in a fixed order and their JSON form.
extern const char* const kFragmentColumns;
Json fragment_json(const store::Stmt& row, const std::vector<std::string>& entity_refs = {});
// A tag correction ("tag-add" or "tag-remove") applied to a tag list.
Json edit_tags(const Json& tags, const std::string& field, const std::string& value);

}  // namespace mirelle
