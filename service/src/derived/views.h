// The read models the Main page pulls besides fragments and topics, one part per job (folders,
// entities, their histories, the usage ledger, memos, the export), kept together here so the
// service hands one object to its routes.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "derived/data_export.h"
#include "derived/entities.h"
#include "derived/entity_histories.h"
#include "derived/folders.h"
#include "derived/memos.h"
#include "derived/usage_ledger.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

// Holds no read-model logic of its own: each call goes straight to one part with its arguments
// unchanged, so checks and errors belong to that part. Every part is built over the same store and
// clock.
class Views {
 public:
  Views(store::Db& db, const Clock& clock)
      : db_(db), clock_(clock), folders_(db, clock), entities_(db, clock), histories_(db, clock), usage_(db, clock),
        memos_(db, clock), export_(db, clock) {}

  nlohmann::json folders(const std::string& user_id) { return folders_.list(user_id); }
  // Returns nothing, so a caller can learn of a failure only through an exception.
  void folder_usage(const std::string& user_id, const std::string& folder_id, const std::string& kind) {
    folders_.note_use(user_id, folder_id, kind);
  }

  nlohmann::json entities(const std::string& user_id) { return entities_.list(user_id); }
  nlohmann::json entity_history(const std::string& user_id, const std::string& entity_id) {
    return histories_.of(user_id, entity_id);
  }

  // The caller names no month; the ledger gets the user alone.
  nlohmann::json usage(const std::string& user_id) { return usage_.month(user_id); }

  nlohmann::json memos(const std::string& user_id) { return memos_.list(user_id); }
  // An absent fragment_id or at is passed on as nullopt, not turned into an empty string.
  nlohmann::json create_memo(const std::string& user_id, const std::optional<std::string>& fragment_id,
                             const std::optional<std::string>& at, const std::string& what) {
    return memos_.create(user_id, fragment_id, at, what);
  }
  void delete_memo(const std::string& user_id, const std::string& memo_id) { memos_.remove(user_id, memo_id); }
  bool claim_announcement(const std::string& user_id, const std::string& memo_id, const std::string& due,
                          const std::string& device) {
    return memos_.claim_announcement(user_id, memo_id, due, device);
  }

  // The format is not checked here, and the result is JSON whichever format is asked for.
  nlohmann::json export_data(const std::string& user_id, const std::string& format) { return export_.render(user_id, format); }

  // Hands out the same store the parts work on, not a copy.
  store::Db& db() { return db_; }
  const Clock& clock() const { return clock_; }

 private:
  // Held by reference, as the caller owns both: the store and the clock must outlive this object.
  store::Db& db_;
  const Clock& clock_;
  Folders folders_;
  Entities entities_;
  EntityHistories histories_;
  UsageLedger usage_;
  Memos memos_;
  DataExport export_;
};

}  // namespace mirelle
