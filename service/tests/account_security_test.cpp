// Takeover, guessing and password rules of accounts, over a real store with a clock the test moves.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "api/client_address.h"
#include "api/errors.h"
#include "auth/accounts.h"
#include "auth/credentials.h"
#include "auth/limits.h"
#include "auth/passwords.h"
#include "delivery/channels.h"
#include "delivery/code_message.h"
#include "test_support.h"

using namespace mirelle;
using namespace mirelle::auth;

namespace {

constexpr Millis kMinute = 60 * 1000;

TEST(Limits, AStreakLocksEveryFifthAndGrowsFromTheHardLimit) {
  StreakPolicy p{5, 15 * kMinute, 100, 15 * kMinute, 24 * 60 * kMinute};
  struct Case {
    int64_t failures;
    Millis lock;  // after that many failures, from the last one
  };
  // Below 100 each fifth failure locks for 15 minutes, so 99 locks nothing. From 100 on each
  // further failure doubles the lock: 101 gives 30 minutes, 104 gives 15 times 16, or 240, and by
  // 200 the cap of one day holds.
  for (const Case& c : std::vector<Case>{{4, 0}, {5, 15 * kMinute}, {99, 0}, {100, 15 * kMinute}, {101, 30 * kMinute},
                                         {104, 240 * kMinute}, {200, 24 * 60 * kMinute}}) {
    SCOPED_TRACE(c.failures);
    // Starts one failure short, so a single call lands on the count under test without playing the
    // whole streak.
    Streak s{c.failures - 1, 0};
    s = after_failure(s, 1000, p);
    EXPECT_EQ(s.count, c.failures);
    // No lock is written as 0, not as the time of the failure.
    EXPECT_EQ(s.locked_until, c.lock ? 1000 + c.lock : 0);
  }
}

TEST(Limits, AThrottleRefusesOnceItsBudgetIsSpentAndEachWaitDoubles) {
  // Three events are allowed, then waits start at 10 minutes and double up to 60; the last value
  // is the day of quiet that clears the strikes.
  ThrottlePolicy p{3, 10 * kMinute, 10 * kMinute, 60 * kMinute, 24 * 60 * kMinute};
  Throttle t;
  Millis now = 0;
  std::vector<Millis> waits;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 3; ++i) {
      auto v = throttle_event(t, now, p);
      ASSERT_TRUE(v.allowed) << "round " << round << " event " << i;
      // The new state comes back in the verdict, and the next event must be judged against it.
      t = v.next;
    }
    auto refused = throttle_event(t, now, p);
    ASSERT_FALSE(refused.allowed);
    waits.push_back(refused.retry_after);
    t = refused.next;
    // One millisecond before the end is still refused. The state this probe returns is dropped, so
    // the probe leaves no trace in the next round.
    EXPECT_FALSE(throttle_event(t, now + refused.retry_after - 1, p).allowed);  // the wait holds
    // Steps exactly to the end of the wait, where the first event of the next round must already
    // pass.
    now += refused.retry_after;
  }
  // The fourth wait would be 80 minutes by doubling and is held at 60.
  EXPECT_EQ(waits, (std::vector<Millis>{10 * kMinute, 20 * kMinute, 40 * kMinute, 60 * kMinute}));
  // A day without a wait forgives the strikes.
  now += 24 * 60 * kMinute;
  // Spends a fresh budget of three, so the refusal after it shows the first wait again, 10 minutes
  // and not 60.
  for (int i = 0; i < 3; ++i) t = throttle_event(t, now, p).next;
  EXPECT_EQ(throttle_event(t, now, p).retry_after, 10 * kMinute);
}

TEST(ClientAddress, OnlyATrustedProxyIsBelievedAboutTheClient) {
  struct Case {
    const char *peer, *forwarded;
    std::vector<std::string> trusted;
    const char* client;
  };
  for (const Case& c : std::vector<Case>{
           {"127.0.0.1", "", {}, "127.0.0.1"},
           {"127.0.0.1", "203.0.113.9", {}, "127.0.0.1"},                           // nobody trusted: header ignored
           {"127.0.0.1", "203.0.113.9", {"127.0.0.1"}, "203.0.113.9"},
           {"127.0.0.1", "6.6.6.6, 203.0.113.9", {"127.0.0.1"}, "203.0.113.9"},     // the client's own entry is not believed
           {"127.0.0.1", "203.0.113.9, 10.0.0.2", {"127.0.0.1", "10.0.0.2"}, "203.0.113.9"},
           {"127.0.0.1", "nonsense", {"127.0.0.1"}, "127.0.0.1"},
           {"127.0.0.1", "", {"127.0.0.1"}, "127.0.0.1"},
           {"127.0.0.2", "203.0.113.9", {"127.0.0.1"}, "127.0.0.2"},
           {"::ffff:127.0.0.1", "2001:db8:1:2:3:4:5:6", {"127.0.0.1"}, "2001:db8:1:2::/64"},
           {"::1", "", {}, "::1"},
       }) {
    SCOPED_TRACE(std::string(c.peer) + " / " + c.forwarded);
    EXPECT_EQ(client_address(c.peer, c.forwarded, c.trusted), c.client);
  }
  EXPECT_EQ(address_key("2001:db8:1:2:aaaa::1"), address_key("2001:db8:1:2:bbbb::2"));  // one /64
  // Text that is no address has an empty key.
  EXPECT_EQ(address_key("not an address"), "");
}

TEST(Passwords, CommonBlankAndControlPasswordsAreRefused) {
  // Common entries are refused in other letter case too, as PassWord shows. The NUL password is
  // built by count, because a literal would end at its first NUL. The last two rows fall outside
  // the length limits, 129 being one too many.
  for (const std::string& p : std::vector<std::string>{"12345678", "password", "PassWord", "iloveyou", "1234567890", "        ",
                              std::string(8, '\0'), "\t\t\t\t\t\t\t\t", "\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000",
                              "short", std::string(129, 'x')}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(password_refusal(p).has_value());
  }
  // Length is counted in characters: the Chinese row has eight of them in 24 bytes. Spaces around
  // other characters are fine, and 128 is the longest length accepted.
  for (const std::string& p : std::vector<std::string>{"correct horse", "长城长城长城长城", "  spaced out  ", std::string(128, 'x')}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(password_refusal(p).has_value());
  }
  // The refusal is the message itself, so comparing it shows that the password fell for being
  // common and not for another rule.
  EXPECT_EQ(*password_refusal("12345678"), "这个密码太常见，很容易被猜到，换一个吧");
}

// The shipped list is a copy of the one Debian ships; where that is installed, nothing is missing.
TEST(Passwords, TheShippedListHoldsEveryEntryOfItsSource) {
  std::ifstream source("/usr/share/john/password.lst");
  if (!source) GTEST_SKIP() << "john-data is not installed";
  std::string line;
  int entries = 0;
  while (std::getline(source, line)) {
    // Just the comment header is skipped; another line that starts with # is an entry like the
    // rest.
    if (line.empty() || line.rfind("#!comment", 0) == 0) continue;
    ++entries;
    EXPECT_TRUE(is_common_password(line)) << line;
  }
  // Without this count an empty or cut-off source would pass, as the loop would have little or
  // nothing to check.
  EXPECT_GT(entries, 3000);
}

TEST(Passwords, NfcAndNfdFormsAreOnePasswordAndOldHashesStillMatch) {
  const std::string composed = "caf\xC3\xA9-cr\xC3\xA8me-9";     // é, è as one code point each
  const std::string decomposed = "cafe\xCC\x81-cre\xCC\x80me-9";  // e + combining accents
  ASSERT_NE(composed, decomposed);
  // Both spellings look the same on screen but differ in bytes; nfc brings the decomposed one to
  // the composed form.
  EXPECT_EQ(nfc(decomposed), composed);
  std::string h = hash_password(decomposed);
  EXPECT_TRUE(verify_password(h, composed));
  EXPECT_TRUE(verify_password(h, decomposed));
  // A hash made from the bytes as typed, before normalising, keeps working for those bytes.
  char old[crypto_pwhash_STRBYTES];
  // Calls libsodium directly to get a hash of the raw decomposed bytes, which hash_password would
  // not give. The limits are 2 passes and 19 MiB.
  ASSERT_EQ(crypto_pwhash_str(old, decomposed.data(), decomposed.size(), 2, 19u << 20), 0);
  EXPECT_TRUE(verify_password(old, decomposed));
  // Normalising joins accents to their letters but does not remove them, so the unaccented word
  // stays a different password.
  EXPECT_FALSE(verify_password(old, "cafe-creme-9"));
}

// Notices travel through the same channels as codes; the code file keeps one per line.
TEST(Notices, EveryChangeHasWordsOnOneLineInMailAndText) {
  struct Case {
    const char* change;
    Millis undo_for;
    const char* words;
  };
  // Each row gives a fragment the notice must contain. Only the replaced email has time to undo,
  // seven days in milliseconds, and its words must name those 7 days.
  for (const Case& c : std::vector<Case>{{"email-changed", 7LL * 24 * 3600 * 1000, "7 天内用这个邮箱获取验证码登录"},
                                         {"phone-changed", 0, "登录手机号刚刚换成了 139****0000"},
                                         {"phone-added", 0, "绑定了新的手机号 139****0000"},
                                         {"email-removed", 0, "这个邮箱刚刚从"},
                                         {"email-blocked", 0, "已被拦下"},
                                         {"password-set", 0, "设置了登录密码"},
                                         {"password-changed", 0, "密码刚刚被修改"}}) {
    SCOPED_TRACE(c.change);
    IssuedCode n;
    n.kind = "email";
    n.purpose = "notice";
    n.target = "a@b.cn";
    n.change = c.change;
    n.detail = "139****0000";
    n.undo_for = c.undo_for;
    std::string words = delivery::notice_text(n);
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_EQ(words.find_first_of("\t\n"), std::string::npos);
    EXPECT_EQ(delivery::mail_subject(n), "Mirelle 账号安全提醒");
    // The mail may put other text around the words, while the text message must be exactly the
    // signature and the words.
    EXPECT_NE(delivery::mail_body(n).find(words), std::string::npos);
    EXPECT_EQ(delivery::sms_text(n), "【Mirelle】" + words);
  }
}

TEST(Notices, AGatewayTemplateWithoutTheWholeTextSendsNoNotice) {
  // The template has places for the phone and the code but none for {text}, so a notice could not
  // show its words.
  delivery::SmsSettings s{"http://127.0.0.1:9/", "{\"phone\":\"{phone}\",\"code\":\"{code}\"}", "application/json", ""};
  auto gateway = delivery::sms_gateway_channel(s);
  IssuedCode n;
  n.kind = "phone";
  n.purpose = "notice";
  n.target = "13800138000";
  n.change = "password-changed";
  try {
    gateway->deliver(n);
    FAIL() << "a notice went out through a code-only template";
  } catch (const delivery::DeliveryFailed& e) {
    // A failed connection could raise the same exception type, so the message must name the
    // missing {text} to prove that the template was the reason.
    EXPECT_NE(std::string(e.what()).find("{text}"), std::string::npos) << e.what();
  }
}

// Runs the real account logic on a temporary database with a clock that moves when told. Codes and
// notices are not delivered but collected in sent, in order, where the helpers and tests read
// them.
class AccountSecurity : public ::testing::Test {
 protected:
  mirelle::testing::TempDb tmp;
  mirelle::testing::FakeClock clock;
  std::vector<IssuedCode> sent;
  // Stays below the database, clock and list it uses: members are built in the order declared and
  // destroyed in reverse.
  Accounts accounts{*tmp.db, clock, [this](const IssuedCode& c) { sent.push_back(c); }};

  std::string send(const std::string& target, const std::string& purpose = "login",
                   const std::optional<Session>& caller = std::nullopt, const std::string& kind = "email",
                   const std::string& client = "") {
    // A refusal throws here, before sent is read, so an older code is never returned in place of a
    // refused one.
    accounts.send_code(kind, target, purpose, caller, client);
    return sent.back().code;
  }
  // Goes the whole way of a client: asks for a code, trades it for a token and resolves the token
  // to a session. An address not seen before gets its account on the way.
  Session code_login(const std::string& target, const std::string& kind = "email") {
    return *accounts.authenticate(accounts.login_with_code(kind, target, send(target, "login", std::nullopt, kind), "d", "W").token);
  }
  // Proves the address with a second code before setting the password. The session returned still
  // comes from a code login; tests that need a password login make one themselves.
  Session with_password(const std::string& owner_email, const std::string& password) {
    Session s = code_login(owner_email);
    accounts.verify_identity(s, "email", owner_email, send(owner_email, "verify", s));
    accounts.set_password(s, password);
    return s;
  }
  std::vector<IssuedCode> notices() const {
    std::vector<IssuedCode> out;
    for (const auto& c : sent)
      if (c.purpose == "notice") out.push_back(c);
    return out;
  }
  // Gives a guess that cannot be right by chance, even when the real code is 000000.
  static std::string wrong(const std::string& code) { return code == "000000" ? "000001" : "000000"; }
  // Turns a refusal into its status; 200 means just that nothing was thrown. Exceptions other than
  // ApiError pass through and fail the test.
  static int status(const std::function<void()>& f) {
    try {
      f();
      return 200;
    } catch (const ApiError& e) {
      return e.status;
    }
  }
};

TEST_F(AccountSecurity, APasswordAloneCannotBindAnIdentityOrEndSessions) {
  Session owner = with_password("owner@b.cn", "correct horse");
  Session attacker = *accounts.authenticate(accounts.login_with_password("owner@b.cn", "correct horse", "x", "Web").token);
  // The code is genuine and goes to the address being bound, so the refusal below cannot come from
  // a wrong code, only from the missing proof of an existing identity.
  std::string code = send("evil@x.cn", "bind", attacker);
  try {
    accounts.bind(attacker, "email", "evil@x.cn", code);
    FAIL() << "the bind went through";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 403);
    EXPECT_TRUE(e.need_verify);
  }
  // Even the right current password does not replace that proof.
  EXPECT_EQ(status([&] { accounts.set_password(attacker, "attacker pass 1", std::string("correct horse")); }), 403);
  EXPECT_EQ(status([&] { accounts.end_other_sessions(attacker); }), 403);
  // The owner's single address shows that the refused bind left nothing behind.
  EXPECT_EQ(accounts.account(owner)["idents"].size(), 1u);
  EXPECT_TRUE(accounts.authenticate(accounts.login_with_code("email", "owner@b.cn", send("owner@b.cn"), "d", "W").token));
  // The bind code was not spent by the refusal: after a proof the same code binds.
  accounts.verify_identity(attacker, "email", "owner@b.cn", send("owner@b.cn", "verify", attacker));
  EXPECT_EQ(status([&] { accounts.bind(attacker, "email", "evil@x.cn", code); }), 200);
}

TEST_F(AccountSecurity, AReplacedAddressIsToldAndSigningInWithItTakesTheChangeBack) {
  Session owner = with_password("owner@b.cn", "correct horse");
  // A second session that must outlive the change of address and password but not the undo at the
  // end.
  std::string other_device = accounts.login_with_code("email", "owner@b.cn", send("owner@b.cn"), "d", "W").token;
  // Drops the codes and any notices of the setup, so the first notice found below belongs to the
  // bind.
  sent.clear();
  accounts.bind(owner, "email", "new@b.cn", send("new@b.cn", "bind", owner));
  accounts.set_password(owner, "changed horse 2");
  auto told = notices();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0].target, "owner@b.cn");
  EXPECT_EQ(told[0].change, "email-changed");
  EXPECT_EQ(told[0].detail, "ne***@b.cn");
  EXPECT_GT(told[0].undo_for, 0);
  EXPECT_NE(delivery::notice_text(told[0]).find("7 天内用这个邮箱获取验证码登录"), std::string::npos);
  EXPECT_EQ(told.back().target, "new@b.cn");  // the password change is told to the identities the account has now
  EXPECT_EQ(told.back().change, "password-changed");
  ASSERT_TRUE(accounts.authenticate(other_device).has_value());

  // Three days on, well within the seven of the undo window.
  clock.advance_minutes(60 * 24 * 3);
  auto back = accounts.login_with_code("email", "owner@b.cn", send("owner@b.cn"), "d", "W");
  EXPECT_FALSE(back.is_new);
  EXPECT_TRUE(back.change_undone);
  Session restored = *accounts.authenticate(back.token);
  EXPECT_EQ(restored.user_id, owner.user_id);
  auto account = accounts.account(restored);
  // One identity is left: the undo removed the new address as well as bringing the old one back.
  ASSERT_EQ(account["idents"].size(), 1u);
  EXPECT_EQ(account["idents"][0]["value"], "owner@b.cn");
  EXPECT_FALSE(account["hasPassword"].get<bool>());  // the password set after the change is gone
  // The new address no longer leads to the owner, so signing in with it reaches another account.
  EXPECT_FALSE(accounts.authenticate(accounts.login_with_code("email", "new@b.cn", send("new@b.cn"), "d", "W").token)->user_id ==
               owner.user_id);
  EXPECT_FALSE(accounts.authenticate(other_device).has_value());  // every other session ended
}

TEST_F(AccountSecurity, AfterTheUndoWindowTheOldAddressStartsAFreshAccount) {
  Session owner = code_login("owner@b.cn");
  accounts.bind(owner, "email", "new@b.cn", send("new@b.cn", "bind", owner));
  // Seven days and one minute, just past the window.
  clock.advance_minutes(60 * 24 * 7 + 1);
  EXPECT_TRUE(accounts.login_with_code("email", "owner@b.cn", send("owner@b.cn"), "d", "W").is_new);
}

TEST_F(AccountSecurity, AnAddedIdentityIsToldToTheOnesTheAccountHad) {
  Session owner = code_login("owner@b.cn");
  accounts.bind(owner, "phone", "13800138000", send("13800138000", "bind", owner, "phone"));
  auto told = notices();
  // Exactly one notice, to the email held before; the phone just added gets none. Nothing was
  // replaced, so there is no time to undo.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].target, "owner@b.cn");
  EXPECT_EQ(told[0].change, "phone-added");
  EXPECT_EQ(told[0].detail, "138****8000");
  EXPECT_EQ(told[0].undo_for, 0);
}

TEST_F(AccountSecurity, AChangeOfPasswordFromAPasswordLoginNeedsTheCurrentOne) {
  with_password("owner@b.cn", "correct horse");
  Session s = *accounts.authenticate(accounts.login_with_password("owner@b.cn", "correct horse", "d", "Web").token);
  EXPECT_TRUE(accounts.account(s)["currentPasswordNeeded"].get<bool>());
  // With the identity proved, the 403 for a missing proof is out of the way and the answers below
  // depend on the passwords alone.
  accounts.verify_identity(s, "email", "owner@b.cn", send("owner@b.cn", "verify", s));
  EXPECT_EQ(status([&] { accounts.set_password(s, "next horse 3"); }), 400);
  EXPECT_EQ(status([&] { accounts.set_password(s, "next horse 3", std::string("wrong horse")); }), 400);
  // The current password is right this time; the new one is refused for being common.
  EXPECT_EQ(status([&] { accounts.set_password(s, "password", std::string("correct horse")); }), 400);
  EXPECT_EQ(status([&] { accounts.set_password(s, "next horse 3", std::string("correct horse")); }), 200);
  // Signing in with the new password shows that it was stored and not merely accepted.
  EXPECT_EQ(status([&] { accounts.login_with_password("owner@b.cn", "next horse 3", "d", "Web"); }), 200);
  // A code login proved the identity, as a reset would: no current password is asked for.
  Session by_code = code_login("owner@b.cn");
  EXPECT_FALSE(accounts.account(by_code)["currentPasswordNeeded"].get<bool>());
}

TEST_F(AccountSecurity, ANewCodeEndsTheOldOneAndEachCodeSurvivesFiveWrongGuesses) {
  std::string first = send("a@b.cn");
  std::string second = send("a@b.cn");
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", first, "d", "W"); }), 400);
  // The dead code's try counted against the live one: three more leave it one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", wrong(second), "d", "W"); }), 400);
  // The dead code and three wrong guesses make four tries, so the right code still passes as the
  // fifth.
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", second, "d", "W"); }), 200);
  std::string third = send("a@b.cn");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", wrong(third), "d", "W"); }), 400);
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "a@b.cn", third, "d", "W"); }), 400);  // dead after five
  EXPECT_EQ(status([&] { code_login("a@b.cn"); }), 200);  // a new code works: the target itself is not locked
}

TEST_F(AccountSecurity, GuessesSpreadOverHoursStillLockTheTargetUntilAPasswordLogin) {
  with_password("a@b.cn", "correct horse");
  std::string code;
  int refused_by_lock = 0;
  for (int guess = 0; guess < 120; ++guess) {
    if (guess % 5 == 0) {
      // A code dies after five wrong guesses, so a new one is asked for every fifth time. When the
      // send is refused the code is cleared, and a fixed guess is used below.
      if (status([&] { code = send("a@b.cn"); }) != 200) code = "";
    }
    int st = status([&] { accounts.login_with_code("email", "a@b.cn", code.empty() ? "123456" : wrong(code), "d", "W"); });
    // The first 99 guesses must fail as plain wrong codes, without a lock showing; later ones may
    // answer 400 or 429.
    if (guess < 99) {
      EXPECT_EQ(st, 400) << "guess " << guess;
    }
    if (st == 429) ++refused_by_lock;
    // At 20 minutes a guess, the 120 guesses cover 40 hours.
    clock.advance_minutes(20);  // far longer than any quiet period that used to forgive
  }
  EXPECT_GT(refused_by_lock, 0);
  // Locked: even a right code is refused.
  EXPECT_EQ(status([&] { code_login("a@b.cn"); }), 429);
  // The clock stands still between the 429 above and the 200 below, so it is this login that lifts
  // the lock and not the passing of time.
  accounts.login_with_password("a@b.cn", "correct horse", "d", "Web");
  EXPECT_EQ(status([&] { code_login("a@b.cn"); }), 200);
}

TEST_F(AccountSecurity, ASprayerIsSlowedWhileAnotherClientIsNot) {
  std::vector<int> statuses;
  for (int i = 0; i < 40; ++i)
    statuses.push_back(status([&] { send("t" + std::to_string(i) + "@b.cn", "login", std::nullopt, "email", "198.51.100.7"); }));
  // Each send goes to a new target, so the shared client address is what runs out, after 30 sends.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 30);
  EXPECT_EQ(statuses.back(), 429);
  EXPECT_EQ(status([&] { send("family@b.cn", "login", std::nullopt, "email", "203.0.113.5"); }), 200);
  // Outlasts the first wait of 10 minutes, so the client has a full budget again but keeps its
  // strike.
  clock.advance_minutes(11);
  // Not wrapped in status, so a refusal among these 30 would throw and fail the test.
  for (int i = 0; i < 30; ++i) send("u" + std::to_string(i) + "@b.cn", "login", std::nullopt, "email", "198.51.100.7");
  try {
    send("late@b.cn", "login", std::nullopt, "email", "198.51.100.7");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 429);
    // Twice 10 minutes is 20; the bound leaves a minute of slack.
    EXPECT_GT(e.retry_after_s, 19 * 60);  // the second wait is twice the first
  }
}

TEST_F(AccountSecurity, WrongGuessesFromOneClientAcrossTargetsAreSlowed) {
  std::vector<int> statuses;
  for (int i = 0; i < 35; ++i)
    statuses.push_back(status([&] {
      // No code was sent to these targets, so a guess can only fail: 400 while the client's budget
      // lasts, 429 after 30.
      accounts.login_with_code("email", "v" + std::to_string(i) + "@b.cn", "123456", "d", "W", "198.51.100.7");
    }));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 30);
  EXPECT_EQ(statuses.back(), 429);
  // The same target guessed from another address gets a plain 400, so the limit sits on the client
  // and not on the target.
  EXPECT_EQ(status([&] { accounts.login_with_code("email", "v1@b.cn", "123456", "d", "W", "203.0.113.5"); }), 400);
}

}  // namespace
