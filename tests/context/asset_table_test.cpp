/*
 * Tests the embedded asset table: lookup by exact path that decompresses each file into a fresh
 * buffer, the page set and its titles, content-hashed asset names, references between files, and
 * the script hashes admitted for each page. Most tests read the table returned by
 * embedded_asset_table(), and those that need the full page set skip when only the built-in single
 * page was built in. Helpers hash bytes with libsodium as hex, to compare with file names, or as a
 * quoted base64 policy source, to compare with admitted_script_hashes. The last test builds small
 * tables by hand to reach outcomes the real table never shows.
 */
#include "context/asset_table.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <sodium.h>

namespace context {
namespace {

// Reads in binary mode, so the bytes hashed are exactly those on disk.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lowercase hex of the SHA-256 digest: 32 bytes give 64 characters, and the buffer holds one more
// for the terminating NUL.
std::string sha256_hex(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[sizeof d * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

// Wraps the base64 SHA-256 digest as a quoted policy source, so 44 base64 characters become 53 in
// all.
std::string policy_hash(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(sizeof d, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, d, sizeof d, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

const AssetTable& table() { return embedded_asset_table(); }

bool has(std::string_view path) { return table().files.find(path) != nullptr; }

// The full page set is there unless the build fell back on its built-in single page.
bool full_set() { return has("/setting.html"); }

TEST(AssetTableLookup, ExactPathsOnly) {
  ASSERT_TRUE(lookup_page(table(), "/index.html"));
  // Case changes, a missing or doubled slash, a trailing space or slash, a shortened extension, a
  // query string, the empty path, the root and a directory must all miss.
  for (std::string_view miss : {"index.html", "/INDEX.HTML", "/Index.html", "/index.html ", "/index.htm",
                                "/index.html/", "//index.html", "/index.html?x=1", "", "/", "/assets/"}) {
    EXPECT_FALSE(lookup_page(table(), miss)) << '"' << miss << '"';
  }
  // A path that shares a prefix with an entry, or has a trailing NUL, is not that entry.
  EXPECT_FALSE(lookup_page(table(), std::string_view("/index.html\0", 12)));
}

TEST(AssetTableLookup, OverlayPageIsTheOverlayDocument) {
  auto page = lookup_page(table(), "/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<title>Main Frame</title>"), std::string::npos);
  EXPECT_NE(page->find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page->find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(AssetTableLookup, EachCallGivesItsOwnBuffer) {
  auto a = lookup_page(table(), "/index.html");
  auto b = lookup_page(table(), "/index.html");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // Different data pointers show that each lookup returns its own decompressed copy, not shared
  // storage.
  EXPECT_NE(a->data(), b->data());
}

TEST(AssetTableLookup, EveryListedFileIsFoundAndDecompressesToItsSize) {
  auto files = list_pages(table());
  ASSERT_FALSE(files.empty());
  for (const AssetFile& f : files) {
    ASSERT_FALSE(f.path.empty());
    EXPECT_EQ(f.path.front(), '/') << f.path;
    // The address comparison holds only when list_pages yields the table's own entries rather than
    // copies.
    EXPECT_EQ(table().files.find(f.path), &f) << f.path;
    auto bytes = lookup_page(table(), f.path);
    ASSERT_TRUE(bytes) << f.path;
    // The decompressed length must equal the size recorded for the entry.
    EXPECT_EQ(bytes->size(), f.size) << f.path;
  }
}

TEST(AssetTableLookup, FullPageSet) {
  if (!full_set()) GTEST_SKIP() << "built with the built-in page set";
  const std::pair<std::string_view, std::string_view> pages[] = {
      {"/index.html", "Main Frame"},
      {"/setting.html", "Settings"},
      {"/update.html", "Ombravista - Update Check"},
      {"/accessibility.html", "Ombravista - Accessibility"},
  };
  for (auto [path, title] : pages) {
    auto page = lookup_page(table(), path);
    ASSERT_TRUE(page) << path;
    EXPECT_NE(page->find("<title>" + std::string(title) + "</title>"), std::string::npos) << path;
    EXPECT_NE(page->find("<meta charset=\"UTF-8\""), std::string::npos) << path;
    EXPECT_NE(page->find("<script type=\"module\""), std::string::npos) << path;
  }
  // The shared stylesheet comes before a page's own.
  auto setting = lookup_page(table(), "/setting.html");
  std::smatch m;
  // Captures which stylesheet each link names, so the order of the matches is the order of the
  // links in the page.
  std::regex sheets(R"(href="/assets/(global|setting)-[0-9a-f]{8}\.css")");
  std::vector<std::string> order;
  for (auto it = std::sregex_iterator(setting->begin(), setting->end(), sheets); it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1]);
  EXPECT_EQ(order, (std::vector<std::string>{"global", "setting"}));
  // The four weights of the typeface.
  for (auto face : {"Regular", "Medium", "SemiBold", "Bold"}) {
    // Each weight needs a font file named with an eight-hex-digit content hash.
    auto files = list_pages(table());
    std::regex name(std::string("/assets/Poppins-") + face + "-[0-9a-f]{8}\\.ttf");
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const AssetFile& f) {
      return std::regex_match(std::string(f.path), name);
    })) << face;
  }
}

TEST(AssetTableLookup, NothingInlineThatThePolicyWouldBlock) {
  // The policy admits scripts only from the pages' own files (and the shell's hashes) and
  // fonts and images only from the pages' own files: no inline script, no data: address.
  std::regex inline_script(R"(<script(?![^>]*\bsrc=)[^>]*>)");
  for (const AssetFile& f : list_pages(table())) {
    std::string path(f.path);
    if (!(path.ends_with(".html") || path.ends_with(".css") || path.ends_with(".js"))) continue;
    std::string text = *lookup_page(table(), f.path);
    if (path.ends_with(".html")) {
      EXPECT_FALSE(std::regex_search(text, inline_script)) << path;
    }
    // Scripts are exempt from the data: check; only pages and stylesheets are searched.
    if (!path.ends_with(".js")) {
      EXPECT_EQ(text.find("data:"), std::string::npos) << path;
    }
  }
}

TEST(AssetTableLookup, LogoUnderBothPathsHasIdenticalBytes) {
  if (!full_set()) GTEST_SKIP() << "built with the built-in page set";
  auto root = lookup_page(table(), "/logo.png");
  ASSERT_TRUE(root);
  auto files = list_pages(table());
  std::regex name(R"(/assets/logo-[0-9a-f]{8}\.png)");
  auto hashed = std::find_if(files.begin(), files.end(),
                             [&](const AssetFile& f) { return std::regex_match(std::string(f.path), name); });
  ASSERT_NE(hashed, files.end());
  EXPECT_EQ(*lookup_page(table(), hashed->path), *root);
  // Bytes 1 to 3 of a PNG signature spell PNG, so this confirms that the shared bytes are an
  // image.
  EXPECT_EQ(root->substr(1, 3), "PNG");
}

TEST(AssetTableLookup, FlagImagesOfTheLanguageListAre24By18Png) {
  if (!full_set()) GTEST_SKIP() << "built with the built-in page set";
  std::vector<std::string> flags;
  for (const AssetFile& f : list_pages(table()))
    if (std::string_view(f.path).starts_with("/flags/")) flags.emplace_back(f.path);
  std::sort(flags.begin(), flags.end());
  const std::vector<std::string> expected = {"/flags/br.png", "/flags/cn.png", "/flags/de.png", "/flags/es.png",
                                             "/flags/fr.png", "/flags/gb.png", "/flags/in.png", "/flags/jp.png",
                                             "/flags/kr.png", "/flags/ru.png", "/flags/sa.png"};
  EXPECT_EQ(flags, expected);
  // Reads four bytes as a big-endian unsigned value, the byte order of PNG header fields.
  auto be32 = [](const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
  };
  for (const auto& path : flags) {
    auto png = lookup_page(table(), path);
    ASSERT_TRUE(png) << path;
    ASSERT_GT(png->size(), 24u) << path;
    // After the eight-byte signature and the four-byte chunk length, IHDR sits at offset 12, with
    // the width at 16 and the height at 20.
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    EXPECT_EQ(png->substr(12, 4), "IHDR") << path;
    EXPECT_EQ(be32(*png, 16), 24u) << path;
    EXPECT_EQ(be32(*png, 20), 18u) << path;
  }
}

TEST(AssetTableNames, HashedNamesCarryTheContentHash) {
  // Group 2 holds the eight hex digits between the base name and the extension.
  std::regex hashed(R"(/assets/(.+)-([0-9a-f]{8})\.([A-Za-z0-9]+))");
  for (const AssetFile& f : list_pages(table())) {
    std::string path(f.path);
    if (!path.starts_with("/assets/")) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(path, m, hashed)) << path;
    // The name carries the first eight hex digits of the SHA-256 of the decompressed content.
    EXPECT_EQ(m[2].str(), sha256_hex(*lookup_page(table(), f.path)).substr(0, 8)) << path;
  }
}

TEST(AssetTableNames, EveryReferenceToAnAssetResolves) {
  // After renaming, a page, script or stylesheet that names a file under assets/ names one
  // that the table holds.
  std::regex ref(R"(((?:/|\./|\b)assets/|\./)([A-Za-z0-9_.\-]+\.(?:js|css|ttf|png|woff2?|svg)))");
  std::size_t seen = 0;
  for (const AssetFile& f : list_pages(table())) {
    std::string path(f.path);
    if (!(path.ends_with(".html") || path.ends_with(".js") || path.ends_with(".css"))) continue;
    std::string text = *lookup_page(table(), f.path);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it) {
      std::string name = (*it)[2];
      ++seen;
      EXPECT_TRUE(has("/assets/" + name)) << path << " refers to " << it->str();
    }
  }
  // With the full set, a reference count above ten keeps a regex that matches nothing from passing
  // unnoticed.
  if (full_set()) {
    EXPECT_GT(seen, 10u);
  }
}

TEST(AdmittedScripts, NineGlobalHashesOfTheShellScriptsForEveryPage) {
  std::vector<std::filesystem::path> scripts;
  // Hashes the shell's scripts straight from the source tree, so the embedded list must match the
  // files as they are now.
  for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(OMBRA_SOURCE_DIR) / "shell/scripts"))
    if (e.path().extension() == ".js") scripts.push_back(e.path());
  // Sorted by path, since the comparison below expects the admitted hashes in that order.
  std::sort(scripts.begin(), scripts.end());
  // libsodium must be initialised before its hash functions are called.
  ASSERT_GE(sodium_init(), 0);
  std::vector<std::string> expected;
  for (auto& p : scripts) expected.push_back(policy_hash(read_file(p)));
  EXPECT_EQ(expected.size(), 9u);

  for (std::string_view page : {"/index.html", "/setting.html", "/update.html", "/accessibility.html"}) {
    auto got = admitted_script_hashes(table(), page);
    EXPECT_EQ(got, expected) << page;
    for (auto& h : got) EXPECT_EQ(h.size(), 53u) << h;
  }
  // A path with no page entry gets the global hashes alone.
  EXPECT_EQ(admitted_script_hashes(table(), "/nosuch.html"), expected);
}

TEST(AdmittedScripts, PageMapHoldsTheHtmlPagesWithNoOwnHashes) {
  for (const AssetFile& f : list_pages(table())) {
    // Only HTML files get an entry in the page map, and each of those entries currently adds no
    // hashes of its own.
    const PageScriptHashes* page = table().page_script_hashes.find(f.path);
    if (std::string_view(f.path).ends_with(".html")) {
      ASSERT_NE(page, nullptr) << f.path;
      EXPECT_TRUE(page->hashes.empty()) << f.path;
    } else {
      EXPECT_EQ(page, nullptr) << f.path;
    }
  }
}

// A hand-made table: slots that all point at one entry, so only the final comparison
// tells a hit from a miss; and entries whose stream does not match their size.
TEST(AssetTableFixture, ComparisonDecidesAndBadStreamsYieldNothing) {
  const AssetFile* real = table().files.find("/index.html");
  ASSERT_NE(real, nullptr);
  static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  const AssetFile files[] = {
      {"/a.html", real->brotli, real->size},
      {"/short.html", real->brotli, real->size - 1},  // stream longer than the recorded size
      {"/long.html", real->brotli, real->size + 1},   // stream shorter than the recorded size
      {"/bad.html", std::span<const std::uint8_t>(garbage), 10},
  };
  // A single slot pointing at entry 0 sends every path to "/a.html", so only the final string
  // comparison separates a hit from a miss.
  const std::int16_t all_first[] = {0};
  AssetTable one{{std::span<const AssetFile>(files), std::span<const std::int16_t>(all_first), 0}, {}, {}};
  EXPECT_TRUE(lookup_page(one, "/a.html"));
  EXPECT_FALSE(lookup_page(one, "/b.html"));
  EXPECT_FALSE(lookup_page(one, "/a.htm"));
  EXPECT_FALSE(lookup_page(one, "/a.html2"));

  // Each entry here is reached by its own path, so the match succeeds and the failure must come
  // from the stream: too long, too short, or unreadable for its recorded size.
  for (std::int16_t i : {1, 2, 3}) {
    const std::int16_t slot[] = {i};
    AssetTable t{{std::span<const AssetFile>(files), std::span<const std::int16_t>(slot), 0}, {}, {}};
    EXPECT_FALSE(lookup_page(t, files[i].path)) << files[i].path;
  }

  // A slot of -1 means no entry, so the lookup fails before any comparison.
  const std::int16_t empty_slot[] = {-1};
  AssetTable none{{std::span<const AssetFile>(files), std::span<const std::int16_t>(empty_slot), 0}, {}, {}};
  EXPECT_FALSE(lookup_page(none, "/a.html"));
  // This table's global hash list is empty, so a path with no page entry gets nothing.
  EXPECT_TRUE(admitted_script_hashes(none, "/a.html").empty());
  // A value-initialised table with no files or slots must also miss without failing.
  AssetTable empty{};
  EXPECT_FALSE(lookup_page(empty, "/a.html"));
}

}  // namespace
}  // namespace context
