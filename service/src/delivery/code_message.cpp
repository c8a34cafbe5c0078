/*
 * Builds the texts of codes and account notices and packs them for mail or an SMS gateway. Mail
 * goes from subject and body through the base64 helpers into one complete message; for a gateway,
 * a request template is filled with values escaped for its body type. A purpose of "notice"
 * switches the subject, body and SMS text from the code wording to the notice wording. Nothing
 * here sends anything or keeps state between calls.
 */
#include "delivery/code_message.h"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <ctime>

namespace mirelle::delivery {

namespace {
constexpr const char* kProduct = "Mirelle";

// Rounds up, so 61,000 ms reads as 2 minutes and exactly 300,000 ms as 5.
long long minutes_of(const auth::IssuedCode& c) { return (c.valid_for + 59'999) / 60'000; }

std::string base64(const std::string& bytes) {
  // The encoded length counts the terminating NUL that libsodium writes, so the buffer needs room
  // for it before it is cut off.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// '=' and '?' fail because they delimit encoded-words. Control characters fail too, so a value
// with a line break is sent as base64 and cannot start a new header line.
bool plain_header_text(const std::string& s) {
  for (unsigned char ch : s)
    if (ch < 0x20 || ch >= 0x7f || ch == '=' || ch == '?') return false;
  return true;
}

// Length of the UTF-8 sequence that starts with `lead`.
size_t utf8_length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

std::string json_string_escape(const std::string& s) {
  std::string out;
  // Reading bytes as unsigned keeps UTF-8 bytes from 0x80 up out of the control-character branch;
  // they are copied unchanged, as JSON allows.
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out;
}

// Escapes byte by byte: a space becomes %20, '+' becomes %2B, and a three-byte Chinese character
// becomes three %XX groups.
std::string form_escape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}
}  // namespace

std::string purpose_words(const std::string& purpose) {
  if (purpose == "verify") return "身份验证";
  if (purpose == "bind") return "绑定";
  return "登录";
}

// The change is split at its first dash, so "phone-changed" gives kind "phone" and what "changed".
// The kind says which sign-in method changed, while c.kind says where this notice arrives; the two
// can differ. Keep tabs and line breaks out of these texts, because the console channel writes
// them as one field of a tab-separated line.
std::string notice_text(const auth::IssuedCode& c) {
  auto dash = c.change.find('-');
  std::string kind = c.change.substr(0, dash);
  std::string what = dash == std::string::npos ? "" : c.change.substr(dash + 1);
  std::string word = kind == "phone" ? "手机号" : "邮箱";
  std::string here = c.kind == "phone" ? "这个手机号" : "这个邮箱";
  std::string account = "你的 " + std::string(kProduct) + " 账号";
  std::string not_you = "如果这不是你本人的操作，";
  if (kind == "password")
    return account + (what == "set" ? "刚刚设置了登录密码。" : "的密码刚刚被修改。") + not_you +
           "请用验证码登录，在「账号与安全」里重新设置密码，并退出其他所有设备。";
  // Has to come before the plain "changed" case, which would otherwise catch these notices and
  // leave out the undo offer.
  if (what == "changed" && c.undo_for > 0) {
    // Whole days round down, so 36 hours is announced as 1 day and never promises too much. Below
    // one day the text switches to minutes, rounded up: 90,000 ms reads as 2.
    long long days = c.undo_for / (24LL * 3600 * 1000);
    std::string within = days >= 1 ? std::to_string(days) + " 天内" : std::to_string((c.undo_for + 59'999) / 60'000) + " 分钟内";
    return account + "的登录" + word + "刚刚从" + here + "换成了 " + c.detail + "。" + not_you + "请在" + within + "用" +
           here + "获取验证码登录：这次更改会被撤销，之后设置的密码会被清除，其他设备全部退出。";
  }
  if (what == "changed")
    return account + "的登录" + word + "刚刚换成了 " + c.detail + "。" + not_you +
           "请用验证码登录，在「账号与安全」里检查登录方式，并退出其他所有设备。";
  if (what == "added")
    return account + "刚刚绑定了新的" + word + " " + c.detail + "。" + not_you + "请用" + here +
           "获取验证码登录，在「账号与安全」里解绑它，并退出其他所有设备。";
  if (what == "blocked")
    return "刚才有人用密码登录了" + account + "，想绑定" + word + " " + c.detail +
           "，因为没有先验证身份，已被拦下。如果是你本人，请在「账号与安全」里先验证身份再绑定；如果不是，请尽快用验证码登录，修改密码，并退出其他所有设备。";
  if (what == "removed")
    return here + "刚刚从" + account + "解绑。" + not_you + "请用账号上其他的登录方式登录，在「账号与安全」里重新绑定，并退出其他所有设备。";
  // Any change not named above still gets a general warning.
  return account + "的登录方式刚刚有变动。" + not_you + "请用验证码登录，在「账号与安全」里检查，并退出其他所有设备。";
}

std::string mail_subject(const auth::IssuedCode& c) {
  // Notices must branch off first, since purpose_words calls every purpose it does not know a
  // login.
  if (c.purpose == "notice") return std::string(kProduct) + " 账号安全提醒";
  return std::string(kProduct) + " " + purpose_words(c.purpose) + "验证码";
}

std::string mail_body(const auth::IssuedCode& c) {
  if (c.purpose == "notice") return "你好：\n\n" + notice_text(c) + "\n";
  return "你好：\n\n你的 " + std::string(kProduct) + " " + purpose_words(c.purpose) + "验证码是 " + c.code + "。\n\n" +
         std::to_string(minutes_of(c)) +
         " 分钟内有效，只能用一次。请不要把它告诉别人。\n如果这不是你本人的操作，请忽略这封邮件。\n";
}

std::string sms_text(const auth::IssuedCode& c) {
  if (c.purpose == "notice") return "【" + std::string(kProduct) + "】" + notice_text(c);
  return "【" + std::string(kProduct) + "】你的" + purpose_words(c.purpose) + "验证码是 " + c.code + "，" +
         std::to_string(minutes_of(c)) + " 分钟内有效。如非本人操作，请忽略。";
}

std::string encode_header_words(const std::string& utf8) {
  if (plain_header_text(utf8)) return utf8;
  // 45 bytes of text make 60 base64 characters, 72 with "=?UTF-8?B?" and "?=".
  constexpr size_t kChunk = 45;
  std::string out;
  size_t i = 0;
  // Each encoded-word has to decode to whole characters, so a chunk ends before a character that
  // would pass 45 bytes. Twenty three-byte characters, 60 bytes, become one word of 15 and a
  // second of 5.
  while (i < utf8.size()) {
    size_t end = i;
    while (end < utf8.size()) {
      size_t n = utf8_length(static_cast<unsigned char>(utf8[end]));
      if (end + n - i > kChunk) break;
      end += n;
    }
    if (end == i) end = std::min(utf8.size(), i + kChunk);  // malformed input: cut anyway
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(utf8.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string base64_lines(const std::string& bytes) {
  std::string b = base64(bytes), out;
  // 76 characters carry 57 bytes, so 100 bytes encode to 136 characters on lines of 76 and 60.
  // Empty input gives no line at all.
  for (size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
  return out;
}

std::string rfc5322_date(long long unix_seconds) {
  // Fixed English names keep the date independent of the process locale. The order must match
  // tm_wday, where 0 is Sunday, and tm_mon, where 0 is January.
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // The fields must be UTC because the format below has +0000 written into it; 0 gives "Thu, 01
  // Jan 1970 00:00:00 +0000".
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string compose_mail(const auth::IssuedCode& c, const MailHeaders& h) {
  std::string m;
  m += "From: " + std::string(kProduct) + " <" + h.from + ">\r\n";
  m += "To: <" + c.target + ">\r\n";
  m += "Subject: " + encode_header_words(mail_subject(c)) + "\r\n";
  m += "Date: " + h.date + "\r\n";
  m += "Message-ID: <" + h.message_id + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  // The empty line ends the headers; any header added later has to go above it.
  m += "\r\n";
  m += base64_lines(mail_body(c));
  return m;
}

BodyKind body_kind_for(const std::string& content_type) {
  // A substring match, so a trailing "; charset=UTF-8" does no harm. Every other type, an empty
  // one included, is escaped as JSON.
  return content_type.find("application/x-www-form-urlencoded") != std::string::npos ? BodyKind::form : BodyKind::json;
}

std::string fill_template(const std::string& tmpl, const std::map<std::string, std::string>& values, BodyKind kind) {
  std::string out;
  size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '{') {
      size_t close = tmpl.find('}', i + 1);
      if (close != std::string::npos) {
        // In {"to":"{phone}"} the first brace pairs with the first '}' and yields no known name,
        // so only that brace is copied and the scan goes on to find {phone}.
        auto it = values.find(tmpl.substr(i + 1, close - i - 1));
        if (it != values.end()) {
          // Values go straight to the output and are not scanned again, so a value that contains
          // "{code}" stays literal.
          out += kind == BodyKind::json ? json_string_escape(it->second) : form_escape(it->second);
          i = close + 1;
          continue;
        }
      }
    }
    out += tmpl[i++];
  }
  return out;
}

}  // namespace mirelle::delivery
