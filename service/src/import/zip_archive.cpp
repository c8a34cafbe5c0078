/*
 * Unpacks a zip held in memory into a list of entries through libzip. Each name is vetted first,
 * unwanted entries are dropped, and the rest are read in chunks counted against the limits. A
 * failure throws Refusal and discards what was read so far, while the small holder structs release
 * libzip's handles as the stack unwinds.
 */
#include "import/zip_archive.h"

#include <zip.h>

#include <memory>

#include "import/source.h"

namespace mirelle::import {

namespace {

struct Archive {
  zip_t* z = nullptr;
  ~Archive() {
    // Discarding closes the archive without writing anything back, and frees the source it took
    // over.
    if (z) zip_discard(z);
  }
};
struct Entry {
  zip_file_t* f = nullptr;
  ~Entry() {
    if (f) zip_fclose(f);
  }
};

// Tests every folder on the path, so "a/.git/x" is skipped as well as ".x".
bool skipped(const std::string& path) {
  if (path.empty() || path.back() == '/') return true;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "__MACOSX" || (!part.empty() && part[0] == '.')) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool looks_like_zip(const std::string& bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

bool safe_entry_path(const std::string& path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
  if (path.size() >= 2 && path[1] == ':') return false;  // "C:..."
  size_t start = 0;
  while (true) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Compares whole parts: "a/../b" is refused, "a..b/c" passes.
    if (part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::vector<ZipEntry> read_zip(const std::string& bytes, bool (*wanted)(const std::string&), const ZipLimits& limits) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves ownership with the caller, so `bytes` must outlive the archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) throw Refusal("压缩包打不开");
  Archive a;
  a.z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!a.z) {
    // A failed open leaves the source with the caller; a successful one hands it to the archive.
    zip_source_free(src);
    zip_error_fini(&err);
    throw Refusal("压缩包损坏，读不出来");
  }
  zip_int64_t n = zip_get_num_entries(a.z, 0);
  if (n < 0 || static_cast<size_t>(n) > limits.max_entries)
    throw Refusal("压缩包里的文件太多了（超过 " + std::to_string(limits.max_entries) + " 个）");
  std::vector<ZipEntry> out;
  size_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(a.z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) throw Refusal("压缩包损坏，读不出来");
    std::string path = st.name;
    // Checked before skipping, so a bad name refuses the archive even on an entry nobody wants.
    if (!safe_entry_path(path)) throw Refusal("压缩包里有不安全的路径（" + path.substr(0, 80) + "），没有导入");
    if (skipped(path) || !wanted(path)) continue;
    Entry e;
    e.f = zip_fopen_index(a.z, i, 0);
    if (!e.f) throw Refusal("压缩包里的 " + path + " 读不出来（可能加了密码或已损坏）");
    ZipEntry entry;
    entry.path = path;
    // Seconds to milliseconds; 0 means no time is known, and read_source then uses the upload's.
    entry.modified_ms = (st.valid & ZIP_STAT_MTIME) ? static_cast<Millis>(st.mtime) * 1000 : 0;
    char buf[64 * 1024];
    while (true) {
      zip_int64_t got = zip_fread(e.f, buf, sizeof buf);
      if (got < 0) throw Refusal("压缩包里的 " + path + " 读不出来（已损坏）");
      if (got == 0) break;
      total += static_cast<size_t>(got);
      // Checked before appending, so an entry never grows past its limit; exactly the limit is
      // accepted.
      if (entry.bytes.size() + static_cast<size_t>(got) > limits.max_entry_bytes)
        throw Refusal("压缩包里的 " + path + " 太大了");
      if (total > limits.max_total_bytes) throw Refusal("压缩包解开后太大了");
      entry.bytes.append(buf, static_cast<size_t>(got));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace mirelle::import
