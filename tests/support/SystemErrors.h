#pragma once

// Which error a failure reports, in the system's own words: tests name the error, and each
// platform gives its own message for it.

#include <string>

#include "documents/FileAccess.h"

#if !defined(_WIN32)
#include <cerrno>
#endif

namespace twinlex::test {

enum class Fault { NoSuchFile, NoSuchFolder, IsAFolder, NotAFolder, AccessDenied, NotPermitted };

inline int systemCode(Fault fault) {
#if defined(_WIN32)
    // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY_NOT_SUPPORTED,
    // ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED
    static constexpr int kCodes[] = {2, 3, 336, 3, 5, 5};
#else
    static constexpr int kCodes[] = {ENOENT, ENOENT, EISDIR, ENOTDIR, EACCES, EPERM};
#endif
    return kCodes[static_cast<int>(fault)];
}

inline std::string reasonFor(Fault fault) { return documents::systemErrorText(systemCode(fault)); }

}  // namespace twinlex::test
