#pragma once

// The bounded run's reading: an input's items, a batch at a time, exactly as loading the whole
// file and extracting its items would give them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_spill.h"
#include "app/cli_system.h"
#include "documents/FileAccess.h"
#include "documents/Decoding.h"
#include "documents/LineSplitting.h"
#include "documents/TextDocuments.h"
#include "engine/Extraction.h"
#include "engine/ProcessingRun.h"

namespace twinlex::cli::bounded {

namespace fs = std::filesystem;


// Where an input's bytes come from, from their start each time it is opened.
class InputSource {
public:
    InputSource(const std::string& name, const fs::path& tempDir) : name_(name) {
        if (name == "-") {
            copy_ = std::make_unique<spill::TempFile>(tempDir);
            spill::copyStandardInput(*copy_);
            size_ = copy_->size();
            return;
        }
        spill::InputFile file{documents::pathFromUtf8(name)};
        if (const auto size = file.size()) {
            size_ = *size;
            return;
        }
        // A pipe or a device cannot be read twice: it is kept as standard input is.
        copy_ = std::make_unique<spill::TempFile>(tempDir);
        std::vector<unsigned char> buffer(std::size_t{256} << 10);
        while (const std::size_t n = file.read(buffer)) copy_->append(std::span(buffer.data(), n));
        size_ = copy_->size();
    }
    std::uint64_t size() const noexcept { return size_; }

    // A reader from the start: fills a span, 0 at the end.
    std::function<std::size_t(std::span<unsigned char>)> open() const {
        if (copy_) {
            auto offset = std::make_shared<std::uint64_t>(0);
            return [this, offset](std::span<unsigned char> room) {
                if (sys::interrupted()) throw documents::Stopped{};
                const std::size_t n = copy_->readAt(*offset, room);
                *offset += n;
                return n;
            };
        }
        auto file = std::make_shared<spill::InputFile>(documents::pathFromUtf8(name_));
        return [file](std::span<unsigned char> room) { return file->read(room); };
    }

private:
    std::string name_;
    std::unique_ptr<spill::TempFile> copy_;  // of standard input, a pipe or a device
    std::uint64_t size_ = 0;
};

inline bool isBreak(char16_t u) noexcept { return u == u'\n' || u == u'\r' || u == u'\u2028'; }

// Where the text can be cut so that its lines before the cut are complete: after its last LF, or
// before the last character that follows a break; 0 when there is none.
inline std::size_t completeLinesEnd(std::u16string_view text) {
    if (!text.empty() && text.back() == u'\n') return text.size();
    for (std::size_t q = text.size(); q-- > 1;) {
        if (isBreak(text[q - 1]) && !isBreak(text[q])) return q;
    }
    return 0;
}

// Reads one input and gives its items, in order, a batch at a time, exactly as loading the
// whole file and extracting its items would give them.
class ItemReader {
public:
    using Batch = std::function<void(std::span<const Item>)>;

    ItemReader(const InputSource& source, const RunOptions& run, bool finalEmptyLine)
        : source_(source), run_(run), finalEmptyLine_(finalEmptyLine) {}

    // Whether the text turned out not to be UTF-8, known after the first read.
    bool legacy() const noexcept { return legacy_; }
    void setLegacy(bool legacy) noexcept { legacy_ = legacy; }

    // `restarted` is called when the bytes turned out not to be UTF-8 and the items given so far
    // are to be forgotten: they come again from the start. `progress(done, total)` after each
    // piece, in bytes.
    void read(const Batch& batch, const std::function<void()>& restarted,
              const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
        documents::PieceDecoder decoder(0);
        if (legacy_) decoder.restart();
        for (;;) {
            if (readOnce(decoder, batch, progress)) return;
            legacy_ = true;
            decoder.restart();
            restarted();
        }
    }

private:
    bool readOnce(documents::PieceDecoder& decoder, const Batch& batch,
                  const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
        auto read = source_.open();
        std::u16string& text = decoder.text();
        bool seen = false;
        std::uint64_t done = 0;
        for (;;) {
            const std::size_t n = read(decoder.room());
            if (n == 0) break;
            done += n;
            if (!decoder.take(n)) return false;
            seen = seen || !text.empty();
            const std::size_t end = completeLinesEnd(text);
            if (end > 0) {
                lines_ = documents::splitFileText(std::u16string_view(text).substr(0, end));
                lines_.pop_back();  // the empty line after the last break
                give(batch);
                text.erase(0, end);
            }
            progress(done, source_.size());
        }
        if (!decoder.finish()) return false;
        seen = seen || !text.empty();
        if (!seen) return true;
        lines_ = text.empty() ? std::vector<Item>{Item()} : documents::splitFileText(text);
        const bool endsWithBreak = text.empty() || isBreak(text.back());
        if (endsWithBreak && !finalEmptyLine_) lines_.pop_back();
        give(batch);
        text.clear();
        return true;
    }

    // The items of the lines in lines_, as the run extracts them.
    void give(const Batch& batch) {
        if (lines_.empty()) return;
        if (run_.mode == ItemMode::Words) {
            const ItemList source = ItemList::adopt(nullptr, lines_);
            ItemList words;
            const CancellationPoint never = [](std::size_t, std::size_t) { return false; };
            walkWords(source, words, never);
            removeBlankItems(words, never);
            batch(words.items());
        } else if (run_.trim) {
            for (Item& line : lines_) line = trimSpaces(line);
            batch(lines_);
        } else {
            batch(lines_);
        }
    }

    const InputSource& source_;
    const RunOptions& run_;
    bool finalEmptyLine_;
    bool legacy_ = false;
    std::vector<Item> lines_;
};

}  // namespace twinlex::cli::bounded
