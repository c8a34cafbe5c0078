// The records the fragment rules read and write: the lines themselves, their entities and
// aliases, reminders, corrections, processing claims and the usage ledger. One named operation a
// statement (or a few that always go together); the caller holds the lock or transaction.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db.h"

namespace mirelle {

struct NewCapture {
  std::string id, user_id;
  std::optional<std::string> client_id;
  std::string content, content_hash, media_type, captured_at, ingested_at, channel;
  std::optional<std::string> source_app;
  bool truncated = false;
  std::optional<int64_t> original_length;
};

struct OpenReminder {
  std::string fragment_id;
  std::optional<std::string> at, what;
  std::string confidence;
};

struct WaitingLine {
  std::string user_id, content, captured_at, channel;
  std::optional<std::string> source_app, time_zone;
};

// What a waiting line holds now, read before the engine's answer is written over it.
struct StoredOrganising {
  std::optional<std::string> summary, category;
  bool keep_tags = false, keep_category = false;
  std::string tags_json;
};

struct NearLine {
  std::string id, content;
  std::optional<std::string> merge_group_id;
};

struct OrganisedLine {
  std::string id;
  std::optional<std::string> summary, formatted, title, category, category_raw;
  std::string tags_json;
  std::optional<std::string> merge_group_id, context_desc;
  std::string model_version;
};

struct StoredCorrection {
  std::string field;
  std::optional<std::string> old_value, new_value;
};

class FragmentStore {
 public:
  explicit FragmentStore(store::Db& db) : db_(db) {}

  bool add_capture(const NewCapture& c);  // false: the account has that client id already
  std::optional<std::string> id_of_client_id(const std::string& user_id, const std::string& client_id);
  // The line as the API shows it, with its entities; none when it is not the account's.
  std::optional<nlohmann::json> fragment(const std::string& user_id, const std::string& id);
  // The newest `limit` lines as a JSON array's text.
  std::string newest_json(const std::string& user_id, int limit);
  std::vector<std::string> newest_waiting_ids(const std::string& user_id, int limit);
  // Open reminders of the account not past `from_day` (YYYY-MM-DD), newest line first.
  std::vector<OpenReminder> open_reminders(const std::string& user_id, const std::string& from_day, int limit);

  void release_claims_of(const std::string& worker);
  void release_all_claims();

  std::optional<WaitingLine> waiting_line(const std::string& id);
  std::optional<StoredOrganising> organising_for_update(const std::string& id);  // none: no longer waiting
  // The newest 200 organised lines captured since `since`, but `except_id`.
  std::vector<NearLine> organised_since(const std::string& user_id, const std::string& except_id, const std::string& since);
  void set_merge_group(const std::string& id, const std::string& group);
  void mark_organised(const OrganisedLine& l);
  // Files the line under the account's entity `name`, made if new, its first mention kept earliest.
  void mention_entity(const std::string& fragment_id, const std::string& user_id, const std::string& new_entity_id,
                      const std::string& name, const std::string& type, const std::string& captured_at);
  std::vector<std::pair<std::string, std::string>> entities_of_type(const std::string& user_id, const std::string& type);
  void add_entity_alias(const std::string& entity_id, const std::string& alias);
  // A reminder the user already answered keeps that answer.
  void add_open_reminder(const std::string& fragment_id, const std::string& user_id, const std::optional<std::string>& at,
                         const std::optional<std::string>& what, const std::string& confidence);
  void log_usage(const std::string& user_id, const std::string& task, const std::string& at);

  std::vector<StoredCorrection> corrections_of(const std::string& fragment_id);  // oldest first
  void add_correction(const std::string& fragment_id, const std::string& field, const std::optional<std::string>& old_value,
                      const std::optional<std::string>& new_value, const std::optional<std::string>& note,
                      const std::string& at);
  void set_category(const std::string& id, const std::string& category);
  void set_tags(const std::string& id, const std::string& tags_json);
  void set_summary(const std::string& id, const std::string& summary);
  void unlink_entity(const std::string& fragment_id, const std::string& user_id, const std::string& name);
  bool answer_reminder(const std::string& fragment_id, const std::string& user_id, const std::string& status);  // false: none
  void add_answered_reminder(const std::string& fragment_id, const std::string& user_id, const std::optional<std::string>& what,
                             const std::string& status);

 private:
  store::Db& db_;
};

}  // namespace mirelle
