#include "shell/asset_protocol.h"

#include <algorithm>
#include <array>
#include <utility>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/owned.h"

namespace shell {

// Trailing spaces are dropped and a ';' closes the given policy: "default-src 'self' " with hashes
// {h1, h2} gives "default-src 'self'; script-src 'self' h1 h2;". An empty policy gets no ';',
// giving " script-src 'self';".
std::string content_security_policy(std::string_view policy, const std::vector<std::string>& script_hashes) {
  std::string csp(policy);
  while (!csp.empty() && csp.back() == ' ') csp.pop_back();
  if (!csp.empty() && csp.back() != ';') csp.push_back(';');
  csp += " script-src 'self'";
  for (const auto& h : script_hashes) {
    csp.push_back(' ');
    csp += h;
  }
  csp.push_back(';');
  return csp;
}

std::string_view media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
  }};
  // The first suffix match in table order wins and the match is case-sensitive: "a.woff2" is
  // font/woff2, while "A.PNG" or a name with no extension falls to application/octet-stream.
  for (const auto& [ext, type] : types)
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return type;
  return "application/octet-stream";
}

namespace {

void finish_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
  ErrorHandle error{g_error_new_literal(g_quark_from_static_string("shell-asset"), code, message.c_str())};
  webkit_uri_scheme_request_finish_error(request, error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return finish_error(request, 400, "bad address");
  const char* host = g_uri_get_host(parsed);
  std::string path = g_uri_get_path(parsed);
  // The host string belongs to the parsed address, so it is compared, and the path copied into a
  // std::string, before g_uri_unref frees it.
  const bool own_host = host != nullptr && std::string_view(host) == "localhost";
  g_uri_unref(parsed);
  if (!own_host) return finish_error(request, 404, "not found");
  if (path.empty() || path == "/") path = "/index.html";

  // An AssetSource without a lookup function answers every path as not found.
  auto bytes = app->context().assets.lookup ? app->context().assets.lookup(path) : std::nullopt;
  if (!bytes) return finish_error(request, 404, "not found: " + path);

  const std::string_view type = media_type_for(path);
  GBytes* gbytes = bytes_owning(std::move(*bytes));
  auto stream = Ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(gbytes));
  auto response = Ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes))));
  const std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(response, type_text.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type_text.c_str());
  if (type == "text/html") {
    soup_message_headers_append(headers, "Content-Security-Policy", app->csp_for(path).c_str());
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops this function's reference; the memory stream took its own on the bytes.
  g_bytes_unref(gbytes);
}

}  // namespace

void register_asset_protocol(App& app, WebKitWebContext* context, const std::string& scheme) {
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
}

}  // namespace shell
