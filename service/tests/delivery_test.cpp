/*
 * Checks how a one-time code leaves the service: the mail or text message built from it, the
 * settings that say where it goes, and what becomes of a code that could not be delivered. The
 * message tests take the built text apart again with libsodium and compare it with the original
 * words. The settings tests hand in flags and a lookup function in place of environment variables,
 * and match on part of the error text. The last test gives Accounts a delivery callback that
 * throws on demand, then counts sends against the limit.
 */
#include <sys/stat.h>

#include <fstream>

#include "api/errors.h"
#include "delivery/code_message.h"
#include "delivery/delivery.h"
#include "test_support.h"

using namespace mirelle;
using namespace mirelle::delivery;

namespace {

std::string unbase64(const std::string& b64) {
  // Base64 turns four characters into at most three bytes, so a buffer as long as the input is
  // large enough; len then trims it.
  std::string out(b64.size(), '\0');
  size_t len = 0;
  // Line breaks are skipped so that a wrapped mail body decodes too. With a null end pointer
  // libsodium fails on input it cannot read to the end, so stray characters show up here.
  EXPECT_EQ(0, sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(),
                                 "\r\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL));
  out.resize(len);
  return out;
}

// Decodes a header value made of "=?UTF-8?B?…?=" words and checks each word's length on the way.
std::string decode_header_words(const std::string& v) {
  // Text outside the encoded words is dropped, so a subject that was only partly encoded comes
  // back shorter and fails the comparison.
  std::string out;
  size_t i = 0;
  while ((i = v.find("=?UTF-8?B?", i)) != std::string::npos) {
    // The marker "=?UTF-8?B?" is 10 characters long. The 75 allowed by the mail standard covers
    // the whole word, so the marker and the closing "?=" are counted.
    size_t end = v.find("?=", i + 10);
    EXPECT_LE(end + 2 - i, 75u) << "encoded-word too long";
    out += unbase64(v.substr(i + 10, end - i - 10));
    i = end + 2;
  }
  return out;
}

// A kind other than "email" gets the phone number as its target. The validity is 600000 ms, which
// the expected messages state as 10 minutes.
auth::IssuedCode code(const std::string& purpose, const std::string& kind = "email") {
  return {.kind = kind, .purpose = purpose, .target = kind == "email" ? "Li.Na@example.cn" : "13800138000", .code = "042917", .valid_for = 10 * 60 * 1000};
}

TEST(CodeMessage, HeaderWordsRoundTripWithinTheLengthLimit) {
  // The second text needs several words: 75 characters less 12 for the markers leave room for 60
  // of base64, or 45 bytes, and its ASCII part alone has 60.
  for (std::string text : {std::string("Mirelle 登录验证码"), std::string(60, 'x') + "：" + std::string("中文标题很长很长很长很长很长很长很长很长很长很长很长很长")}) {
    std::string enc = encode_header_words(text);
    EXPECT_EQ(std::string::npos, enc.find_first_of("\x80\xff")) << enc;
    EXPECT_EQ(text, decode_header_words(enc));
  }
  // Pure ASCII must pass through unencoded. It is compared directly, since the decoder would
  // return nothing for it.
  EXPECT_EQ("Plain subject", encode_header_words("Plain subject"));
}

TEST(CodeMessage, MailIsUtf8PlainTextSayingCodePurposeAndValidity) {
  struct Case {
    std::string purpose, words;
  };
  for (const auto& [purpose, words] : std::vector<Case>{{"login", "登录"}, {"verify", "身份验证"}, {"bind", "绑定"}}) {
    std::string mail = compose_mail(code(purpose), {"codes@example.cn", rfc5322_date(0), "abc@example.cn"});
    auto split = mail.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, split);
    // The head keeps the first CRLF of the blank line, so the last header also ends in "\r\n" and
    // can be found like the others.
    std::string head = mail.substr(0, split + 2), body = mail.substr(split + 4);
    EXPECT_NE(std::string::npos, head.find("From: Mirelle <codes@example.cn>\r\n"));
    EXPECT_NE(std::string::npos, head.find("To: <Li.Na@example.cn>\r\n"));
    EXPECT_NE(std::string::npos, head.find("Content-Type: text/plain; charset=UTF-8\r\n"));
    EXPECT_NE(std::string::npos, head.find("Content-Transfer-Encoding: base64\r\n"));
    EXPECT_NE(std::string::npos, head.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"));
    // The loop variable is unsigned on purpose: as a signed char, a byte from 0x80 up would be
    // negative and pass the check.
    for (unsigned char ch : head) EXPECT_LT(ch, 0x80) << "headers must be ASCII";
    auto subject_at = head.find("Subject: ") + 9;
    // Reading up to the first CRLF is enough here, as the longest subject has 29 bytes of text and
    // fits in one encoded word.
    EXPECT_EQ("Mirelle " + words + "验证码", decode_header_words(head.substr(subject_at, head.find("\r\n", subject_at) - subject_at)));
    EXPECT_EQ("你好：\n\n你的 Mirelle " + words +
                  "验证码是 042917。\n\n10 分钟内有效，只能用一次。请不要把它告诉别人。\n如果这不是你本人的操作，请忽略这封邮件。\n",
              unbase64(body));
  }
}

TEST(CodeMessage, TemplateValuesAreEscapedForTheBodyType) {
  // The text holds a quote, a real line break, an ampersand and a space, each of which could break
  // one of the two body types.
  std::map<std::string, std::string> v{{"phone", "13800138000"}, {"text", "说\"你好\"\n& 再见"}};
  struct Case {
    std::string tmpl;
    BodyKind kind;
    std::string want;
  };
  // Only the values are escaped, not the template around them. An unknown placeholder stays as it
  // stands, and a space in a form becomes %20, not a plus sign.
  for (const auto& c : std::vector<Case>{
           {R"({"to":"+86{phone}","msg":"{text}","x":"{unknown}"})", BodyKind::json,
            R"({"to":"+8613800138000","msg":"说\"你好\"\n& 再见","x":"{unknown}"})"},
           {"to={phone}&msg={text}", BodyKind::form, "to=13800138000&msg=%E8%AF%B4%22%E4%BD%A0%E5%A5%BD%22%0A%26%20%E5%86%8D%E8%A7%81"},
       })
    EXPECT_EQ(c.want, fill_template(c.tmpl, v, c.kind));
  EXPECT_EQ(BodyKind::form, body_kind_for("application/x-www-form-urlencoded"));
  EXPECT_EQ(BodyKind::json, body_kind_for("application/json; charset=UTF-8"));
  EXPECT_EQ("【Mirelle】你的绑定验证码是 042917，10 分钟内有效。如非本人操作，请忽略。", sms_text(code("bind", "phone")));
}

class SecretFile : public ::testing::Test {
 protected:
  mirelle::testing::TempDb tmp;  // a private temporary directory
  std::string write(const std::string& text, mode_t mode) {
    std::string path = (tmp.dir / "secret").string();
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode changes and the caller reads it. The explicit chmod makes the mode independent of the
    // umask.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
};

TEST_F(SecretFile, OnlyAFileNobodyElseCanReadIsTaken) {
  // The newline an editor leaves at the end is not part of the secret.
  EXPECT_EQ("hunter2-long", read_secret_file(write("hunter2-long\n", 0600)));
  // 0640 opens the file to the group alone and 0604 to others alone, so either read bit must be
  // enough for a refusal.
  for (mode_t open_mode : {0644, 0640, 0604}) {
    try {
      read_secret_file(write("x", open_mode));
      ADD_FAILURE() << "mode " << open_mode << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("chmod 600")) << e.what();
    }
  }
}

TEST(DeliverySettings, RefusesSettingsThatWouldSendCodesInTheClearOrNowhere) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"ZORV_SMTP_URL", "smtp://mail.example.cn:587"}, {"ZORV_SMTP_FROM", "codes@example.cn"}}, ""},
      {{{"ZORV_SMTP_URL", "smtps://mail.example.cn:465"}, {"ZORV_SMTP_FROM", "codes@example.cn"}, {"ZORV_SMTP_USER", "codes"}, {"ZORV_SMTP_PASSWORD", "pw"}}, ""},
      {{{"ZORV_SMTP_URL", "smtp://mail.example.cn:587"}}, "sender address"},
      {{{"ZORV_SMTP_URL", "smtp://mail.example.cn:587"}, {"ZORV_SMTP_FROM", "a@b.cn\r\nBcc: x@y.cn"}}, "sender address"},
      {{{"ZORV_SMTP_URL", "http://mail.example.cn"}, {"ZORV_SMTP_FROM", "codes@example.cn"}}, "smtp://"},
      {{{"ZORV_SMTP_URL", "smtp://mail.example.cn:587"}, {"ZORV_SMTP_FROM", "codes@example.cn"}, {"ZORV_SMTP_USER", "codes"}}, "needs a password"},
      {{{"ZORV_SMS_URL", "https://sms.example.cn/send"}, {"ZORV_SMS_AUTH_HEADER", "Authorization: Bearer t"}}, ""},
      {{{"ZORV_SMS_URL", "http://127.0.0.1:9/send"}}, ""},
      {{{"ZORV_SMS_URL", "http://sms.example.cn/send"}}, "https://"},
      {{{"ZORV_SMS_URL", "https://sms.example.cn/send"}, {"ZORV_SMS_AUTH_HEADER", "Bearer t"}}, "Name: value"},
  };
  for (const auto& c : cases) {
    EnvLookup env = [&](const std::string& n) -> std::optional<std::string> {
      auto it = c.env.find(n);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    std::string got;
    try {
      load_delivery_settings({}, env);
    } catch (const std::runtime_error& e) {
      got = e.what();
    }
    // An accepted case must leave no message at all; comparing with "" prints the unexpected one
    // when it fails.
    if (c.error.empty())
      EXPECT_EQ("", got);
    else
      EXPECT_NE(std::string::npos, got.find(c.error)) << "want \"" << c.error << "\", got \"" << got << "\"";
  }
}

TEST(DeliverySettings, AFlagWinsOverItsEnvironmentVariable) {
  EnvLookup env = [](const std::string& n) -> std::optional<std::string> {
    if (n == "ZORV_SMTP_FROM") return "env@example.cn";
    if (n == "ZORV_SMTP_URL") return "smtp://env.example.cn:587";
    return std::nullopt;
  };
  // Only the URL is given as a flag, so the sender must still come from the environment: the
  // choice is made per setting, not for the whole group.
  auto s = load_delivery_settings({{"--smtp-url", "smtps://flag.example.cn:465"}}, env);
  ASSERT_TRUE(s.smtp);
  EXPECT_EQ("smtps://flag.example.cn:465", s.smtp->url);
  EXPECT_EQ("env@example.cn", s.smtp->from);
  // The password flag is known as secret but is not among the ordinary delivery flags, so code
  // that handles flags has to ask both questions.
  EXPECT_TRUE(is_secret_flag("--smtp-password"));
  EXPECT_FALSE(is_delivery_flag("--smtp-password"));
}

// A code whose delivery failed is withdrawn: it does not log in and does not use up a send.
TEST(CodeDeliveryFailure, WithdrawsTheCode) {
  mirelle::testing::TempDb tmp;
  mirelle::testing::FakeClock clock;
  bool fail = true;
  std::vector<std::string> delivered;
  // The callback holds fail by reference, so the same Accounts, with the same send history, goes
  // from failing to working when the flag changes.
  auth::Accounts accounts{*tmp.db, clock, [&](const auth::IssuedCode& c) {
                            if (fail) throw ApiError(502, "验证码邮件没有发出去，请稍后再试");
                            delivered.push_back(c.code);
                          }};
  auth::AuthRules rules;
  std::string failed_code;
  // Two tries more than the limit: if failed sends counted, the last ones would answer 429 instead
  // of 502.
  for (int i = 0; i < rules.sends_per_window + 2; ++i) {
    try {
      accounts.send_code("email", "a@b.cn", "login", std::nullopt);
      ADD_FAILURE() << "a failed delivery answered as sent";
    } catch (const ApiError& e) {
      EXPECT_EQ(502, e.status);
    }
  }
  fail = false;
  // The test never moves the clock, so the full allowance must still be there after the failures,
  // and one send more must meet the limit.
  for (int i = 0; i < rules.sends_per_window; ++i) accounts.send_code("email", "a@b.cn", "login", std::nullopt);
  EXPECT_EQ(static_cast<size_t>(rules.sends_per_window), delivered.size());
  try {
    accounts.send_code("email", "a@b.cn", "login", std::nullopt);
    ADD_FAILURE() << "send limit gone";
  } catch (const ApiError& e) {
    EXPECT_EQ(429, e.status);
  }
}

}  // namespace
