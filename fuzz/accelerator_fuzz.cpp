// Accelerator strings come from the stored setting and the page; any text must parse or be
// refused, and what parses names a real key with known modifiers only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hotkey/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto combination = mirelle::parse_accelerator(text);
  if (!combination) return 0;
  constexpr std::uint8_t kKnown = mirelle::mod_shift | mirelle::mod_control | mirelle::mod_alt | mirelle::mod_super;
  if (combination->key.empty() || (combination->modifiers & ~kKnown) != 0) std::abort();
  return 0;
}
