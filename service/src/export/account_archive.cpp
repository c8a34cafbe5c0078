/*
 * Produces a user's archive as a zip in pieces: a Markdown file, a JSON file, then a checksum
 * list. The caller repeats next(), and each call does one step, such as opening an entry or adding
 * one page of fragments, and returns the bytes the zip writer has gathered. phase_ and
 * entry_started_ remember the place between calls. Both files walk the same fragments through one
 * shared cursor, so each resets it on opening.
 */
#include "export/account_archive.h"

#include "derived/views.h"
#include "export/archive_store.h"
#include "fragments/fragments.h"

namespace mirelle::archive {

using Json = nlohmann::json;

namespace {

std::string hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

// The same line form as the account's Markdown export: continuation lines indented under the item,
// the category in full-width parentheses.
std::string markdown_item(const Json& f) {
  std::string text = f["content"];
  // Skipping 3 passes the newline and two spaces just written; otherwise the same newline would be
  // found again without end.
  for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 3) text.replace(p, 1, "\n  ");
  std::string line = "- " + text;
  if (f["category"].is_string() && !f["category"].get<std::string>().empty())
    line += "（" + f["category"].get<std::string>() + "）";
  return line + "\n";
}

}  // namespace

// The clock is read once, so file names, heading and exportedAt agree even if the export runs past
// midnight. The count is needed up front because the heading is written before any page is read.
AccountArchive::AccountArchive(Views& views, std::string user_id, size_t page_size)
    : views_(views), db_(views.db()), user_id_(std::move(user_id)), page_size_(page_size) {
  Millis now = views_.clock().now();
  stamp_ = date_text(local_date(now));
  exported_at_ = iso_from_millis(now);
  filename_ = "mirelle-archive-" + stamp_ + ".zip";
  memos_ = views_.memos(user_id_);
  auto guard = db_.lock();
  ArchiveStore records(db_);
  count_ = records.fragment_count(user_id_);
  for (auto& name : records.topic_names(user_id_)) topics_.push_back(std::move(name));
}

// There is one hash state, so entries cannot overlap: each must be closed before the next begins.
void AccountArchive::begin(const std::string& name) {
  zip_.begin_entry(name);
  crypto_hash_sha256_init(&hash_);
  entry_name_ = name;
  entry_started_ = true;
}

// Entry content has to go through here, not straight to zip_, or the listed digest would not match
// the extracted file.
void AccountArchive::put(std::string_view data) {
  zip_.write(data);
  crypto_hash_sha256_update(&hash_, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

void AccountArchive::end() {
  zip_.end_entry();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash_, digest);
  // sha256sum's own line form: digest, two spaces (text mode), name.
  sums_ += hex(digest, sizeof digest) + "  " + entry_name_ + "\n";
  entry_started_ = false;
}

// The cursor is the time and id of the last record read, the id telling apart records captured at
// the same moment. An empty after_id_ means start from the beginning. The database lock is held
// for one page only, so other work can run between steps.
bool AccountArchive::read_page(std::vector<Json>& page) {
  page.clear();
  auto guard = db_.lock();
  std::optional<std::pair<std::string, std::string>> after;
  if (!after_id_.empty()) after = std::make_pair(after_captured_, after_id_);
  page = ArchiveStore(db_).fragments_page(user_id_, after, static_cast<int64_t>(page_size_));
  if (page.empty()) return false;
  after_captured_ = page.back()["capturedAt"].get<std::string>();
  after_id_ = page.back()["id"].get<std::string>();
  return true;
}

void AccountArchive::markdown_step() {
  if (!entry_started_) {
    begin("mirelle-" + stamp_ + ".md");
    put("# 我的碎片\n\n导出于 " + stamp_ + "，共 " + std::to_string(count_) + " 条。\n");
    after_captured_.clear();
    after_id_.clear();
    return;
  }
  std::vector<Json> page;
  if (read_page(page)) {
    std::string md;
    for (const auto& f : page) {
      std::string day = date_text(local_date(millis_from_iso(f["capturedAt"].get<std::string>()).value_or(0)));
      // current_day_ outlives the call, so a day split over two pages gets one heading. A time
      // that cannot be parsed falls under the day of the epoch.
      if (day != current_day_) {
        md += "\n## " + day + "\n\n";
        current_day_ = day;
      }
      md += markdown_item(f);
    }
    put(md);
    return;
  }
  if (!memos_.empty()) {
    std::string md = "\n## 备忘\n\n";
    for (const auto& m : memos_)
      md += "- " + m["what"].get<std::string>() + (m["at"].is_string() ? "（" + m["at"].get<std::string>() + "）" : "") + "\n";
    put(md);
  }
  end();
  phase_ = Phase::json;
}

void AccountArchive::json_step() {
  if (!entry_started_) {
    begin("mirelle-" + stamp_ + ".json");
    put("{\n  \"exportedAt\": " + Json(exported_at_).dump() + ",\n  \"fragments\": [");
    // The Markdown pass left the cursor on the last record; without this reset the fragments array
    // would come out empty.
    after_captured_.clear();
    after_id_.clear();
    first_record_ = true;
    return;
  }
  std::vector<Json> page;
  if (read_page(page)) {
    std::string out;
    for (const auto& f : page) {
      // The comma goes before every record but the first, across pages too, so none trails at the
      // end. With no records the array closes as "[]".
      out += first_record_ ? "\n    " : ",\n    ";
      first_record_ = false;
      // Invalid UTF-8 is written as the replacement character instead of making dump throw halfway
      // through the archive.
      out += f.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    put(out);
    return;
  }
  put(std::string(first_record_ ? "]" : "\n  ]") + ",\n  \"topics\": " + Json(topics_).dump() + ",\n  \"memos\": " +
      memos_.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n}\n");
  end();
  phase_ = Phase::sums;
}

std::string AccountArchive::next() {
  switch (phase_) {
    case Phase::markdown:
      markdown_step();
      break;
    case Phase::json:
      json_step();
      break;
    case Phase::sums:
      begin("SHA256SUMS");
      {
        std::string sums = sums_;
        put(sums);
      }
      // Closed directly, not through end(), which would add a line for SHA256SUMS to sums_ after
      // the list was written.
      zip_.end_entry();
      zip_.finish();
      phase_ = Phase::done;
      break;
    case Phase::done:
      break;
  }
  return zip_.take();
}

}  // namespace mirelle::archive
