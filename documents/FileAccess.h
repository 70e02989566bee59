#pragma once

// The platform seam for files: everything system-specific about reading and replacing a file
// lives behind these declarations (FileAccessPosix.cpp here).

#include "Decoding.h"
#include "TextDocuments.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace twinlex::documents {

struct FileText {
    std::u16string text;
    std::size_t breakBound = 0;  // as breakBound() gives for the file's bytes
};

// The file's text, as decodeFileText gives for its bytes. A regular file is decoded as it is
// read, so its bytes are never held whole. Throws cannotOpen for a failed open or read, and for
// a folder.
FileText readFileText(const std::filesystem::path& path);

// Writes a new version of a file beside it and puts it in place only on commit(), so a failed
// write leaves the old file as it was. Destroyed without commit(), it removes what it wrote.
// Folders' entries that are not regular files (devices, pipes) are written in place.
class ReplacingFile {
public:
    // Throws cannotCreate when the file cannot be written there.
    explicit ReplacingFile(const std::filesystem::path& target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Throws streamWriteError unless every byte was written.
    void write(Bytes bytes);
    // Syncs and renames over the target; throws streamWriteError or cannotCreate.
    void commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The user's messages.
std::string displayPath(const std::filesystem::path& path);  // absolute, normalised, UTF-8
DocumentError cannotOpen(const std::filesystem::path& path, const std::string& reason);
DocumentError cannotCreate(const std::filesystem::path& path, const std::string& reason);
DocumentError streamWriteError();

}  // namespace twinlex::documents
