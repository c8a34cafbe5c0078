// Which way login codes travel, chosen at start from flags and environment: e-mail over SMTP, text
// messages through an HTTP gateway, or (when neither is set) the console and codes.log.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "auth/accounts.h"
#include "delivery/channels.h"

namespace mirelle::delivery {

struct DeliverySettings {
  std::optional<SmtpSettings> smtp;
  std::optional<SmsSettings> sms;
};

// Flags this unit reads (each also has an environment variable); `--flag value` pairs.
bool is_delivery_flag(const std::string& flag);
std::vector<std::string> delivery_flags();
// Secrets never come from the command line; the flags that would carry them are refused by name.
bool is_secret_flag(const std::string& flag);

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Throws std::runtime_error with a start-up refusal: an incomplete setting, a URL that would send
// codes in the clear, a secret file that others can read.
DeliverySettings load_delivery_settings(const std::map<std::string, std::string>& flags, const EnvLookup& env);

// Reads a secret file; refuses one that is not a regular file of this user or that the group or
// others can read. Surrounding white space (a trailing newline) is dropped.
std::string read_secret_file(const std::string& path);

struct CodeDelivery {
  auth::CodeSink sink;
  std::string description;  // for the start-up line
  bool keeps_codes_local = false;
  std::vector<std::string> kinds;  // the kinds of code it can send: "phone", "email"
};

CodeDelivery make_code_delivery(const DeliverySettings& s, const std::string& code_file);

}  // namespace mirelle::delivery
