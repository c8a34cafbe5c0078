#include "export/zip_stream.h"

#include <zlib.h>

#include <stdexcept>

namespace mirelle::archive {

namespace {
constexpr uint16_t kVersion = 20;
// Bit 3: sizes and CRC come in a data descriptor after the data. Bit 11: names are UTF-8.
constexpr uint16_t kFlags = 0x0008 | 0x0800;
// 1980-01-01 00:00 in DOS form; entry times carry no meaning here and a fixed stamp keeps archives comparable.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Without zip64 records every size and offset must fit in 32 bits.
constexpr uint64_t kLimit = 0xFFFFFFFFull;

void check_fits(uint64_t v) {
  if (v >= kLimit) throw std::runtime_error("archive larger than 4 GiB");
}
}  // namespace

std::string ZipStream::take() {
  std::string out;
  out.swap(pending_);
  return out;
}

void ZipStream::emit(std::string_view bytes) {
  pending_.append(bytes);
  written_ += bytes.size();
}

void ZipStream::put16(uint16_t v) {
  char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  emit({b, 2});
}

void ZipStream::put32(uint32_t v) {
  char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
               static_cast<char>(v >> 24)};
  emit({b, 4});
}

void ZipStream::begin_entry(const std::string& name) {
  if (open_) throw std::logic_error("zip entry already open");
  check_fits(written_);
  entries_.push_back({name, static_cast<uint32_t>(crc32(0L, Z_NULL, 0)), 0, written_});
  open_ = true;
  put32(0x04034b50);
  put16(kVersion);
  put16(kFlags);
  put16(0);  // stored
  put16(kDosTime);
  put16(kDosDate);
  put32(0);  // CRC, sizes: in the data descriptor
  put32(0);
  put32(0);
  put16(static_cast<uint16_t>(name.size()));
  put16(0);
  emit(name);
}

void ZipStream::write(std::string_view data) {
  if (!open_) throw std::logic_error("no zip entry open");
  Entry& e = entries_.back();
  e.crc = static_cast<uint32_t>(crc32(e.crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  e.size += data.size();
  check_fits(e.size);
  emit(data);
}

void ZipStream::end_entry() {
  if (!open_) throw std::logic_error("no zip entry open");
  open_ = false;
  const Entry& e = entries_.back();
  put32(0x08074b50);
  put32(e.crc);
  put32(static_cast<uint32_t>(e.size));
  put32(static_cast<uint32_t>(e.size));
}

void ZipStream::finish() {
  if (open_) end_entry();
  check_fits(written_);
  uint64_t directory_at = written_;
  for (const auto& e : entries_) {
    put32(0x02014b50);
    put16(static_cast<uint16_t>((3 << 8) | kVersion));  // made on Unix, so the mode below is read
    put16(kVersion);
    put16(kFlags);
    put16(0);
    put16(kDosTime);
    put16(kDosDate);
    put32(e.crc);
    put32(static_cast<uint32_t>(e.size));
    put32(static_cast<uint32_t>(e.size));
    put16(static_cast<uint16_t>(e.name.size()));
    put16(0);  // extra
    put16(0);  // comment
    put16(0);  // disk
    put16(0);  // internal attributes
    put32(0100644u << 16);
    put32(static_cast<uint32_t>(e.offset));
    emit(e.name);
  }
  uint64_t directory_size = written_ - directory_at;
  check_fits(written_);
  put32(0x06054b50);
  put16(0);
  put16(0);
  put16(static_cast<uint16_t>(entries_.size()));
  put16(static_cast<uint16_t>(entries_.size()));
  put32(static_cast<uint32_t>(directory_size));
  put32(static_cast<uint32_t>(directory_at));
  put16(0);
}

}  // namespace mirelle::archive
