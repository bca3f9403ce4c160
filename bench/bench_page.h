/*
 * Builds the shell context for a one-page benchmark. `policy_hash` turns a script's text into a
 * SHA-256 source entry for the content security policy. `one_page_context` hashes every script the
 * shell injects, sets up the product and the single window, and answers asset requests from an
 * in-memory map. The map holds the page and the given script, which the returned context keeps
 * alive through its lookup function.
 */
#pragma once
// A shell context serving one small bench page ("/index.html" loading "/bench.js") in one
// 200 x 100 window "main" at the top left; shared by the benchmarks that drive a real page.
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <glib.h>

#include "shell/app_context.h"

namespace bench {

// A script source in the policy's hash form, "'sha256-<base64>'".
inline std::string policy_hash(std::string_view text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  // `len` goes in as the buffer size and comes back as the digest length, 32 bytes for SHA-256,
  // which base64 then encodes as 44 characters.
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = fmt::format("'sha256-{}'", b64);
  g_free(b64);
  return out;
}

inline shell::AppContext one_page_context(const std::string& name, const std::string& identifier, std::string script) {
  // The map is held by a shared pointer to const so that copies of the lookup function share one
  // map. `std::less<>` lets `find` take the `string_view` path without building a string.
  auto files = std::make_shared<const std::map<std::string, std::string, std::less<>>>(
      std::map<std::string, std::string, std::less<>>{
          {"/index.html", "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + name +
                              "</title></head><body><script src=\"/bench.js\"></script></body></html>"},
          {"/bench.js", std::move(script)},
      });
  // Computed once, here, so the policy admits the shell's injected scripts alongside the page's
  // own `/bench.js`, which `'self'` covers.
  std::vector<std::string> hashes;
  for (const auto& s : shell::injected_scripts()) hashes.push_back(policy_hash(s.source));

  shell::AppContext context;
  context.config.product_name = name;
  context.config.version = "0.0.0";
  context.config.identifier = identifier;
  context.config.content_security_policy = "default-src 'self'";
  shell::WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = name;
  window.width = 200;
  window.height = 100;
  window.x = 0;
  window.y = 0;
  window.decorations = false;
  context.config.windows.push_back(window);
  context.assets.lookup = [files](std::string_view path) -> std::optional<std::string> {
    auto it = files->find(path);
    if (it == files->end()) return std::nullopt;
    return it->second;
  };
  // The path argument is ignored: every page gets the same list of hashes.
  context.assets.admitted_script_hashes = [hashes](std::string_view) { return hashes; };
  return context;
}

}  // namespace bench
