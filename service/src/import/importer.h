// Imported lines into the store. A preview tells what a file holds and how much of it the
// account already has; storing takes batches of lines, each with a client id that is stable for
// its source and position, so the same import run twice adds nothing and a stopped one resumes.
// A line is also "already there" when the account holds the same words at the same moment (a
// Mirelle export brought back into the account it came from).
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fragments/fragments.h"
#include "import/source.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle::import {

using Json = nlohmann::json;

inline constexpr size_t kMaxBatchLines = 500;
inline constexpr size_t kMaxTags = 30;
inline constexpr size_t kMaxTagChars = 50;
inline constexpr size_t kMaxCategoryChars = 50;

// "imp-" and 32 hex digits from the line's scope, words and how often the same pair came before.
std::string client_id_for(const Line& line, int occurrence);

struct IncomingLine {
  std::string client_id;
  std::string content;
  std::string captured_at;
  std::vector<std::string> tags;
  std::optional<std::string> category;
  std::optional<std::string> source_app;
  std::optional<int64_t> original_length;  // of a line shortened before it was sent
};
struct IncomingMemo {
  std::string what;
  std::optional<std::string> at;
  std::optional<std::string> client_id;  // of the line it was made from
};
struct Stored {
  int64_t added = 0;
  int64_t existing = 0;
};

// Reads a batch request body; throws ApiError 400 naming what is wrong.
std::vector<IncomingLine> incoming_lines(const Json& body);
std::vector<IncomingMemo> incoming_memos(const Json& body);

class Importer {
 public:
  Importer(store::Db& db, const Clock& clock, Fragments& fragments) : db_(db), clock_(clock), fragments_(fragments) {}

  // Names that may follow a line of Mirelle's Markdown export as its category, for this account.
  std::set<std::string> category_names(const std::string& user_id);
  // The preview answer of one file: counts, first and last day, and every line with its id.
  Json preview(const std::string& user_id, const std::string& file_name, const Source& src);
  Stored store(const std::string& user_id, const std::vector<IncomingLine>& lines, const std::vector<IncomingMemo>& memos);

 private:
  store::Db& db_;
  const Clock& clock_;
  Fragments& fragments_;
};

}  // namespace mirelle::import
