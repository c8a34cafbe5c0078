// A zip of notes, read in memory with bounds: entry count, each entry's and the whole
// archive's unpacked size (counted while reading, not taken from the archive's own claims), and
// no entry whose name climbs out of the archive or starts at the root. Nothing is written to disk.
#pragma once
#include <string>
#include <vector>

#include "util/clock.h"

namespace mirelle::import {

struct ZipEntry {
  std::string path;
  std::string bytes;
  Millis modified_ms = 0;
};

struct ZipLimits {
  size_t max_entries = 20000;
  size_t max_entry_bytes = 16u * 1024 * 1024;
  size_t max_total_bytes = 256u * 1024 * 1024;
};

bool looks_like_zip(const std::string& bytes);
// Whether an entry's name is safe to treat as a path inside the archive.
bool safe_entry_path(const std::string& path);
// The entries `wanted` accepts (by path), read; directories, hidden files and __MACOSX skipped.
// Throws Refusal for a broken archive, an unsafe name, or one past the limits.
std::vector<ZipEntry> read_zip(const std::string& bytes, bool (*wanted)(const std::string& path),
                               const ZipLimits& limits = {});

}  // namespace mirelle::import
