// A zip container written front to back: each entry's sizes and CRC follow its data in a data
// descriptor, so nothing has to be known or held before the entry ends. Entries are stored
// (the content is small text; the point is one verifiable file, not compression).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirelle::archive {

class ZipStream {
 public:
  // Bytes written so far and not yet taken by `take()`.
  std::string take();

  void begin_entry(const std::string& name);
  void write(std::string_view data);
  void end_entry();
  // Writes the central directory; the container is complete after this.
  void finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
  };
  void put16(uint16_t v);
  void put32(uint32_t v);
  void emit(std::string_view bytes);

  std::string pending_;
  uint64_t written_ = 0;
  std::vector<Entry> entries_;
  bool open_ = false;
};

}  // namespace mirelle::archive
