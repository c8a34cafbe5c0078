// Reads in a Snapshot see one committed state throughout, beside writes of other threads, and
// nothing in one may write.
#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

namespace mirelle::testing {

namespace {

int64_t users(store::Db& db) {
  auto guard = db.lock();
  auto q = db.prepare("SELECT count(*) FROM users");
  q.step();
  return q.integer(0);
}

void add_user(store::Db& db, const std::string& id) {
  store::Tx tx(db);
  db.prepare("INSERT INTO users(id, created_at) VALUES (?, '2026-12-01T00:00:00.000Z')").bind(id).run();
  tx.commit();
}

}  // namespace

TEST(Snapshot, SeesOneStateWhileAnotherThreadCommits) {
  TempDb tmp;
  add_user(*tmp.db, "u1");
  {
    auto snapshot = tmp.db->snapshot();
    EXPECT_EQ(users(*tmp.db), 1);
    // The writer is not held up by the reader: the commit ends while the snapshot stays open.
    std::thread writer([&] { add_user(*tmp.db, "u2"); });
    writer.join();
    EXPECT_EQ(users(*tmp.db), 1);
    {
      auto inner = tmp.db->snapshot();  // nested: the same state
      EXPECT_EQ(users(*tmp.db), 1);
    }
    EXPECT_EQ(users(*tmp.db), 1);
  }
  EXPECT_EQ(users(*tmp.db), 2);
  auto after = tmp.db->snapshot();
  EXPECT_EQ(users(*tmp.db), 2);
}

TEST(Snapshot, RefusesAWriteAndReadsTheWritersStateInsideItsTransaction) {
  TempDb tmp;
  {
    auto snapshot = tmp.db->snapshot();
    EXPECT_THROW(add_user(*tmp.db, "u1"), store::DbError);
  }
  EXPECT_EQ(users(*tmp.db), 0);
  // Inside a transaction a snapshot reads what the transaction wrote so far.
  store::Tx tx(*tmp.db);
  tmp.db->prepare("INSERT INTO users(id, created_at) VALUES ('u3', '2026-12-01T00:00:00.000Z')").run();
  {
    auto snapshot = tmp.db->snapshot();
    EXPECT_EQ(users(*tmp.db), 1);
  }
  tx.commit();
  EXPECT_EQ(users(*tmp.db), 1);
}

}  // namespace mirelle::testing
