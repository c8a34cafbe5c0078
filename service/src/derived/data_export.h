// Everything the user wrote, in one document: Markdown by day, or JSON.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/db.h"
#include "util/clock.h"

namespace mirelle {

class DataExport {
 public:
  DataExport(store::Db& db, const Clock& clock) : db_(db), clock_(clock) {}

  // `format`: "markdown" or "json" (else 400). Answers {filename, content}.
  nlohmann::json render(const std::string& user_id, const std::string& format);

 private:
  store::Db& db_;
  const Clock& clock_;
};

}  // namespace mirelle
