// One account's archive: every line as Markdown, the full JSON records and a SHA256SUMS manifest,
// produced as a zip a piece at a time. Fragments are read a page at a time, so the service holds
// one page and its bytes, never the whole archive.
#pragma once
#include <sodium.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/zip_stream.h"
#include "store/db.h"
#include "util/clock.h"

namespace mirelle {
class Views;
}

namespace mirelle::archive {

class AccountArchive {
 public:
  AccountArchive(Views& views, std::string user_id, size_t page_size = 500);

  // The name the user saves the archive as.
  const std::string& filename() const { return filename_; }
  // The next bytes of the zip; empty once the archive is complete.
  std::string next();
  bool done() const { return phase_ == Phase::done; }

 private:
  enum class Phase { markdown, json, sums, done };
  void begin(const std::string& name);
  void put(std::string_view data);
  void end();
  // Reads the next page after the keyset position; false when no fragment is left.
  bool read_page(std::vector<nlohmann::json>& page);
  void markdown_step();
  void json_step();

  Views& views_;
  store::Db& db_;
  std::string user_id_;
  size_t page_size_;
  std::string stamp_;
  std::string exported_at_;
  std::string filename_;
  nlohmann::json memos_;
  std::vector<std::string> topics_;
  int64_t count_ = 0;

  ZipStream zip_;
  Phase phase_ = Phase::markdown;
  bool entry_started_ = false;
  bool first_record_ = true;
  std::string current_day_;
  std::string after_captured_, after_id_;  // keyset position; empty before the first page
  crypto_hash_sha256_state hash_{};
  std::string entry_name_;
  std::string sums_;
};

}  // namespace mirelle::archive
