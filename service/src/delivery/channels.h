// The ways a code can travel. Each channel either delivers the code or throws DeliveryFailed with
// a reason for the service log (never the code itself).
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "auth/accounts.h"

namespace mirelle::delivery {

struct DeliveryFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CodeChannel {
 public:
  virtual ~CodeChannel() = default;
  virtual void deliver(const auth::IssuedCode& c) = 0;
  virtual std::string description() const = 0;  // for the start-up line; names no secret
};

struct SmtpSettings {
  std::string url;  // smtp://host:587 (STARTTLS) or smtps://host:465 (TLS from the start)
  std::string user;
  std::string password;
  std::string from;
  std::string ca_file;  // certificate authorities to trust instead of the system's (own servers)
};

struct SmsSettings {
  std::string url;  // https://…; http:// only on loopback
  std::string body_template;
  std::string content_type;
  std::string auth_header;  // "Name: value", sent as it is
};

// A network call has at most this long, so a send thread is never held for good.
inline constexpr long kConnectTimeoutMs = 5'000;
inline constexpr long kTotalTimeoutMs = 12'000;

std::unique_ptr<CodeChannel> smtp_channel(SmtpSettings s);
std::unique_ptr<CodeChannel> sms_gateway_channel(SmsSettings s);
// The local default: the console and <data-dir>/codes.log.
std::unique_ptr<CodeChannel> console_file_channel(const std::string& code_file);

bool loopback_host(const std::string& host);
std::string url_host(const std::string& url);  // empty when the URL does not parse
std::string url_scheme(const std::string& url);

}  // namespace mirelle::delivery
