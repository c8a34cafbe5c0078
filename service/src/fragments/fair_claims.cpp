// Claims on the processing queue, taken account by account: each batch serves the accounts with
// waiting fragments in turn, starting after the one served last, and splits its places evenly
// among them (places an account cannot fill go to the others). Within an account fragments are
// still taken in the order they arrived, which the engine's first spellings, merge groups and
// topic births depend on. One account's backlog of any length thus holds another account's new
// capture back by at most one batch.
#include <algorithm>

#include "fragments/fragments.h"

namespace mirelle {

namespace {

// Which waiting fragments a pass takes; the text is part of the statements, so each pass reads
// its own partial index.
const char* waiting(bool imported) {
  return imported ? "state = 'processing' AND channel = 'import'" : "state = 'processing' AND channel <> 'import'";
}

// Up to `limit` accounts that have fragments of the pass waiting, in account order after `after`.
// Each step is one look into the index, however long any account's backlog is.
std::vector<std::string> accounts_after(store::Db& db, bool imported, const std::string& after, int limit) {
  std::string w = waiting(imported);
  auto q = db.prepare(
      "WITH RECURSIVE next_account(user_id, n) AS ("
      "SELECT (SELECT min(user_id) FROM fragments WHERE " + w + " AND user_id > ?), 1 "
      "UNION ALL "
      "SELECT (SELECT min(f.user_id) FROM fragments f WHERE f." + w + " AND f.user_id > a.user_id), a.n + 1 "
      "FROM next_account a WHERE a.user_id IS NOT NULL AND a.n < ?) "
      "SELECT user_id FROM next_account WHERE user_id IS NOT NULL");
  q.binds(after, limit);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text(0));
  return out;
}

}  // namespace

int Fragments::claim_for_account(const std::string& user_id, bool imported, const std::string& worker, int limit,
                                 Millis now, Millis lease_ms, Millis delay_ms,
                                 std::vector<std::pair<int64_t, std::string>>& out) {
  auto q = db_.prepare(std::string(
      "UPDATE fragments SET claimed_by = ?, claimed_until_ms = ? WHERE id IN ("
      "SELECT id FROM fragments WHERE user_id = ? AND ") + waiting(imported) + " AND ingested_at <= ? "
      "AND (claimed_until_ms IS NULL OR claimed_until_ms < ?) ORDER BY rowid LIMIT ? FOR UPDATE SKIP LOCKED) "
      "RETURNING rowid, id");
  q.binds(worker, now + lease_ms, user_id, iso_from_millis(now - delay_ms), now, limit);
  size_t before = out.size();
  while (q.step()) out.emplace_back(q.integer(0), q.text(1));
  // RETURNING gives no order of its own.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
  return static_cast<int>(out.size() - before);
}

std::vector<std::string> Fragments::claim_due(const std::string& worker, int limit, Millis lease_ms, Millis delay_ms) {
  std::lock_guard turn(claim_m_);
  auto guard = db_.lock();
  Millis now = clock_.now();
  for (bool imported : {false, true}) {
    auto ids = claim_in_turn(imported, worker, imported ? std::min(limit, kImportClaimBatch) : limit, now, lease_ms,
                             delay_ms);
    if (!ids.empty()) return ids;
  }
  return {};
}

std::vector<std::string> Fragments::claim_in_turn(bool imported, const std::string& worker, int limit, Millis now,
                                                  Millis lease_ms, Millis delay_ms) {
  std::string& cursor = claim_cursor_[imported];
  std::vector<std::string> accounts = accounts_after(db_, imported, cursor, limit);
  if (static_cast<int>(accounts.size()) < limit && !cursor.empty()) {
    // Round again from the first account, up to where this turn began.
    for (auto& a : accounts_after(db_, imported, "", limit - static_cast<int>(accounts.size()))) {
      if (a > cursor) break;
      accounts.push_back(std::move(a));
    }
  }

  std::vector<std::vector<std::pair<int64_t, std::string>>> taken(accounts.size());
  std::vector<size_t> open(accounts.size());
  for (size_t i = 0; i < open.size(); ++i) open[i] = i;
  int remaining = limit;
  while (remaining > 0 && !open.empty()) {
    int share = std::max(1, remaining / static_cast<int>(open.size()));
    std::vector<size_t> more;  // accounts that filled their share and may have more waiting
    for (size_t i : open) {
      if (remaining == 0) break;
      int want = std::min(share, remaining);
      int got = claim_for_account(accounts[i], imported, worker, want, now, lease_ms, delay_ms, taken[i]);
      remaining -= got;
      if (got == want) more.push_back(i);
    }
    open = std::move(more);
  }

  // Interleaved, so every account's first fragment comes before any account's second.
  std::vector<std::string> ids;
  for (size_t round = 0;; ++round) {
    bool any = false;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (round >= taken[i].size()) continue;
      ids.push_back(taken[i][round].second);
      any = true;
    }
    if (!any) break;
  }
  for (size_t i = taken.size(); i-- > 0;) {
    if (taken[i].empty()) continue;
    cursor = accounts[i];
    break;
  }
  return ids;
}

}  // namespace mirelle
