// capture-pos.json is read back at every start; whatever the file holds, parsing must neither
// crash nor accept something that does not write back to the same position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "capture_pos/capture_pos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto position = mirelle::capture_pos::parse(text);
  if (!position) return 0;
  auto again = mirelle::capture_pos::parse(mirelle::capture_pos::format(*position));
  if (!again || again->x != position->x || again->y != position->y) std::abort();
  return 0;
}
