// Topics: one per category the user's fragments fall into, with their history (born, renamed,
// merged, split, died) and weekly briefs. Members are the fragments whose `category` equals the
// name; a rename only sets the name shown (`displayName`), which the engine never touches.
#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class Topics {
 public:
  Topics(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  // The name of the live topic that collects the engine's category (creating it when new);
  // follows renames and merges. Called inside the caller's transaction.
  std::string topic_name_for(const std::string& user_id, const std::string& engine_key,
                             const std::vector<std::string>& basis, const std::string& at);
  // A topic of the user's own naming is placed in the cell of the category its first member came
  // from (`placed_like`), so 跑步 made of 健康 lines sits beside 健康 instead of waiting.
  void ensure_named(const std::string& user_id, const std::string& name, const std::string& at,
                    const std::optional<std::string>& placed_like = std::nullopt);
  void note_activity(const std::string& user_id, const std::string& name);
  // After a member left: a live topic left without members gets its `died` event.
  void note_departure(const std::string& user_id, const std::string& name);
  // A category typed by the user may be a topic's shown name; answers the topic's own name.
  std::string resolve_name(const std::string& user_id, const std::string& typed);

  nlohmann::json list(const std::string& user_id);
  nlohmann::json brief(const std::string& user_id, const std::string& topic_id, const std::string& week);
  void rename(const std::string& user_id, const std::string& topic_id, const std::string& name);
  void merge(const std::string& user_id, const std::string& topic_id, const std::string& into_id);
  void undo(const std::string& user_id, const std::string& topic_id, int64_t event_index);

  // Told, after the commit, when a merge or its undo moved an account's fragments to another topic.
  std::function<void(const std::string& user_id)> on_fragments_changed;

 private:
  struct Row {
    std::string id, name;
    std::optional<std::string> merged_into, display_name;
    std::string shown() const { return display_name.value_or(name); }
  };
  struct Member {
    std::string id, captured_at, summary;
    std::vector<std::string> tags;
  };
  Row need_topic(const std::string& user_id, const std::string& topic_id);
  std::string create(const std::string& user_id, const std::optional<std::string>& engine_key, const std::string& name,
                     const std::optional<std::string>& folder, const std::vector<std::string>& basis,
                     const std::string& at);
  void add_event(const std::string& topic_id, const std::string& type, const std::optional<std::string>& prev,
                 const std::optional<std::string>& next, std::optional<int64_t> moved,
                 const std::vector<std::string>& related, bool undoable, const nlohmann::json& moved_ids = nlohmann::json::array());
  std::vector<Member> week_members(const std::string& user_id, const std::string& name, const std::string& week);
  nlohmann::json compose_brief(const std::string& user_id, const std::string& name, const std::vector<Member>& members);
  std::optional<std::string> last_event_type(const std::string& topic_id);
  void ensure_name_free(const std::string& user_id, const std::string& name, const std::string& except_id);
  std::string now_text() const { return iso_from_millis(clock_.now()); }

  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
