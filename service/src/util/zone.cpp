#include "util/zone.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace mirelle {

namespace {

struct ThreadZone {
  std::string name;
  std::unique_ptr<icu::TimeZone> zone;  // each thread its own copy: ICU zones are not shared
};
thread_local ThreadZone current;

std::unique_ptr<icu::TimeZone> make_zone(const std::string& name) {
  std::unique_ptr<icu::TimeZone> z(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
  if (!z || *z == icu::TimeZone::getUnknown()) return nullptr;
  return z;
}

}  // namespace

bool valid_zone_name(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+'))
      return false;
  // Only region names: "GMT+8" and friends are not what a client's Intl answers.
  if (name.find('/') == std::string::npos && name != "UTC") return false;
  return make_zone(name) != nullptr;
}

void set_thread_zone(const std::string& name) {
  if (name == current.name) return;
  if (name.empty() || !valid_zone_name(name)) {
    current = ThreadZone{};
    return;
  }
  current = ThreadZone{name, make_zone(name)};
}

const std::string& thread_zone() { return current.name; }

std::optional<Millis> zone_offset_at(Millis utc) {
  if (!current.zone) return std::nullopt;
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  current.zone->getOffset(static_cast<UDate>(utc), false, raw, dst, status);
  if (U_FAILURE(status)) return std::nullopt;
  return static_cast<Millis>(raw) + dst;
}

std::optional<Millis> zone_utc_of_wall(Millis wall) {
  if (!current.zone) return std::nullopt;
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // A wall time skipped by a change forward is read with the offset from before it, a repeated
  // one as its first occurrence, as mktime does.
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(current.zone.get());
  if (basic)
    basic->getOffsetFromLocal(static_cast<UDate>(wall), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  else
    current.zone->getOffset(static_cast<UDate>(wall), true, raw, dst, status);
  if (U_FAILURE(status)) return std::nullopt;
  return wall - raw - dst;
}

}  // namespace mirelle
