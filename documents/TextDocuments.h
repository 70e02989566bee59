#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace twinlex::documents {

// A failure the user sees: what() is the message exactly as shown (UTF-8).
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decoded text and its lines, which point into it.
struct Lines {
    std::shared_ptr<const std::u16string> text;
    std::vector<std::u16string_view> lines;
};

// The lines of a file's bytes: decoded by their signature (UTF-16LE, UTF-16BE, UTF-8; without one
// UTF-8 when valid, else Windows-1252), then split at LF, CR, CR LF and U+2028.
Lines linesFromBytes(std::span<const unsigned char> bytes);

// Reads the whole file; throws DocumentError ("Cannot open file \"%s\". %s") and changes nothing
// on failure.
Lines loadLines(const std::filesystem::path& path);

// Writes FF FE + UTF-16LE, CR LF between lines, through a temporary file renamed over the target.
// Throws DocumentError ("Cannot create file \"%s\". %s" or "Stream write error"); the target is
// left as it was on any failure.
void saveLines(const std::filesystem::path& path, std::span<const std::u16string_view> lines);

class ReplacingFile;

// saveLines in three steps, so that several files can be created first, written at once on
// different threads, and put in place only when all were written. Each step throws as
// saveLines does; destroyed before commit(), it leaves the target as it was.
class PendingSave {
public:
    explicit PendingSave(const std::filesystem::path& path);
    PendingSave(PendingSave&&) noexcept;
    PendingSave& operator=(PendingSave&&) noexcept;
    ~PendingSave();

    void write(std::span<const std::u16string_view> lines);  // once
    void commit();

private:
    std::unique_ptr<ReplacingFile> file_;
};

}  // namespace twinlex::documents
