/*
 * Lets tests drive the shell without a real desktop by implementing Platform over plain public
 * fields. A test sets the state that the fake answers from, runs shell code against it, then reads
 * the journal, the counters and the recorded values. Work given to post or post_after waits until
 * the test calls run_posted or run_delayed, so the test decides when it happens. Handlers the
 * shell registers are kept as fields, and the test calls them to play an event.
 */
#pragma once
// An in-memory desktop for the shell's logic: windows with a visibility flag and a position,
// monitors, a frontmost application, and a journal of every call that changes something.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/platform.h"

namespace mirelle::shell_test {

struct FakeWindow {
  bool visible = false;
  // Makes is_visible answer nullopt for a window that exists; show and hide go on working.
  bool query_fails = false;
  Position position{};
};

class FakePlatform : public Platform {
 public:
  // The transparent comparator allows lookup by string_view. Indexing with an unknown label
  // creates a hidden window, so use find to ask without adding one.
  std::map<std::string, FakeWindow, std::less<>> windows;
  std::optional<std::vector<Monitor>> screens = std::vector<Monitor>{{0, 0, 2880, 1800}};
  std::optional<RunningApp> frontmost;
  std::set<std::int32_t> running_pids;
  bool activation_ok = true;
  std::int32_t pid = 4242;
  bool main_thread = true;
  // Guards only posted, so post may be called from another thread; the other fields have no lock.
  std::mutex post_mutex;
  std::vector<std::function<void()>> posted;
  std::map<std::string, std::function<void(std::string_view)>> listeners;
  std::set<std::string> refused_keys;  // Combination::key values the "system" refuses
  std::optional<Combination> registered;
  std::function<void(KeyState)> hotkey_handler;
  std::optional<std::string> tray_failure;
  std::vector<TrayItem> tray;
  std::function<void(std::string_view)> tray_handler;
  std::optional<int> quit_status;
  std::vector<std::string> journal;

  // The pointer stays good while the window is in the map, because adding to a std::map does not
  // move its elements.
  FakeWindow* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  void note(std::string entry) { journal.push_back(std::move(entry)); }

  bool has_window(std::string_view label) override { return find(label) != nullptr; }
  std::optional<bool> is_visible(std::string_view label) override {
    auto* w = find(label);
    if (!w || w->query_fails) return std::nullopt;
    return w->visible;
  }
  bool show(std::string_view label) override {
    // Noted before the lookup, so a request for an unknown label is in the journal although the
    // call returns false.
    note("show " + std::string(label));
    auto* w = find(label);
    // The single equals sign is meant: it sets the flag and yields true, while a missing window
    // gives false.
    return w && (w->visible = true);
  }
  bool hide(std::string_view label) override {
    note("hide " + std::string(label));
    auto* w = find(label);
    if (!w) return false;
    w->visible = false;
    return true;
  }
  bool focus(std::string_view label) override {
    note("focus " + std::string(label));
    return find(label) != nullptr;
  }
  bool unminimize(std::string_view label) override {
    note("unminimize " + std::string(label));
    return find(label) != nullptr;
  }
  bool set_visible_on_all_workspaces(std::string_view label, bool on) override {
    note(std::string("all-workspaces ") + std::string(label) + (on ? " on" : " off"));
    return find(label) != nullptr;
  }
  // Whether windows can stop taking keys while shown; off, a hand-off keeps the keyboard to its end.
  bool passive_windows = false;
  bool set_focusable(std::string_view label, bool focusable) override {
    // A refusal leaves no journal entry.
    if (!passive_windows) return false;
    note("focusable " + std::string(label) + (focusable ? " on" : " off"));
    return find(label) != nullptr;
  }
  // Off: focusing one window brings no other forward (X11); on: an application-wide activation.
  bool raises_all_windows = true;
  bool activation_raises_all_windows() override { return raises_all_windows; }
  std::optional<Position> outer_position(std::string_view label) override {
    auto* w = find(label);
    if (!w) return std::nullopt;
    return w->position;
  }
  bool move(std::string_view label, Position p) override {
    note("move " + std::string(label) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    auto* w = find(label);
    if (!w) return false;
    w->position = p;
    return true;
  }
  std::optional<std::vector<Monitor>> monitors() override { return screens; }

  bool post(std::function<void()> task) override {
    std::lock_guard lock(post_mutex);
    posted.push_back(std::move(task));
    return true;
  }
  // Answers from the flag, whichever thread is really calling.
  bool on_main_thread() override { return main_thread; }
  // Stands still until a test moves it; run_delayed does not advance it.
  std::chrono::steady_clock::time_point clock{};
  std::chrono::steady_clock::time_point now() override { return clock; }
  bool has_posted() {
    std::lock_guard lock(post_mutex);
    return !posted.empty();
  }
  // Takes the batch out under the lock and runs it after letting go, because a task may call post,
  // which takes the same non-recursive mutex. Tasks posted meanwhile wait for the next call.
  void run_posted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(post_mutex);
      tasks = std::move(posted);
      // A moved-from vector has unspecified contents, so it is emptied explicitly.
      posted.clear();
    }
    for (auto& t : tasks) t();
  }

  // Delayed tasks, run by the test when it lets time pass.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    delayed.emplace_back(delay, std::move(task));
  }
  // Runs everything in the order it was queued and ignores the delays: a 500 ms task queued before
  // a 100 ms one runs first. Tasks added while these run stay for the next call.
  void run_delayed() {
    auto tasks = std::move(delayed);
    delayed.clear();
    for (auto& [delay, task] : tasks) task();
  }

  // Whether the windows show pages that take events after their keys; off, the shell decides alone.
  bool pages_take_input_events = false;
  bool emit_after_input(std::string_view label, std::string_view name, std::string_view payload) override {
    if (!pages_take_input_events || !find(label)) return false;
    note("emit after input " + std::string(label) + " " + std::string(name) + " " + std::string(payload));
    return true;
  }
  int key_holds_ended = 0;
  void end_key_hold() override { ++key_holds_ended; }

  void emit(std::string_view name, std::string_view payload) override {
    // Tests compare this text exactly, so the single spaces between word, name and payload matter.
    note("emit " + std::string(name) + " " + std::string(payload));
  }
  void listen(std::string name, std::function<void(std::string_view)> listener) override {
    // A second listener for the same name replaces the first.
    listeners[std::move(name)] = std::move(listener);
  }

  void unregister_all_hotkeys() override {
    note("unregister all");
    registered.reset();
    hotkey_handler = nullptr;
  }
  // A returned text means failure and nullopt success. A refusal looks at the key alone, not the
  // rest of the combination, and leaves an earlier registration in place; a success replaces it.
  // Neither is noted in the journal.
  Failure register_hotkey(const Combination& c, std::function<void(KeyState)> handler) override {
    if (refused_keys.count(c.key)) return "the combination is held by another client";
    registered = c;
    hotkey_handler = std::move(handler);
    return std::nullopt;
  }

  SessionOffers offers;
  std::optional<HotkeyPath> path_used;
  std::function<void(std::string)> desktop_binding;
  SessionOffers session_offers() override { return offers; }
  void use_hotkey_path(HotkeyPath path) override { path_used = path; }
  void on_desktop_binding(std::function<void(std::string)> on_bound) override { desktop_binding = std::move(on_bound); }

  std::optional<RunningApp> frontmost_application() override { return frontmost; }
  // The shell's own pid counts as running without being listed.
  bool application_running(std::int32_t p) override { return p == pid || running_pids.count(p) > 0; }
  // Leaves frontmost as it was, even on success; a test that needs the change sets it itself.
  bool activate_application(std::int32_t p) override {
    note("activate " + std::to_string(p));
    return activation_ok;
  }
  std::int32_t own_pid() override { return pid; }

  Failure create_tray(const std::vector<TrayItem>& items, std::function<void(std::string_view)> on_item) override {
    // On failure the earlier items and handler stay as they were.
    if (tray_failure) return tray_failure;
    tray = items;
    tray_handler = std::move(on_item);
    return std::nullopt;
  }
  std::vector<Notice> notices;
  bool notices_supported = true;
  std::function<void(std::string_view, std::string_view)> notice_handler;
  bool send_notice(const Notice& notice) override {
    if (!notices_supported) return false;
    notices.push_back(notice);
    return true;
  }
  void withdraw_notice(std::string_view id) override { note("withdraw " + std::string(id)); }
  void on_notice_action(std::function<void(std::string_view, std::string_view)> handler) override {
    notice_handler = std::move(handler);
  }

  std::function<void()> clipboard_changed;
  std::optional<std::string> clipboard_text;
  int clipboard_reads = 0;
  void watch_clipboard(std::function<void()> on_change) override { clipboard_changed = std::move(on_change); }
  // Calls done before returning, so the caller's continuation has already run when this call ends.
  // A read that finds no text is counted too.
  void read_clipboard_text(std::function<void(std::optional<std::string>)> done) override {
    ++clipboard_reads;
    done(clipboard_text);
  }

  // Only records the status; the process and the test go on.
  void quit(int status) override { quit_status = status; }
};

// An App over a FakePlatform whose log lines are collected, with an environment of its own.
struct FakeApp {
  FakePlatform platform;
  std::vector<std::string> log;
  std::map<std::string, std::string> env_vars;
  // Comes after the members it uses, since members are initialised in order of declaration. The
  // lambdas capture this, so they would point at the old object if a FakeApp could be copied or
  // moved; the mutex inside platform prevents both.
  App app{.platform = platform,
          .log = [this](std::string_view line) { log.emplace_back(line); },
          .env = [this](const char* name) -> std::optional<std::string> {
            auto it = env_vars.find(name);
            if (it == env_vars.end()) return std::nullopt;
            return it->second;
          }};

  // Both windows exist from the start, with only main visible. Indexing creates them, so the
  // capture line matters even though false is already the default.
  FakeApp() {
    platform.windows["main"].visible = true;
    platform.windows["capture"].visible = false;
  }
};

}  // namespace mirelle::shell_test
