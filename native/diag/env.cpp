#include "diag/env.h"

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
  auto warned = std::make_shared<Warned>();
  return [raw = std::move(raw), warn = std::move(warn), warned](const char* name) -> std::optional<std::string> {
    if (auto value = raw(name)) return value;
    std::string_view wanted(name);
    if (!wanted.starts_with(kPrefix)) return std::nullopt;
    std::string former = std::string(kFormerPrefix) + std::string(wanted.substr(kPrefix.size()));
    auto value = raw(former.c_str());
    if (!value) return std::nullopt;
    std::lock_guard lock(warned->mutex);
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
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not text.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace mirelle
