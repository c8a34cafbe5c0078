/*
 * Wraps a plain environment lookup in one that falls back to a setting's former name, and checks
 * byte strings for well-formed UTF-8. The process-wide lookup is built once and handed out as
 * copies that share one record of the names already warned about.
 */
#include "diag/env.h"

#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace mirelle {

namespace {
constexpr std::string_view kPrefix = "ZORV_";
constexpr std::string_view kFormerPrefix = "MIRELLE_";
}  // namespace

Env with_former_prefix(Env raw, std::function<void(const std::string& message)> warn) {
  struct Warned {
    std::mutex mutex;
    std::set<std::string> names;
  };
  // std::function copies its target, so the record sits behind a shared pointer: copies of the
  // returned Env then warn once between them, not once each.
  auto warned = std::make_shared<Warned>();
  return [raw = std::move(raw), warn = std::move(warn), warned](const char* name) -> std::optional<std::string> {
    if (auto value = raw(name)) return value;
    std::string_view wanted(name);
    if (!wanted.starts_with(kPrefix)) return std::nullopt;
    // ZORV_SMOKE, when unset, is looked up as MIRELLE_SMOKE. A variable that is set but empty
    // still counts as set and stops the fallback.
    std::string former = std::string(kFormerPrefix) + std::string(wanted.substr(kPrefix.size()));
    auto value = raw(former.c_str());
    if (!value) return std::nullopt;
    std::lock_guard lock(warned->mutex);
    // The mutex is held while warn runs, so warn must not look up a former name through this same
    // Env.
    if (warned->names.insert(former).second) warn(former + " is deprecated and will stop working; set " + std::string(wanted) + " instead");
    return value;
  };
}

Env process_env() {
  static const Env env = with_former_prefix(
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      [](const std::string& message) { std::fprintf(stderr, "mirelle: %s\n", message.c_str()); });
  return env;
}

bool is_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  if (length > INT32_MAX) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // ICU refuses overlong forms, surrogates and values above U+10FFFF.
    U8_NEXT(data, i, static_cast<std::int32_t>(length), c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace mirelle
