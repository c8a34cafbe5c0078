// Every request body goes through parse_body and the field readers: any bytes must end in a record
// or in the 400 refusal (ApiError), never in a crash or another exception.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/errors.h"
#include "api/json_body.h"

namespace {
int depth_of(const mirelle::Json& j) {
  if (!j.is_structured()) return 0;
  int deepest = 0;
  for (const auto& child : j) deepest = std::max(deepest, depth_of(child));
  return deepest + 1;
}

template <class F>
void refused_or_read(F&& read) {
  try {
    read();
  } catch (const mirelle::ApiError& e) {
    if (e.status != 400) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  (void)mirelle::json_depth(body);
  mirelle::Json record;
  try {
    record = mirelle::parse_body(body);
  } catch (const mirelle::ApiError& e) {
    if (e.status != 400) std::abort();
    return 0;
  }
  // The nesting limit is checked on the text before parsing; what got through must respect it.
  if (!record.is_object() || depth_of(record) > mirelle::kMaxJsonDepth) std::abort();
  for (const char* key : {"content", "kind", "target", "code", "enabled", "limit", "field", "a"}) {
    refused_or_read([&] { (void)mirelle::opt_string(record, key); });
    refused_or_read([&] { (void)mirelle::need_string(record, key); });
    refused_or_read([&] { (void)mirelle::opt_bool(record, key); });
    refused_or_read([&] { (void)mirelle::opt_int(record, key); });
  }
  return 0;
}
