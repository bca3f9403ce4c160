/*
 * Serves the embedded pages by decompressing a file's brotli stream on every lookup. It also
 * builds a page's admitted script hashes from the table's global and per-page lists.
 */
#include "context/asset_table.h"

#include <brotli/decode.h>
#include <spdlog/spdlog.h>

namespace context {

std::optional<std::string> lookup_page(const AssetTable& table, std::string_view path) {
  const AssetFile* file = table.files.find(path);
  if (!file) return std::nullopt;
  // The buffer is sized to the recorded decompressed size; decoded is both its capacity going in
  // and the count of bytes written coming out.
  std::string out(file->size, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(file->brotli.size(), file->brotli.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream that decodes but yields a different byte count is rejected just like a failed decode.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file->size) {
    // Only a faulty build step gets here; the page is then not served at all.
    spdlog::error("embedded file {} does not decompress to its {} bytes", path, file->size);
    return std::nullopt;
  }
  return out;
}

std::span<const AssetFile> list_pages(const AssetTable& table) { return table.files.entries; }

std::vector<std::string> admitted_script_hashes(const AssetTable& table, std::string_view path) {
  std::vector<std::string> out(table.global_script_hashes.begin(), table.global_script_hashes.end());
  // A path without its own entry gets only the global hashes.
  if (const PageScriptHashes* page = table.page_script_hashes.find(path))
    out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  return out;
}

}  // namespace context
