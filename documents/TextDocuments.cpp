#include "TextDocuments.h"

#include "Decoding.h"
#include "FileAccess.h"
#include "LineSplitting.h"
#include "SavedFormat.h"

#include <algorithm>
#include <utility>

namespace twinlex::documents {

namespace {

Lines linesOf(std::u16string text, std::size_t breakBound) {
    Lines result;
    result.text = std::make_shared<const std::u16string>(std::move(text));
    result.lines = splitFileText(*result.text, breakBound);
    return result;
}

}  // namespace

Lines linesFromBytes(std::span<const unsigned char> bytes) {
    return linesOf(decodeFileText(bytes), breakBound(bytes));
}

Lines loadLines(const std::filesystem::path& path) {
    FileText file = readFileText(path);
    return linesOf(std::move(file.text), file.breakBound);
}

void saveLines(const std::filesystem::path& path, std::span<const std::u16string_view> lines) {
    PendingSave save(path);
    save.write(lines);
    save.commit();
}

PendingSave::PendingSave(const std::filesystem::path& path)
    : file_(std::make_unique<ReplacingFile>(path)) {}
PendingSave::PendingSave(PendingSave&&) noexcept = default;
PendingSave& PendingSave::operator=(PendingSave&&) noexcept = default;
PendingSave::~PendingSave() = default;

void PendingSave::write(std::span<const std::u16string_view> lines) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<unsigned char> chunk(std::min(savedFileSize(lines), kChunk));
    encodeSavedFile(lines, chunk, [this](Bytes bytes) { file_->write(bytes); });
}

void PendingSave::commit() { file_->commit(); }

}  // namespace twinlex::documents
