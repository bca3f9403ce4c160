#pragma once
// The embedded pages: a constant table of (path, brotli-compressed bytes) generated when
// the program is built, with the script sources the content-security policy admits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/static_map.h"

namespace context {

struct AssetFile {
  std::string_view path;                 // begins with "/", compared byte for byte
  std::span<const std::uint8_t> brotli;  // one brotli stream of the whole file
  std::size_t size = 0;                  // the file's size once decompressed
};

struct PageScriptHashes {
  std::string_view path;                     // an HTML page, "/index.html"
  std::span<const std::string_view> hashes;  // the page's own admitted scripts
};

struct AssetTable {
  StaticMap<AssetFile> files;
  // Hashes of the scripts the shell injects into every page, "'sha256-<base64>'".
  std::span<const std::string_view> global_script_hashes;
  StaticMap<PageScriptHashes> page_script_hashes;
};

// The table compiled into the program.
const AssetTable& embedded_asset_table();

// The decompressed bytes of the file whose path is exactly `path`, or nothing. Each call
// decompresses into a new buffer.
std::optional<std::string> lookup_page(const AssetTable& table, std::string_view path);

// Every (path, compressed bytes) entry of the table.
std::span<const AssetFile> list_pages(const AssetTable& table);

// The global script hashes followed by the page's own ones.
std::vector<std::string> admitted_script_hashes(const AssetTable& table, std::string_view path);

}  // namespace context
