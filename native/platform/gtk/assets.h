#pragma once
// The front-end bundle compiled into the binary: each file stored compressed, inflated when a
// web view asks for it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirelle::gtk {

struct AssetEntry {
  const char* path;  // "/index.html", "/assets/index-abc.js", ...
  const char* mime;
  std::uint64_t offset;
  std::uint64_t packed_size;
  std::uint64_t size;
};

extern const unsigned char* const kAssetBlob;
extern const AssetEntry kAssetTable[];
extern const std::size_t kAssetCount;

struct Asset {
  std::string mime;
  std::string bytes;
};

// The file at `path` ("/" means /index.html), inflated; none when the bundle has no such file.
std::optional<Asset> load_asset(std::string_view path);

}  // namespace mirelle::gtk
