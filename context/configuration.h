#pragma once
// The program's configuration for the shell: names, version, identifier, the overlay
// window "main" and the content-security policy of every page.
#include <string_view>

#include "context/version.h"
#include "shell/app_context.h"

namespace context {

inline constexpr std::string_view kProductName = "Ombravista";
inline constexpr std::string_view kAuthors = "Ombra Labs";
// Reverse-domain name of the maker and the product; names the data and log folders.
inline constexpr std::string_view kIdentifier = "com.ombralabs.ombravista";
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: https:; style-src 'self' 'unsafe-inline';";

static_assert(kIdentifier.size() == 24);
static_assert(kContentSecurityPolicy.size() == 83);

// Window "main": the full-screen, transparent, always-on-top overlay without a taskbar
// button, showing the overlay page. Every other setting keeps the shell's default.
shell::WindowConfig main_window_config();

shell::Config configuration();

}  // namespace context
