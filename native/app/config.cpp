/*
 * Resolves the service address, the captcha script address and the startup hotkey from environment
 * variables, with compiled-in defaults behind them.
 */
#include "app/config.h"

#include "hotkey/accelerator.h"

namespace mirelle {

std::string service_url(const Env& env) {
  auto value = env("ZORV_SERVICE_URL");
  std::string url = value && !value->empty() && is_utf8(*value) ? *value : std::string(kDefaultServiceUrl);
  while (url.size() > 1 && url.back() == '/') url.pop_back();
  return url;
}

std::string captcha_script_url(const Env& env) {
  auto value = env("ZORV_CAPTCHA_SCRIPT_URL");
  return value && !value->empty() && is_utf8(*value) ? *value : std::string(kDefaultCaptchaScriptUrl);
}

// Unlike the two addresses, a variable set to empty text is returned as it is and does not select
// the default.
std::string startup_hotkey(const Env& env) {
  auto value = env("ZORV_SMOKE_HOTKEY");
  if (value && is_utf8(*value)) return *value;
  return std::string(kDefaultHotkey);
}

}  // namespace mirelle
