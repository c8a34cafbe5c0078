#include "diag/paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/config.h"

namespace mirelle {
namespace {

std::optional<std::string> home(const Env& env) {
  auto value = env("HOME");
  if (!value || value->empty() || !is_utf8(*value)) return std::nullopt;
  return value;
}

// The XDG variable when it holds an absolute path (relative ones are to be ignored), else the
// default under HOME.
std::optional<std::string> base_dir(const Env& env, const char* variable, const char* fallback) {
  auto value = env(variable);
  if (value && value->starts_with('/') && is_utf8(*value)) return value;
  auto h = home(env);
  if (!h) return std::nullopt;
  return *h + "/" + fallback;
}

std::optional<std::string> app_dir(const Env& env, const char* variable, const char* fallback) {
  auto base = base_dir(env, variable, fallback);
  if (!base) return std::nullopt;
  return *base + "/" + std::string(kBundleId);
}

}  // namespace

std::optional<std::string> config_dir(const Env& env) { return app_dir(env, "XDG_CONFIG_HOME", ".config"); }
std::optional<std::string> data_dir(const Env& env) { return app_dir(env, "XDG_DATA_HOME", ".local/share"); }
std::optional<std::string> cache_dir(const Env& env) { return app_dir(env, "XDG_CACHE_HOME", ".cache"); }

std::optional<std::string> log_file(const Env& env) {
  if (!home(env)) return std::nullopt;
  auto dir = app_dir(env, "XDG_STATE_HOME", ".local/state");
  if (!dir) return std::nullopt;
  return *dir + "/mirelle-app.log";
}

bool make_dirs(const std::string& dir) {
  if (dir.empty()) return false;
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string prefix = dir.substr(0, i);
      if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace mirelle
