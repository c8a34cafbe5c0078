// Every uploaded import file goes through read_source: any bytes under any of the names a user
// picks must end in lines or in one Refusal, never in a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "import/sources.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"notes/2024-03-05.md", "a.txt", "mirelle.json", "flomo.html",
                                      "memos_prod.db", "vault.zip", "readme", "mirelle-2026-12-15.md"};
  mirelle::import::FileToRead file;
  file.name = names[data[0] % (sizeof names / sizeof names[0])];
  file.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  file.modified_ms = 1709600000000LL;
  file.categories = {"工作", "生活"};
  try {
    auto src = mirelle::import::read_source(file);
    for (const auto& line : src.lines)
      if (line.content.empty() || !mirelle::valid_utf8(line.content)) std::abort();
  } catch (const mirelle::import::Refusal&) {
  }
  return 0;
}
