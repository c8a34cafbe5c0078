// The words a login, verify or bind code travels in: the mail and the text message. Pure text work.
#pragma once
#include <map>
#include <string>

#include "auth/accounts.h"

namespace mirelle::delivery {

// What the code is for, in the words the message uses ("登录", "身份验证", "绑定").
std::string purpose_words(const std::string& purpose);

// For a notice (purpose "notice"): what changed on the account and what to do if it was not the
// owner, in one paragraph.
std::string notice_text(const auth::IssuedCode& c);

std::string mail_subject(const auth::IssuedCode& c);
std::string mail_body(const auth::IssuedCode& c);
std::string sms_text(const auth::IssuedCode& c);

// RFC 2047 "B" encoded-words for a header value, each under the 75-character limit, folded
// onto continuation lines; pure ASCII without specials stays as it is.
std::string encode_header_words(const std::string& utf8);

std::string base64_lines(const std::string& bytes);  // 76-character lines ended by CRLF

struct MailHeaders {
  std::string from;        // bare address
  std::string date;        // RFC 5322 date
  std::string message_id;  // without the angle brackets
};
std::string rfc5322_date(long long unix_seconds);

// The whole message as it goes over SMTP: CRLF line ends, UTF-8 headers encoded, body in base64.
std::string compose_mail(const auth::IssuedCode& c, const MailHeaders& h);

// Replaces {name} in a request template with the named value, escaped for the body type: inside a
// JSON string for "application/json…", percent-encoded for a form. Unknown names stay as written.
enum class BodyKind { json, form };
BodyKind body_kind_for(const std::string& content_type);
std::string fill_template(const std::string& tmpl, const std::map<std::string, std::string>& values, BodyKind kind);

}  // namespace mirelle::delivery
