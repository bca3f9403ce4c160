#pragma once
// A failure with what kind it was and the text that describes it. Callers branch on the kind;
// the text is what a page, a log or the console is shown, unchanged.
#include <string>

namespace platform {

enum class ErrorKind {
  not_found,     // the file, folder or entry is not there
  permission,    // the system refused the access
  exists,        // something is already at that place
  invalid_data,  // the content is not what it must be
  too_large,     // the content is beyond the limit the caller set
  unsupported,   // the place holds a kind of thing that is not handled (a folder, a FIFO)
  io,            // any other failure of the system
};

struct Error {
  ErrorKind kind = ErrorKind::io;
  std::string message;
  // The errno value behind the failure; 0 when it did not come from the system.
  int os_code = 0;

  // The kind an errno value stands for, with the text "<system message> (os error <code>)".
  static Error from_os(int code);
  // The same for the calling thread's errno.
  static Error last_os();

  friend bool operator==(const Error&, const Error&) = default;
};

ErrorKind error_kind_of_os_code(int code);

}  // namespace platform
