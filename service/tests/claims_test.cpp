// The processing queue kept in the store: claims in arrival order, held claims skipped, claims
// given back or run out taken again, processed fragments never claimed again.
#include <string>
#include <vector>

#include "store_fixture.h"

using namespace mirelle;

namespace {

class ClaimsTest : public mirelle::testing::StoreTest {
 protected:
  static constexpr Millis kLease = 15000, kDelay = 400;
  std::string submit(const std::string& content) {
    Submission s;
    s.content = content;
    return fragments.submit("u1", s).fragment["id"].get<std::string>();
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

}  // namespace
