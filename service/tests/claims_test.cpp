// The processing queue kept in the store: claims in arrival order, held claims skipped, claims
// given back or run out taken again, processed fragments never claimed again, accounts in turn.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store_fixture.h"

using namespace mirelle;

namespace {

class ClaimsTest : public mirelle::testing::StoreTest {
 protected:
  static constexpr Millis kLease = 15000, kDelay = 400;
  std::string submit(const std::string& content, const std::string& user = "u1") {
    Submission s;
    s.content = content;
    return fragments.submit(user, s).fragment["id"].get<std::string>();
  }
  // A backlog written straight into the store, as a busy account leaves it.
  void seed_backlog(const std::string& user, int n) {
    tmp.db->prepare(
              "INSERT INTO fragments(id, user_id, content, content_hash, media_type, captured_at, ingested_at, channel, state) "
              "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
              "SELECT 'f-backlog-' || i, ?, '积压的第 ' || i || ' 条', 'h' || i, 'text', '2026-12-15T01:00:00.000Z', "
              "'2026-12-15T01:00:00.000Z', 'hotkey', 'processing' FROM k")
        .binds(n, user)
        .run();
  }
  int count_of(const std::vector<std::string>& ids, const std::string& prefix) {
    int n = 0;
    for (const auto& id : ids) n += id.rfind(prefix, 0) == 0;
    return n;
  }
  std::vector<std::string> claim(const std::string& worker, int limit = 10) {
    return fragments.claim_due(worker, limit, kLease, kDelay);
  }
  void advance_ms(Millis ms) { clock.t += ms; }
};

TEST_F(ClaimsTest, ClaimsInArrivalOrderAndSkipsHeldClaims) {
  std::string a = submit("第一条"), b = submit("第二条"), c = submit("第三条");
  EXPECT_TRUE(claim("w1").empty());  // not due until the delay has passed
  advance_ms(kDelay);
  EXPECT_EQ(claim("w1", 2), (std::vector<std::string>{a, b}));
  EXPECT_EQ(claim("w2"), (std::vector<std::string>{c}));
  EXPECT_TRUE(claim("w3").empty());
}

TEST_F(ClaimsTest, GivenBackOrRunOutClaimsAreTakenAgain) {
  std::string a = submit("第一条"), b = submit("第二条");
  advance_ms(kDelay);
  ASSERT_EQ(claim("w1"), (std::vector<std::string>{a, b}));
  fragments.release_claims(std::string("w1"));  // a graceful stop
  EXPECT_EQ(claim("w2"), (std::vector<std::string>{a, b}));
  advance_ms(kLease - 1);
  EXPECT_TRUE(claim("w3").empty());
  advance_ms(2);  // w2 died without finishing: its claims run out
  EXPECT_EQ(claim("w3"), (std::vector<std::string>{a, b}));
}

TEST_F(ClaimsTest, ProcessedFragmentsAreNeverClaimedAgain) {
  std::string a = submit("明天下午三点和张伟开会"), b = submit("读完《三体》");
  advance_ms(kDelay);
  ASSERT_EQ(claim("w1"), (std::vector<std::string>{a, b}));
  fragments.process(a);
  fragments.process(a);  // a second run finds it no longer processing and writes nothing
  advance_ms(kLease + 1);
  EXPECT_EQ(claim("w2"), (std::vector<std::string>{b}));
  auto runs = tmp.db->prepare("SELECT count(*) FROM usage_runs WHERE task = 'organise'");
  runs.step();
  EXPECT_EQ(runs.integer(0), 1);
  // Taking back every claim at start (a store only this service opens) frees b for the next run.
  fragments.release_claims(std::nullopt);
  EXPECT_EQ(claim("w3"), (std::vector<std::string>{b}));
}

TEST_F(ClaimsTest, AnotherAccountsCaptureIsTakenInTheNextBatchBehindALongBacklog) {
  tmp.db->prepare("INSERT INTO users(id, created_at) VALUES ('u3', '2026-12-01T00:00:00.000Z')").run();
  seed_backlog("u1", 100000);
  advance_ms(kDelay);
  auto first = claim("w1", 16);
  EXPECT_EQ(first.size(), 16u);  // one account alone fills the batch
  EXPECT_EQ(first.front(), "f-backlog-1");  // in arrival order
  EXPECT_EQ(first.back(), "f-backlog-16");

  std::string newcomer = submit("新用户的第一条", "u2");
  std::string third = submit("又一个用户", "u3");
  advance_ms(kDelay);
  auto next = claim("w1", 16);
  ASSERT_EQ(next.size(), 16u);
  // Every waiting account's first fragment comes before any account's second.
  std::set<std::string> heads(next.begin(), next.begin() + 3);
  EXPECT_EQ(heads, (std::set<std::string>{"f-backlog-17", newcomer, third}));
  EXPECT_EQ(count_of(next, "f-backlog-"), 14);  // the places the others left go to the backlog
}

TEST_F(ClaimsTest, ManyAccountsAreServedInTurnAcrossBatches) {
  std::vector<std::string> users;
  for (int u = 0; u < 40; ++u) {
    std::string id = "acc" + std::to_string(100 + u);
    tmp.db->prepare("INSERT INTO users(id, created_at) VALUES (?, '2026-12-01T00:00:00.000Z')").bind(id).run();
    for (int k = 0; k < 3; ++k) submit("第 " + std::to_string(k) + " 条", id);
    users.push_back(id);
  }
  advance_ms(kDelay);
  std::map<std::string, int> batch_of_first;  // account → batch in which its first fragment came
  for (int batch = 0; batch < 3; ++batch) {
    auto ids = claim("w1", 16);
    ASSERT_EQ(ids.size(), 16u);
    for (const auto& id : ids) {
      auto q = tmp.db->prepare("SELECT user_id FROM fragments WHERE id = ?");
      q.bind(id);
      ASSERT_TRUE(q.step());
      batch_of_first.emplace(q.text(0), batch);
    }
  }
  // 40 accounts, 16 places a batch: every account has been served once within three batches.
  EXPECT_EQ(batch_of_first.size(), 40u);
}

}  // namespace
