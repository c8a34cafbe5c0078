#pragma once
// The compiled-in application configuration: identity, the two windows and the tray menu.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/env.h"
#include "mirelle/release.h"
#include "platform/platform.h"

namespace mirelle {

inline constexpr std::string_view kProductName = "Mirelle";
inline constexpr std::string_view kVersion = release::kVersion;
inline constexpr std::string_view kBundleId = "com.mirelle.app";

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kCaptureLabel = "capture";

// Pages are served under this origin only; nothing else may load in a view.
inline constexpr std::string_view kAppScheme = "mirelle";
inline constexpr std::string_view kAppOrigin = "mirelle://app";

inline constexpr std::string_view kDefaultServiceUrl = release::kServiceUrl;

struct WindowSpec {
  std::string_view label;
  std::string_view page;  // address relative to the app origin
  std::string_view title;
  int width, height;                 // inner size, logical px
  int min_width, min_height;         // 0 = none
  bool visible_at_start;
  bool decorated;
  bool transparent;
  bool resizable;
  bool always_on_top;
  bool skip_taskbar;
};

inline constexpr WindowSpec kWindows[] = {
    {kMainLabel, "/index.html", "Mirelle", 1080, 780, 900, 600, true, true, false, true, false, false},
    {kCaptureLabel, "/index.html?capture=1", "", 560, 200, 0, 0, false, false, true, false, true, true},
};

inline const std::vector<TrayItem>& tray_items() {
  static const std::vector<TrayItem> items = {
      {"show_capture", "显示速记窗"},
      {"open_main", "打开Mirelle"},
      {"quit", "退出"},
  };
  return items;
}

// ZORV_SERVICE_URL, or the local service's default address; trailing slashes dropped so that
// paths can be appended.
std::string service_url(const Env& env);

// The captcha vendor's script, handed to the pages: ZORV_CAPTCHA_SCRIPT_URL, or the vendor's
// published address. Its origin is the one whose frames the pages may show.
inline constexpr std::string_view kDefaultCaptchaScriptUrl = release::kCaptchaScriptUrl;
std::string captcha_script_url(const Env& env);

// ZORV_SMOKE_HOTKEY when it is set and is text, else the default combination.
std::string startup_hotkey(const Env& env);

}  // namespace mirelle
