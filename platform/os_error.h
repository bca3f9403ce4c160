#pragma once
// Error texts in the form "<system message> (os error <code>)", built from errno values.
#include <string>

namespace platform {

// "No such file or directory (os error 2)" for ENOENT.
std::string os_error_text(int code);

// The same for the calling thread's current errno.
std::string last_os_error_text();

}  // namespace platform
