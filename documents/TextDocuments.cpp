/*
 * Turns file bytes into lines and writes lines back to files. Loading decodes the bytes, splits
 * the text and packs the result, handing out the lines together with the text they point into.
 * Saving goes through PendingSave, which sizes and encodes the lines in chunks for a
 * ReplacingFile; its write must come before the commit.
 */
#include "documents/TextDocuments.h"

#include "documents/Decoding.h"
#include "documents/FileAccess.h"
#include "documents/LineSplitting.h"
#include "documents/SavedFormat.h"
#include "documents/Utf8Lines.h"
#include "documents/WideSteps.h"

#include <algorithm>
#include <utility>

namespace twinlex::documents {

namespace {

Lines linesOf(DecodedText text, std::size_t breakBound, const Spread& spread) {
    Lines result;
    // The text moves to its lasting place before the split, since the lines point into it.
    auto decoded = std::make_shared<DecodedText>(std::move(text));
    result.lines = splitFileText(decoded->whole(), breakBound, spread);
    // Packing rewrites the text in place and changes the lines with it, so it must run before the
    // text is shared as const.
    packLines(*decoded, result.lines);
    result.text = std::move(decoded);
    return result;
}

}  // namespace

Lines linesFromBytes(std::span<const unsigned char> bytes, const Spread& spread) {
    const Spread resolved = spread.resolved();
    std::size_t breaks = 0;
    DecodedText text = decodeFileBytes(bytes, resolved, breaks);
    return linesOf(std::move(text), breaks, resolved);
}

void endLastLineAtFinalBreak(Lines& lines) {
    // A text with a break gives at least two lines, so a lone line has nothing to drop; "\n" gives
    // two and keeps one.
    if (!lines.text || lines.lines.size() < 2) return;
    const char16_t last = lines.text->last();
    // After a break the splitter always starts one more line, empty when the text ends there.
    if (last == wide::kCr || last == wide::kLf || last == wide::kLineSeparator) lines.lines.pop_back();
}

Lines loadLines(const std::filesystem::path& path, const LoadOptions& options) {
    LoadOptions resolved = options;
    resolved.spread = options.spread.resolved();  // the cores are counted once
    FileText file = readFileText(path, resolved);
    return linesOf(std::move(file.text), file.breakBound, resolved.spread);
}

void saveLines(const std::filesystem::path& path, std::span<const Item> lines,
               const SaveOptions& options) {
    // If writing throws, the destructor runs without a commit.
    PendingSave save(path, options);
    save.write(lines);
    save.commit();
}

PendingSave::PendingSave(const std::filesystem::path& path, const SaveOptions& options)
    : file_(std::make_unique<ReplacingFile>(path, options)), format_(options.format) {}
// Defaulted here, where ReplacingFile is a complete type, as unique_ptr needs to destroy it.
PendingSave::PendingSave(PendingSave&&) noexcept = default;
PendingSave& PendingSave::operator=(PendingSave&&) noexcept = default;
PendingSave::~PendingSave() = default;

void PendingSave::write(std::span<const Item> lines) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const bool utf8 = format_ == TextFormat::Utf8Lines;
    const std::size_t size = utf8 ? utf8LinesSize(lines) : savedFileSize(lines);
    file_->expectSize(size);
    // Only Utf8Lines with no lines gets here with zero; the saved format has at least its two
    // signature bytes.
    if (size == 0) return;
    // One empty line in UTF-8 is 1 byte, yet the encoder needs a chunk of 4.
    std::vector<unsigned char> chunk(std::max<std::size_t>(std::min(size, kChunk), 4));
    const auto emit = [this](Bytes bytes) { file_->write(bytes); };
    if (utf8) {
        encodeUtf8Lines(lines, chunk, emit);
    } else {
        encodeSavedFile(lines, chunk, emit);
    }
}

void PendingSave::finishWriting() { file_->finishWriting(); }

void PendingSave::commit() { file_->commit(); }

void PendingSave::commitTogether(std::span<PendingSave> saves,
                                 const std::function<void()>& beforeReplacing,
                                 const std::function<void()>& waiting) {
    std::vector<ReplacingFile*> files;
    files.reserve(saves.size());
    // The pointers are borrowed: each PendingSave still owns its file.
    for (PendingSave& save : saves) files.push_back(save.file_.get());
    ReplacingFile::commitTogether(files, beforeReplacing, waiting);
}

}  // namespace twinlex::documents
