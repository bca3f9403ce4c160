#include "platform/error.h"

#include <cerrno>

#include "platform/os_error.h"

namespace platform {

ErrorKind error_kind_of_os_code(int code) {
  switch (code) {
    // Only ENOENT: a path that runs through a file (ENOTDIR) is a broken setup, which the
    // callers that take a missing file for "nothing saved yet" must still hear of.
    case ENOENT: return ErrorKind::not_found;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::permission;
    case EEXIST: return ErrorKind::exists;
    case EFBIG: return ErrorKind::too_large;
    case EINVAL:
    case EILSEQ: return ErrorKind::invalid_data;
    case EISDIR:
    case ENXIO:
    case ENOTSUP:
    case ENOSYS: return ErrorKind::unsupported;
    default: return ErrorKind::io;
  }
}

Error Error::from_os(int code) { return Error{error_kind_of_os_code(code), os_error_text(code), code}; }

Error Error::last_os() { return from_os(errno); }

}  // namespace platform
