/*
 * Turns start-up flags and environment variables into checked delivery settings, and those into
 * one sink that takes login codes. Loading checks the settings and reads secrets, so a bad one
 * throws before a channel is built. With neither channel set up, codes go straight to a local
 * channel on the caller's thread; otherwise a shared Router picks mail or text message and queues
 * the send for its own threads. The URL helpers at the end serve the checks made while loading.
 */
#include "delivery/delivery.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "api/errors.h"
#include "auth/credentials.h"
#include "delivery/send_queue.h"
#include "util/text.h"

namespace mirelle::delivery {

namespace {
struct Setting {
  const char* flag;
  const char* env;
};
constexpr Setting kSmtpUrl{"--smtp-url", "ZORV_SMTP_URL"};
constexpr Setting kSmtpUser{"--smtp-user", "ZORV_SMTP_USER"};
constexpr Setting kSmtpFrom{"--smtp-from", "ZORV_SMTP_FROM"};
constexpr Setting kSmtpPasswordFile{"--smtp-password-file", "ZORV_SMTP_PASSWORD_FILE"};
constexpr Setting kSmtpCaFile{"--smtp-ca-file", "ZORV_SMTP_CA_FILE"};
constexpr Setting kSmsUrl{"--sms-url", "ZORV_SMS_URL"};
constexpr Setting kSmsTemplate{"--sms-template", "ZORV_SMS_TEMPLATE"};
constexpr Setting kSmsContentType{"--sms-content-type", "ZORV_SMS_CONTENT_TYPE"};
constexpr Setting kSmsAuthHeaderFile{"--sms-auth-header-file", "ZORV_SMS_AUTH_HEADER_FILE"};
// A setting missing from this array is unknown to is_delivery_flag and delivery_flags, even if the
// loading code reads it. The two secret variables below stay out because they have no flag of
// their own.
constexpr Setting kAll[] = {kSmtpUrl, kSmtpUser, kSmtpFrom, kSmtpPasswordFile, kSmtpCaFile,
                            kSmsUrl,  kSmsTemplate, kSmsContentType, kSmsAuthHeaderFile};
constexpr const char* kSmtpPasswordEnv = "ZORV_SMTP_PASSWORD";
constexpr const char* kSmsAuthHeaderEnv = "ZORV_SMS_AUTH_HEADER";
constexpr const char* kDefaultSmsTemplate = R"({"phone":"{phone}","text":"{text}"})";

constexpr const char* kNoMail = "暂时不能发邮箱验证码，请用手机号登录";
constexpr const char* kNoSms = "暂时不能发短信验证码，请用邮箱登录";

std::optional<std::string> setting(const Setting& s, const std::map<std::string, std::string>& flags,
                                   const EnvLookup& env) {
  // The flag wins over the environment. An empty value counts as not set in both places, so an
  // empty flag falls through to the variable instead of clearing it.
  if (auto it = flags.find(s.flag); it != flags.end() && !it->second.empty()) return it->second;
  if (auto v = env(s.env); v && !v->empty()) return v;
  return std::nullopt;
}

bool has_control_chars(const std::string& s) {
  // Bytes are read as unsigned: where char is signed, the bytes of UTF-8 text would be negative,
  // fall below 0x20 and be refused as control characters.
  for (unsigned char ch : s)
    if (ch < 0x20 || ch == 0x7f) return true;
  return false;
}

std::string secret(const char* env_name, const Setting& file_setting, const std::map<std::string, std::string>& flags,
                   const EnvLookup& env) {
  // A configured file wins over the plain variable, and a file that cannot be used throws rather
  // than falling back. The file's text comes back trimmed, the variable's value as it stands.
  if (auto path = setting(file_setting, flags, env)) return read_secret_file(*path);
  return env(env_name).value_or("");
}

SmtpSettings smtp_settings(const std::string& url, const std::map<std::string, std::string>& flags, const EnvLookup& env) {
  std::string scheme = url_scheme(url);
  // url_scheme and url_host return an empty string for a URL that does not parse, so a malformed
  // one is refused here too.
  if ((scheme != "smtp" && scheme != "smtps") || url_host(url).empty())
    throw std::runtime_error("ZORV_SMTP_URL must look like smtp://host:587 (STARTTLS) or smtps://host:465 (TLS): " + url);
  SmtpSettings s{url, setting(kSmtpUser, flags, env).value_or(""), secret(kSmtpPasswordEnv, kSmtpPasswordFile, flags, env),
                 setting(kSmtpFrom, flags, env).value_or(""), setting(kSmtpCaFile, flags, env).value_or("")};
  auto at = s.from.find('@');
  // Wants a bare address with something on both sides of the first '@': "a@b" passes, while "@b"
  // (at is 0) and "a@" (at + 1 equals the size, 2) are refused. A form with a display name and
  // angle brackets fails on the last test.
  if (s.from.empty() || at == std::string::npos || at == 0 || at + 1 == s.from.size() || has_control_chars(s.from) ||
      s.from.find_first_of(" <>\"") != std::string::npos)
    throw std::runtime_error("e-mail delivery needs a sender address: --smtp-from or ZORV_SMTP_FROM (name@example.com)");
  if (!s.user.empty() && s.password.empty())
    throw std::runtime_error("the SMTP login " + s.user + " needs a password: ZORV_SMTP_PASSWORD or a password file");
  if (has_control_chars(s.user) || has_control_chars(s.password))
    throw std::runtime_error("the SMTP login or password holds control characters");
  return s;
}

SmsSettings sms_settings(const std::string& url, const std::map<std::string, std::string>& flags, const EnvLookup& env) {
  std::string scheme = url_scheme(url);
  std::string host = url_host(url);
  // Plain http is accepted only when the host is this machine, since the codes would otherwise
  // cross the network unencrypted.
  if (host.empty() || !(scheme == "https" || (scheme == "http" && loopback_host(host))))
    throw std::runtime_error("ZORV_SMS_URL must be an https:// address (http:// only for this machine): " + url);
  // Template and content type default independently: a custom template that is not JSON needs its
  // content type set as well.
  SmsSettings s{url, setting(kSmsTemplate, flags, env).value_or(kDefaultSmsTemplate),
                setting(kSmsContentType, flags, env).value_or("application/json; charset=UTF-8"),
                secret(kSmsAuthHeaderEnv, kSmsAuthHeaderFile, flags, env)};
  // Both values become header lines of the gateway request, where a line break inside one would
  // start another header.
  if (has_control_chars(s.content_type) || has_control_chars(s.auth_header))
    throw std::runtime_error("the gateway's content type or auth header holds control characters");
  if (!s.auth_header.empty() && s.auth_header.find(':') == std::string::npos)
    throw std::runtime_error("the gateway auth header must read \"Name: value\"");
  return s;
}

constexpr const char* kQueueFull = "验证码发送的人太多，请稍后再试";
// With 4 sends in hand and 512 waiting, the next push is refused, and Router::deliver answers that
// the service is unavailable.
constexpr int kSendThreads = 4;
constexpr size_t kQueuedSends = 512;

// Chooses the channel at once (a kind without one is refused in the answer), then sends on the
// queue's threads. A send that fails is logged for whoever runs the service, with the target
// masked; the code itself never reaches a log, and the one who asked simply gets no code.
class Router {
 public:
  // Null marks a channel that is not set up. Both are filled in before the sink is handed out and
  // read without a lock, so they must not change afterwards.
  std::shared_ptr<CodeChannel> mail, sms;
  SendQueue queue{kSendThreads, kQueuedSends};

  void deliver(const auth::IssuedCode& c) {
    // A kind other than "phone" is treated as e-mail.
    bool phone = c.kind == "phone";
    std::shared_ptr<CodeChannel> channel = phone ? sms : mail;
    if (!channel) throw ApiError(503, phone ? kNoSms : kNoMail);
    // The task captures the channel pointer and the code by value, because it runs on another
    // thread after the caller's reference may have ended.
    if (!queue.push([channel, c] { send(*channel, c); })) throw ApiError::unavailable(kQueueFull, 30);
  }

  static void send(CodeChannel& channel, const auth::IssuedCode& c) {
    try {
      // Only DeliveryFailed is handled here; other standard exceptions travel on to
      // SendQueue::run, which logs them without the purpose or the masked target.
      channel.deliver(c);
    } catch (const DeliveryFailed& e) {
      std::fprintf(stderr, "mirelle-service: %s code to %s not delivered: %s\n", c.purpose.c_str(),
                   auth::mask(c.kind, c.target).c_str(), e.what());
      std::fflush(stderr);
    }
  }
};
}  // namespace

bool is_delivery_flag(const std::string& flag) {
  for (const auto& s : kAll)
    if (flag == s.flag) return true;
  return false;
}

std::vector<std::string> delivery_flags() {
  std::vector<std::string> out;
  for (const auto& s : kAll) out.emplace_back(s.flag);
  return out;
}

// These names are absent from kAll, so is_delivery_flag does not know them. The flags that name a
// secret's file are separate and allowed.
bool is_secret_flag(const std::string& flag) {
  return flag == "--smtp-password" || flag == "--sms-auth-header";
}

std::string read_secret_file(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks below use the open
  // descriptor, so they hold for the very file that is read, even if the path is replaced
  // meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw std::runtime_error("cannot read the secret file " + path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("the secret file " + path + " is not a regular file");
  }
  // The mask 077 covers the permission bits of group and others: 0600 & 077 is 0 and passes, 0640
  // & 077 is 040 and is refused.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw std::runtime_error("the secret file " + path + " must belong to this user and be readable by nobody else (mode " +
                             mode + "; chmod 600 it)");
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return trim(text);
}

DeliverySettings load_delivery_settings(const std::map<std::string, std::string>& flags, const EnvLookup& env) {
  DeliverySettings out;
  // The URL alone switches a channel on. Without it the channel's other settings are neither read
  // nor checked.
  if (auto url = setting(kSmtpUrl, flags, env)) out.smtp = smtp_settings(*url, flags, env);
  if (auto url = setting(kSmsUrl, flags, env)) out.sms = sms_settings(*url, flags, env);
  return out;
}

CodeDelivery make_code_delivery(const DeliverySettings& s, const std::string& code_file) {
  if (!s.smtp && !s.sms) {
    std::shared_ptr<CodeChannel> local = console_file_channel(code_file);
    return {[local](const auth::IssuedCode& c) { local->deliver(c); },
            "login codes: " + local->description() + " (no mail or text-message delivery configured)", true,
            {"phone", "email"}};
  }
  // The sink shares ownership of the router, which cannot be copied because it holds a SendQueue.
  // When the last owner lets go, the queue's destructor joins the sending threads.
  auto router = std::make_shared<Router>();
  if (s.smtp) router->mail = smtp_channel(*s.smtp);
  if (s.sms) router->sms = sms_gateway_channel(*s.sms);
  std::string text = "login codes: " + (router->mail ? router->mail->description() : "no e-mail codes") + "; " +
                     (router->sms ? router->sms->description() : "no text-message codes");
  std::vector<std::string> kinds;
  if (router->sms) kinds.push_back("phone");
  if (router->mail) kinds.push_back("email");
  return {[router](const auth::IssuedCode& c) { router->deliver(c); }, text, false, kinds};
}

bool loopback_host(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

namespace {
// Gives an empty string when the URL does not parse or lacks the part. The text is copied into out
// before curl_free releases curl's buffer.
std::string url_part(const std::string& url, CURLUPart part) {
  CURLU* u = curl_url();
  std::string out;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* v = nullptr;
    if (curl_url_get(u, part, &v, 0) == CURLUE_OK && v) out = v;
    curl_free(v);
  }
  curl_url_cleanup(u);
  return out;
}
}  // namespace

std::string url_host(const std::string& url) { return url_part(url, CURLUPART_HOST); }
std::string url_scheme(const std::string& url) { return url_part(url, CURLUPART_SCHEME); }

}  // namespace mirelle::delivery
