/*
 * Finds a path in the compiled-in asset table by linear search and inflates its zlib data into a
 * new buffer; an unknown path and a failed inflation both give no asset.
 */
#include "platform/gtk/assets.h"

#include <zlib.h>

namespace mirelle::gtk {

std::optional<Asset> load_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    const AssetEntry& entry = kAssetTable[i];
    if (path != entry.path) continue;
    Asset asset{entry.mime, std::string(entry.size, '\0')};
    // Goes in as the buffer's capacity and comes back as the number of bytes produced; a count
    // that differs from the table's is refused below.
    uLongf size = entry.size;
    if (uncompress(reinterpret_cast<Bytef*>(asset.bytes.data()), &size, kAssetBlob + entry.offset,
                   entry.packed_size) != Z_OK ||
        size != entry.size) {
      return std::nullopt;
    }
    return asset;
  }
  return std::nullopt;
}

}  // namespace mirelle::gtk
