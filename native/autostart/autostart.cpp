/*
 * Keeps the login entry as one file whose presence is the whole state: switching on writes it,
 * switching off removes it, and a query looks at the disk. The program path goes through
 * exec_argument into entry_text, and set_enabled puts the result in place by a rename. The two
 * listeners answer the pages with the state read back from disk, so nothing is cached between
 * events.
 */
#include "autostart/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/config.h"
#include "bridge/bridge.h"
#include "diag/paths.h"

namespace mirelle::autostart {
namespace {

// Characters that oblige an Exec argument to be quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::optional<std::string> config_home(const Env& env) {
  auto dir = config_dir(env);  // $XDG_CONFIG_HOME/com.mirelle.app
  if (!dir) return std::nullopt;
  // Drops the last component: /home/u/.config/com.mirelle.app becomes /home/u/.config.
  return dir->substr(0, dir->rfind('/'));
}

}  // namespace

std::optional<std::string> entry_path(const Env& env) {
  auto home = config_home(env);
  if (!home) return std::nullopt;
  return *home + "/autostart/" + std::string(kBundleId) + ".desktop";
}

std::optional<std::string> exec_argument(std::string_view argument) {
  if (argument.empty() || !is_utf8(argument)) return std::nullopt;
  for (unsigned char c : argument) {
    // A line break would end the Exec line and let the rest of the path be read as further keys.
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";  // field codes start with %
    } else if (quote && (c == '"' || c == '`' || c == '$')) {
      out += "\\\\";  // one backslash for the quoting, written twice for the string value
      out += c;
    } else if (quote && c == '\\') {
      // One backslash becomes four in the file; reading the string value leaves two, and undoing
      // the quoting leaves one.
      out += "\\\\\\\\";  // escaped for the quoting, then again for the string value
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::optional<std::string> entry_text(std::string_view program) {
  auto exec = exec_argument(program);
  if (!exec) return std::nullopt;
  // TryExec is a plain string value: only the backslash needs escaping there.
  std::string try_exec;
  for (char c : program) try_exec += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Mirelle\n"
         "Comment=Quick-capture notebook\n"
         "Comment[zh_CN]=随手记下一句话的速记本\n"
         "Icon=" + std::string(kBundleId) + "\n"
         "Exec=" + *exec + "\n"
         "TryExec=" + try_exec + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool enabled(const Env& env) {
  auto path = entry_path(env);
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as enabled while a dangling
  // link or a folder does not. The content is not looked at.
  return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Failure set_enabled(const Env& env, bool on, std::string_view program) {
  auto path = entry_path(env);
  if (!path) return "no home folder";
  if (!on) {
    // An entry that is already absent counts as switched off, so repeating the request succeeds.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) return *path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  auto text = entry_text(program);
  if (!text) return "the program path cannot be written into a desktop entry";
  if (!make_dirs(path->substr(0, path->rfind('/')))) return "cannot create the autostart folder";
  // The temporary file lies in the same folder so that the rename stays within one file system and
  // replaces the old entry in a single step.
  const std::string temp = *path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *text;
    // Flushing here brings a write error, such as a full disk, into the stream state before it is
    // tested; the destructor would not report it.
    out.flush();
    if (!out) {
      ::unlink(temp.c_str());
      return temp + ": write failed";
    }
  }
  if (std::rename(temp.c_str(), path->c_str()) != 0) {
    // The text is taken before unlink, which may change errno.
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return *path + ": " + why;
  }
  return std::nullopt;
}

std::string state_payload(bool is_enabled, bool ok) {
  return nlohmann::json{{"enabled", is_enabled}, {"ok", ok}}.dump();
}

void register_listeners(App& app, std::string program) {
  app.platform.listen("zorv:autostart-get", [&app](std::string_view) {
    bridge::emit(app, "zorv:autostart", state_payload(enabled(app.env), true));
  });
  app.platform.listen("zorv:autostart-set", [&app, program](std::string_view payload_json) {
    auto payload = nlohmann::json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
    // Text that does not parse gives a discarded value, which is not a boolean either, so it takes
    // this same path.
    if (!payload.is_boolean()) {
      bridge::emit(app, "zorv:autostart", state_payload(enabled(app.env), false));
      return;
    }
    bool on = payload.get<bool>();
    auto failure = set_enabled(app.env, on, program);
    if (failure) {
      app.log("[autostart] switching " + std::string(on ? "on" : "off") + " failed: " + *failure);
    } else {
      app.log(std::string("[autostart] ") + (on ? "on" : "off"));
    }
    // The state is read again instead of echoing the request: after a failed removal the pages get
    // enabled true with ok false.
    bridge::emit(app, "zorv:autostart", state_payload(enabled(app.env), !failure));
  });
}

}  // namespace mirelle::autostart
