#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "documents/Decoding.h"
#include "engine/Item.h"

namespace twinlex::documents {

// A failure the user sees: what() is the message exactly as shown (UTF-8).
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when a StopHook asked a read or a write to stop; no failure of its own.
struct Stopped {};

// Asked between reads and writes, and whenever a wait for a pipe is cut short by a signal or a
// timeout; true gives up with Stopped. It may be asked on any thread.
using StopHook = std::function<bool()>;

// A decoded text and its lines, which point into it.
struct Lines {
    std::shared_ptr<const DecodedText> text;
    std::vector<Item> lines;
};

// The lines of a file's bytes: decoded by their signature (UTF-16LE, UTF-16BE, UTF-8; without one
// UTF-8 when valid, else Windows-1252), then split at LF, CR, CR LF and U+2028. Big inputs are
// shared out among threads as `spread` allows, to the same lines.
Lines linesFromBytes(std::span<const unsigned char> bytes, const Spread& spread = {});

// Reads lines as POSIX text files do: a line break at the very end of the text ends the last line
// instead of starting an empty one, so "x\ny\n" is two lines and "\n" one empty line. A text
// without a final break keeps its lines.
void endLastLineAtFinalBreak(Lines& lines);

struct LoadOptions {
    // Refuse pipes, devices and sockets before reading a byte: a window must not wait for a
    // pipe's writer, or read a device that never ends, on its only thread.
    bool regularFileOnly = false;
    StopHook stop = nullptr;
    // A big file is decoded and split on threads: by default on every core this process may use.
    Spread spread{.threads = 0};
};

// Reads the whole file; throws DocumentError ("Cannot open file \"%s\". %s") and changes nothing
// on failure.
Lines loadLines(const std::filesystem::path& path, const LoadOptions& options = {});

enum class TextFormat {
    Saved,      // the window's: FF FE, UTF-16LE, CR LF between lines
    Utf8Lines,  // shell tools': UTF-8 without a signature, LF after every line
};

class CommitFolder;

struct SaveOptions {
    TextFormat format = TextFormat::Saved;
    // Refuse to write into pipes and devices, which could block for good.
    bool regularFileOnly = false;
    // Where no new file can be made beside the target (its folder refuses new files, or the
    // target has other hard links), write the target itself in place. Off for files committed
    // together, whose replacement must be undoable.
    bool inPlaceFallback = true;
    StopHook stop = nullptr;
    // Files committed together into this folder, so that a killed run's are finished or removed
    // by the next one there (see CommitFolder).
    const CommitFolder* commitFolder = nullptr;
};

// Writes the format (by default FF FE + UTF-16LE, CR LF between lines) through a temporary file
// renamed over the target
// (or in place, as SaveOptions allows). Throws DocumentError ("Cannot create file \"%s\". %s" or
// "Stream write error"); through a temporary file the target is left as it was on any failure.
void saveLines(const std::filesystem::path& path, std::span<const Item> lines,
               const SaveOptions& options = {});

class ReplacingFile;

// saveLines in three steps, so that several files can be created first, written at once on
// different threads, and put in place only when all were written. Each step throws as
// saveLines does; destroyed before commit(), it leaves the target as it was.
class PendingSave {
public:
    explicit PendingSave(const std::filesystem::path& path, const SaveOptions& options = {});
    PendingSave(PendingSave&&) noexcept;
    PendingSave& operator=(PendingSave&&) noexcept;
    ~PendingSave();

    void write(std::span<const Item> lines);  // once
    // Synced and closed until the commit, so that many files wait without a descriptor each.
    void finishWriting();
    void commit();

    // Commits all or none: every file is synced and every target checked before the first is
    // replaced, and a replacement that fails undoes those made before it. `beforeReplacing` runs
    // between the checks (and the commit's record, with SaveOptions::commitFolder) and the first
    // replacement (a test seam). Commits into one folder take
    // turns, also between processes, so that each leaves its whole set; `waiting` is called
    // once when this one has to wait for another.
    static void commitTogether(std::span<PendingSave> saves,
                               const std::function<void()>& beforeReplacing = {},
                               const std::function<void()>& waiting = {});

private:
    std::unique_ptr<ReplacingFile> file_;
    TextFormat format_;
};

}  // namespace twinlex::documents
