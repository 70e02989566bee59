/*
 * Converts paths from and to UTF-8 and builds the errors for failed reads and writes; these are
 * returned, so the caller must throw them.
 */
#include "documents/FileAccess.h"

#include <system_error>

namespace twinlex::documents {

std::filesystem::path pathFromUtf8(std::string_view text) {
    // The char8_t copy makes path read the bytes as UTF-8, not in the platform's narrow encoding.
    const std::u8string bytes(text.begin(), text.end());
    return std::filesystem::path(bytes);
}

std::string displayPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    // A failed lookup still leaves a name to show: the path as given.
    if (error) full = path;
    // Purely textual, so the file need not exist: "/a/../b" shows as "/b".
    const std::u8string text = full.lexically_normal().u8string();
    return {text.begin(), text.end()};
}

DocumentError cannotOpen(const std::filesystem::path& path, const std::string& reason) {
    return DocumentError("Cannot open file \"" + displayPath(path) + "\". " + reason);
}

DocumentError cannotCreate(const std::filesystem::path& path, const std::string& reason) {
    return DocumentError("Cannot create file \"" + displayPath(path) + "\". " + reason);
}

DocumentError streamWriteError() { return DocumentError("Stream write error"); }

}  // namespace twinlex::documents
