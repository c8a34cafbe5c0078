/*
 * Exercises sign-in codes, passwords, sessions, account deletion and identity binding through one
 * Accounts object on a temporary database and a fake clock. Codes never leave the process: the
 * callback handed to Accounts appends each one to a list, from which the helpers read the newest
 * and trade it for a token, then a session. Refusals arrive as ApiError, and a helper turns them
 * into plain status numbers to compare. Sensitive calls need verify_identity first, with a code
 * sent for that purpose by the same session. Time limits are crossed by moving the clock, not by
 * waiting.
 */
#include "auth/accounts.h"

#include <latch>
#include <map>
#include <thread>
#include <vector>

#include "api/errors.h"
#include "auth/credentials.h"
#include "test_support.h"

using namespace mirelle;
using namespace mirelle::auth;

namespace {

// GoogleTest builds a new fixture for each test, so accounts, codes, counters and the clock never
// carry over from one test to the next.
class AuthTest : public ::testing::Test {
 protected:
  mirelle::testing::TempDb tmp;
  mirelle::testing::FakeClock clock;
  std::vector<std::string> sent;  // codes in order
  // Must stay the last member: it is built from tmp and clock, and its callback writes to sent.
  // Members are built in declaration order and destroyed in reverse, so all three outlive it.
  Accounts accounts{*tmp.db, clock, [this](const IssuedCode& c) { sent.push_back(c.code); }};

  // Relies on the callback having run by the time send_code returns. A refused send throws before
  // sent.back() is reached, so an older code is never returned by mistake.
  std::string send(const std::string& target = "a@b.cn", const std::string& purpose = "login",
                   const std::optional<Session>& caller = std::nullopt, const std::string& kind = "email") {
    accounts.send_code(kind, target, purpose, caller);
    return sent.back();
  }
  // Each call sends a code of its own and so uses up part of the target's send limit; five sends
  // in a row are the most a test can make without moving the clock.
  LoginResult login(const std::string& target = "a@b.cn") {
    return accounts.login_with_code("email", target, send(target), "dev", "Web");
  }
  // Only for tokens that are still valid: the optional is dereferenced unchecked. Tests that
  // expect a dead token call authenticate themselves.
  Session session_of(const LoginResult& r) { return *accounts.authenticate(r.token); }
  // Differs from the real code whatever that is: "000000" gives "000001", anything else gives
  // "000000".
  static std::string wrong(const std::string& code) { return code == "000000" ? "000001" : "000000"; }
  // 200 merely means that nothing was thrown. An exception other than ApiError passes through and
  // fails the test.
  int status(const std::function<void()>& f) {
    try {
      f();
      return 200;
    } catch (const ApiError& e) {
      return e.status;
    }
  }
};

TEST_F(AuthTest, CodeLoginCreatesTheAccountOnce) {
  auto first = login();
  EXPECT_TRUE(first.is_new);
  EXPECT_GE(first.token.size(), 32u);
  // Blanks and capitals must not make a second account: same user, but a separate session.
  auto again = login(" A@B.cn ");
  EXPECT_FALSE(again.is_new);
  EXPECT_EQ(session_of(first).user_id, session_of(again).user_id);
  EXPECT_NE(session_of(first).id, session_of(again).id);
}

TEST_F(AuthTest, CodesAreSingleUseAndExpire) {
  std::string code = send();
  accounts.login_with_code("email", "a@b.cn", code, "d", "Web");
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", code, "d", "Web"); }), 400);

  std::string late = send();
  // The refused replay above is only one try, far from the limit of five, so the next 400 comes
  // from the code's age.
  clock.advance_minutes(11);
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", late, "d", "Web"); }), 400);
}

TEST_F(AuthTest, FiveWrongTriesKillTheCodeAndANewCodeDoesNotReset) {
  std::string code = send();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", wrong(code), "d", "W"); }), 400);
  std::string fresh = send();  // ends the first code; the target's count of wrong tries goes on
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", code, "d", "W"); }), 400);
  // Together with the old code just refused, these four make five failed tries since the new code
  // was sent, and eight for the target counting the first three.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", wrong(fresh), "d", "W"); }), 400);
  // Five wrong tries at it: even the right code is refused now.
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", fresh, "d", "W"); }), 400);
  // Long enough for the lock to lapse, but also for the code to expire: the old code still fails,
  // while login() succeeds because it sends a new one.
  clock.advance_minutes(16);
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", fresh, "d", "W"); }), 400);
  EXPECT_EQ(status([&] { login(); }), 200);
}

TEST_F(AuthTest, SendingIsRateLimitedPerTarget) {
  // Not wrapped in status(), so a refusal among the first five would throw and fail the test here.
  for (int i = 0; i < 5; ++i) send();
  EXPECT_EQ(status([&] { send(); }), 429);
  EXPECT_EQ(status([&] { send("other@b.cn"); }), 200);
  clock.advance_minutes(11);
  EXPECT_EQ(status([&] { send(); }), 200);
}

TEST_F(AuthTest, TargetsAreValidated) {
  EXPECT_EQ(status([&] { send("not-an-address"); }), 400);
  EXPECT_EQ(status([&] { send("123", "login", std::nullopt, "phone"); }), 400);
  EXPECT_EQ(status([&] { send("138-0013-8000", "login", std::nullopt, "phone"); }), 200);
  EXPECT_EQ(status([&] { accounts.send_code("fax", "1", "login", std::nullopt); }), 400);
  EXPECT_EQ(status([&] { accounts.send_code("email", "a@b.cn", "other", std::nullopt); }), 400);
}

TEST_F(AuthTest, SensitiveActionsNeedAFreshProof) {
  Session s = session_of(login());
  EXPECT_EQ(status([&] { accounts.set_password(s, "long enough"); }), 403);
  // Caught by hand because status() keeps only the number, and need_verify has to be checked too.
  try {
    accounts.end_other_sessions(s);
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_TRUE(e.need_verify);
  }
  // A verify code only goes to the account's own identities.
  EXPECT_EQ(status([&] { send("stranger@b.cn", "verify", s); }), 400);
  accounts.verify_identity(s, "email", "a@b.cn", send("a@b.cn", "verify", s));
  EXPECT_EQ(status([&] { accounts.set_password(s, "long enough"); }), 200);
  clock.advance_minutes(11);
  EXPECT_EQ(status([&] { accounts.set_password(s, "long enough 2"); }), 403);
}

TEST_F(AuthTest, PasswordLogin) {
  Session s = session_of(login());
  accounts.verify_identity(s, "email", "a@b.cn", send("a@b.cn", "verify", s));
  EXPECT_EQ(status([&] { accounts.set_password(s, "short"); }), 400);
  accounts.set_password(s, "correct horse");
  EXPECT_TRUE(accounts.account(s)["hasPassword"].get<bool>());
  EXPECT_EQ(status([&] { accounts.login_with_password("a@b.cn", "wrong horse", "d", "Web"); }), 401);
  // An unknown address answers like a wrong password, so the reply does not reveal which addresses
  // have accounts.
  EXPECT_EQ(status([&] { accounts.login_with_password("nobody@b.cn", "correct horse", "d", "Web"); }), 401);
  auto ok = accounts.login_with_password("A@b.cn", "correct horse", "d", "Web");
  EXPECT_EQ(session_of(ok).user_id, s.user_id);
  for (int i = 0; i < 5; ++i) status([&] { accounts.login_with_password("a@b.cn", "bad", "d", "Web"); });
  // 429 even for the right password: while the lock holds, knowing it does not help.
  EXPECT_EQ(status([&] { accounts.login_with_password("a@b.cn", "correct horse", "d", "Web"); }), 429);
}

// Guesses sent at once must not all be judged before the first of them is counted.
TEST_F(AuthTest, PasswordGuessesSentAtOnceStopAtTheLock) {
  Session s = session_of(login());
  accounts.verify_identity(s, "email", "a@b.cn", send("a@b.cn", "verify", s));
  accounts.set_password(s, "correct horse");
  // The second address has no account, and must lock in just the same way.
  for (const std::string address : {"a@b.cn", "nobody@b.cn"}) {
    SCOPED_TRACE(address);
    constexpr int kGuesses = 30;
    std::latch go(kGuesses);
    std::mutex m;
    std::map<int, int> statuses;
    std::vector<std::thread> guesses;
    for (int i = 0; i < kGuesses; ++i)
      guesses.emplace_back([&, i] {
        // Holds every thread until all 30 have started, so that the guesses really overlap.
        go.arrive_and_wait();
        int st = status([&] { accounts.login_with_password(address, "guess " + std::to_string(i), "d", "Web"); });
        // Taken only after the login has returned; holding it during the call would run the
        // guesses one by one and prove nothing.
        std::lock_guard g(m);
        ++statuses[st];
      });
    for (auto& t : guesses) t.join();
    EXPECT_EQ(statuses[401], 5);
    EXPECT_EQ(statuses[429], kGuesses - 5);
  }
  EXPECT_EQ(status([&] { accounts.login_with_password("a@b.cn", "correct horse", "d", "Web"); }), 429);
  clock.advance_minutes(16);
  EXPECT_EQ(status([&] { accounts.login_with_password("a@b.cn", "correct horse", "d", "Web"); }), 200);
}

TEST_F(AuthTest, RevokedTokensAreRejected) {
  auto a = login(), b = login(), c = login();
  Session sa = session_of(a);
  accounts.logout(session_of(b));
  EXPECT_FALSE(accounts.authenticate(b.token).has_value());
  accounts.verify_identity(sa, "email", "a@b.cn", send("a@b.cn", "verify", sa));
  accounts.end_other_sessions(sa);
  EXPECT_FALSE(accounts.authenticate(c.token).has_value());
  EXPECT_TRUE(accounts.authenticate(a.token).has_value());
  EXPECT_FALSE(accounts.authenticate("").has_value());
  EXPECT_FALSE(accounts.authenticate(a.token + "0").has_value());
  // 91 days in milliseconds is 7,862,400,000, too large for 32 bits, hence the LL.
  clock.t += 91LL * 24 * 3600 * 1000;  // unused for 90 days
  EXPECT_FALSE(accounts.authenticate(a.token).has_value());
}

TEST_F(AuthTest, DeletionGracePeriod) {
  auto first = login();
  Session s = session_of(first);
  accounts.verify_identity(s, "email", "a@b.cn", send("a@b.cn", "verify", s));
  accounts.request_deletion(s);
  EXPECT_FALSE(accounts.authenticate(first.token).has_value());  // every session ends at once

  clock.advance_minutes(60 * 24 * 3);
  auto back = login();  // inside the grace period: the deletion is taken back
  EXPECT_FALSE(back.is_new);
  EXPECT_EQ(session_of(back).user_id, s.user_id);
  // Eleven days after the request, past the grace period, yet nothing is purged because the login
  // on day three cancelled it.
  clock.advance_minutes(60 * 24 * 8);
  EXPECT_EQ(accounts.purge_deleted_accounts(), 0);

  Session s2 = session_of(back);
  accounts.verify_identity(s2, "email", "a@b.cn", send("a@b.cn", "verify", s2));
  accounts.request_deletion(s2);
  // Seven days and one minute, just over the grace period. The test runs no purge before the next
  // login, which must still get a new account.
  clock.advance_minutes(60 * 24 * 7 + 1);
  auto fresh = login();  // after the grace period the old account is gone
  EXPECT_TRUE(fresh.is_new);
  EXPECT_NE(session_of(fresh).user_id, s.user_id);
}

TEST_F(AuthTest, BindAndUnbind) {
  Session s = session_of(login());
  Session other = session_of(login("c@d.cn"));
  accounts.verify_identity(s, "email", "a@b.cn", send("a@b.cn", "verify", s));
  EXPECT_EQ(status([&] { accounts.unbind(s, "email"); }), 400);  // the only identity stays
  accounts.bind(s, "phone", "13800138000", send("13800138000", "bind", s, "phone"));
  EXPECT_EQ(accounts.account(s)["idents"].size(), 2u);
  accounts.unbind(s, "email");
  EXPECT_EQ(accounts.account(s)["idents"].size(), 1u);
  // Someone else's address cannot be bound.
  accounts.verify_identity(other, "email", "c@d.cn", send("c@d.cn", "verify", other));
  // The send runs inside the lambda, so the 409 may come from sending the code or from binding.
  EXPECT_EQ(status([&] { accounts.bind(other, "phone", "13800138000", send("13800138000", "bind", other, "phone")); }), 409);
}

TEST_F(AuthTest, BindRightAfterLoginNeedsNoSeparateProof) {
  Session s = session_of(login());
  accounts.bind(s, "phone", "13800138000", send("13800138000", "bind", s, "phone"));
  EXPECT_EQ(accounts.account(s)["idents"].size(), 2u);
  // The login only counts while it is recent, and only for adding an identity.
  EXPECT_EQ(status([&] { accounts.set_password(s, "long enough"); }), 403);
  clock.advance_minutes(11);
  EXPECT_EQ(status([&] { accounts.bind(s, "phone", "13900139000", send("13900139000", "bind", s, "phone")); }), 403);
}

TEST(Credentials, NormaliseAndMask) {
  EXPECT_EQ(normalise_target("phone", "+86 138 0013 8000").has_value(), false);  // 13 digits with the country code
  EXPECT_EQ(normalise_target("phone", "138-0013-8000")->value, "13800138000");
  // The value keeps the capitals as typed; only the key is lower-cased.
  EXPECT_EQ(normalise_target("email", "  Ab@Example.com ")->value, "Ab@Example.com");
  EXPECT_EQ(normalise_target("email", "  Ab@Example.com ")->key, "ab@example.com");
  EXPECT_FALSE(normalise_target("email", "a@b").has_value());
  EXPECT_FALSE(normalise_target("email", "a b@c.cn").has_value());
  EXPECT_EQ(mask("phone", "13800138000"), "138****8000");
  EXPECT_EQ(mask("email", "alice@b.cn"), "al***@b.cn");
  std::string h = hash_password("pässwörd-123");
  EXPECT_EQ(h.rfind("$argon2id$", 0), 0u);
  // The hash text carries its own cost settings, so a change to them shows up here.
  EXPECT_NE(h.find("m=19456,t=2"), std::string::npos);
  EXPECT_TRUE(verify_password(h, "pässwörd-123"));
  EXPECT_FALSE(verify_password(h, "pässwörd-124"));
}

}  // namespace
