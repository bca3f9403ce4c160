#pragma once
// The page scheme: serves the embedded pages, with the content-security policy on HTML.
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

class App;

// The policy extended with the script sources the shell's own injected scripts need:
// "<policy> script-src 'self' <hash> <hash> ...;".
std::string content_security_policy(std::string_view policy, const std::vector<std::string>& script_hashes);

// The media type served for a path, by its extension.
std::string_view media_type_for(std::string_view path);

void register_asset_protocol(App& app, WebKitWebContext* context, const std::string& scheme);

}  // namespace shell
