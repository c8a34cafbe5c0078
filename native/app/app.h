#pragma once
// The application handle every operation of the shell receives: the platform, the log, the
// environment, and the process-wide state (window flags, focus memory).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "diag/env.h"
#include "platform/platform.h"

namespace mirelle {

struct WindowFlags {
  // The Main window is hidden only because the Capture window is shown.
  std::atomic<bool> main_temp_hidden{false};
  // The Main window was already hidden when the Capture window was last shown.
  std::atomic<bool> main_hidden_at_show{false};
  // The Main window was hidden for a capture and comes back at the next opening of the app.
  std::atomic<bool> pending_main_restore{false};
};

// Hand-offs the Capture page is running (a committed line flying off, about 700 ms), as the shell
// heard of them; main thread only.
struct CaptureHandOffs {
  std::deque<std::chrono::steady_clock::time_point> running;  // start times, oldest first
  // How many of the oldest running hand-offs a later show took over: their end hides nothing.
  std::size_t superseded = 0;
  // At the commit the window stopped taking keys and the keyboard went back to the application
  // behind (`handed_back_to`, empty when it was one of our own windows) while the line flies off.
  bool window_passive = false;
  std::optional<RunningApp> handed_back_to;
};

// A press (hotkey or tray) that came while the Capture window was shown, waiting for its page to
// say whether a hand-off was running when the keys before the press had all arrived.
struct CaptureToggle {
  std::uint32_t last_press = 0;
  std::uint32_t waiting_press = 0;  // 0: none
};

struct FocusMemory {
  std::mutex prev_mutex;
  std::optional<RunningApp> prev;
  std::mutex self_mutex;
  bool self_frontmost = false;
};

struct App {
  Platform& platform;
  std::function<void(std::string_view)> log;
  Env env;
  // Built as App{.platform = …, .log = …, .env = …}: the state starts empty.
  WindowFlags flags{};
  FocusMemory focus{};
  CaptureHandOffs hand_offs{};
  CaptureToggle capture_toggle{};
};

}  // namespace mirelle
