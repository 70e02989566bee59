#pragma once

// The bounded run's reading: an input's items, a batch at a time, exactly as loading the whole
// file and extracting its items would give them.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_spill.h"
#include "cli/cli_system.h"
#include "documents/FileAccess.h"
#include "documents/Decoding.h"
#include "documents/LineSplitting.h"
#include "documents/TextDocuments.h"
#include "engine/Extraction.h"
#include "engine/ProcessingRun.h"

namespace twinlex::cli::bounded {

namespace fs = std::filesystem;


// A 64-bit hash of a stream of bytes, the same however the stream is cut into pieces: four
// lanes of multiply and rotate over 32-byte stripes, fast enough to run beside every read.
class StreamHash {
public:
    void add(std::span<const unsigned char> bytes) noexcept {
        length_ += bytes.size();
        if (held_ > 0 && !bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), kStripe - held_);
            std::memcpy(stripe_.data() + held_, bytes.data(), n);
            held_ += n;
            bytes = bytes.subspan(n);
            if (held_ < kStripe) return;
            mix(stripe_.data());
            held_ = 0;
        }
        for (; bytes.size() >= kStripe; bytes = bytes.subspan(kStripe)) mix(bytes.data());
        if (!bytes.empty()) std::memcpy(stripe_.data(), bytes.data(), bytes.size());
        held_ = bytes.size();
    }

    std::uint64_t digest() const noexcept {
        std::uint64_t h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) +
                          std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) h = (h ^ round(0, lane)) * kPrime1 + kPrime4;
        h += length_;
        std::size_t i = 0;
        for (; i + 8 <= held_; i += 8) h = std::rotl(h ^ round(0, word(stripe_.data() + i)), 27) * kPrime1 + kPrime4;
        for (; i < held_; ++i) h = std::rotl(h ^ (stripe_[i] * kPrime5), 11) * kPrime1;
        h ^= h >> 33;
        h *= kPrime2;
        h ^= h >> 29;
        h *= kPrime3;
        return h ^ (h >> 32);
    }

private:
    static constexpr std::size_t kStripe = 32;
    static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
    static constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
    static constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
    static constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

    static std::uint64_t word(const unsigned char* bytes) noexcept {
        std::uint64_t w;
        std::memcpy(&w, bytes, sizeof w);
        return w;
    }
    static std::uint64_t round(std::uint64_t lane, std::uint64_t w) noexcept {
        return std::rotl(lane + w * kPrime2, 31) * kPrime1;
    }
    void mix(const unsigned char* stripe) noexcept {
        for (std::size_t k = 0; k < 4; ++k) lanes_[k] = round(lanes_[k], word(stripe + 8 * k));
    }

    std::array<std::uint64_t, 4> lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    std::array<unsigned char, kStripe> stripe_{};
    std::size_t held_ = 0;
    std::uint64_t length_ = 0;
};

// Where an input's bytes come from, from their start each time it is opened.
class InputSource {
public:
    using Reader = std::function<std::size_t(std::span<unsigned char>)>;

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
            identity_ = file.identity();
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
    Reader open() const {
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

    // A reader of the whole input, for a run that reads it more than once and must find the
    // same text each time: a file that is no longer the one first seen, or bytes whose hash
    // differs from the first whole read's, throw changed(): on opening, and on reaching the end.
    Reader openWhole() {
        std::shared_ptr<spill::InputFile> file;
        if (!copy_) {
            file = std::make_shared<spill::InputFile>(documents::pathFromUtf8(name_));
            if (file->identity() != identity_) throw changed();
        }
        Reader read = copy_ ? open() : [file](std::span<unsigned char> room) { return file->read(room); };
        auto hash = std::make_shared<StreamHash>();
        return [this, read = std::move(read), file, hash](std::span<unsigned char> room) {
            const std::size_t n = read(room);
            hash->add(room.first(n));
            if (n == 0) {
                if (file && file->identity() != identity_) throw changed();
                readToEnd(hash->digest());
            }
            return n;
        };
    }

    // Throws changed() if the file at the input's name is no longer the one first seen. Nothing
    // to check for a copy.
    void checkUnchanged() const {
        if (copy_) return;
        if (spill::InputFile(documents::pathFromUtf8(name_)).identity() != identity_) throw changed();
    }

    documents::DocumentError changed() const {
        if (name_ == "-") return documents::DocumentError("Standard input changed while it was compared.");
        return documents::DocumentError("File \"" + documents::displayPath(documents::pathFromUtf8(name_)) +
                                        "\" changed while it was compared.");
    }

private:
    void readToEnd(std::uint64_t digest) {
        if (!wholeHash_) {
            wholeHash_ = digest;
        } else if (*wholeHash_ != digest) {
            throw changed();
        }
    }

    std::string name_;
    std::unique_ptr<spill::TempFile> copy_;  // of standard input, a pipe or a device
    std::uint64_t size_ = 0;
    std::optional<spill::FileIdentity> identity_;  // of a file read where it is
    std::optional<std::uint64_t> wholeHash_;       // of the first whole read
};

inline bool isBreak(char16_t u) noexcept { return u == u'\n' || u == u'\r' || u == u'\u2028'; }

// Whether `next` belongs to the break that `unit` is part of (U+2028, CR, LF, each at most once,
// in this order).
inline bool continuesBreak(char16_t unit, char16_t next) noexcept {
    return (unit == u'\u2028' && (next == u'\r' || next == u'\n')) || (unit == u'\r' && next == u'\n');
}

// Where the text can be cut so that its lines before the cut are complete: after its last LF, or
// after the last break that what follows cannot continue; 0 when there is none. A run of breaks
// alone is cut too, so that it is never held whole.
inline std::size_t completeLinesEnd(std::u16string_view text) {
    if (!text.empty() && text.back() == u'\n') return text.size();
    for (std::size_t q = text.size(); q-- > 1;) {
        if (isBreak(text[q - 1]) && !continuesBreak(text[q - 1], text[q])) return q;
    }
    return 0;
}

// Reads one input and gives its items, in order, a batch at a time, exactly as loading the
// whole file and extracting its items would give them.
class ItemReader {
public:
    using Batch = std::function<void(std::span<const Item>)>;

    ItemReader(InputSource& source, const RunOptions& run, bool finalEmptyLine)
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
        auto read = source_.openWhole();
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
        if (run_.mode == ItemMode::CommaItems) {
            const ItemList source = ItemList::adopt(nullptr, lines_);
            ItemList items;
            const CancellationPoint never = [](std::size_t, std::size_t) { return false; };
            extractCommaItems(source, items, never);
            batch(items.items());
        } else if (run_.mode == ItemMode::Words) {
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

    InputSource& source_;
    const RunOptions& run_;
    bool finalEmptyLine_;
    bool legacy_ = false;
    std::vector<Item> lines_;
};

}  // namespace twinlex::cli::bounded
