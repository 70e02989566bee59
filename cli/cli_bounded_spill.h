#pragma once

// The bounded run's spill: the items spread by the hash of their compare key over partitions,
// each a temporary file per input, and read back a partition at a time.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cli/cli_spill.h"
#include "documents/TextDocuments.h"
#include "engine/ItemEquality.h"
#include "engine/ItemList.h"

namespace twinlex::cli::bounded {

namespace fs = std::filesystem;

// A spill record: the item's position, its length, then its UTF-16 code units.
constexpr std::size_t kRecordHead = sizeof(std::uint64_t) + sizeof(std::uint32_t);
// The partition of an item, from the hash of its compare key (ItemEquality::hash). Mixed again,
// so that the engine, which hashes the same keys inside a partition, still finds its bits spread.
// `level`: a partition split again spreads its items by other bits of the hash than the first
// split did, which put them all together.
inline std::uint64_t mixHash(std::uint64_t keyHash, unsigned level) {
    std::uint64_t h = keyHash + level * 0xD6E8FEB86659FD93ull;
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return h;
}
inline std::size_t partitionOf(std::uint64_t keyHash, std::size_t partitions, unsigned level = 0) {
    return static_cast<std::size_t>(((mixHash(keyHash, level) >> 32) * partitions) >> 32);
}


// One source's share of a partition: records of position, length and code units.
class SpillWriter {
public:
    SpillWriter(const fs::path& dir, std::size_t buffer)
        : file_(dir), buffer_(std::make_unique_for_overwrite<unsigned char[]>(buffer)), capacity_(buffer) {}

    // Returns where the record starts, for unitsAt.
    std::uint64_t add(std::uint64_t position, Item item) {
        const std::size_t bytes = kRecordHead + item.size() * sizeof(char16_t);
        if (used_ + bytes > capacity_) flush();
        const std::uint64_t at = file_.size() + used_;
        longest_ = std::max(longest_, item.size());
        ++count_;
        if (bytes > capacity_) {
            auto record = std::make_unique_for_overwrite<unsigned char[]>(bytes);
            put(record.get(), position, item);
            file_.append(std::span(record.get(), bytes));
            return at;
        }
        put(buffer_.get() + used_, position, item);
        used_ += bytes;
        return at;
    }
    // The `length` code units of the record that starts at `at`, read back into `scratch`.
    Item unitsAt(std::uint64_t at, std::size_t length, std::vector<char16_t>& scratch) const {
        scratch.resize(std::max<std::size_t>(length, 1));
        const std::span bytes(reinterpret_cast<unsigned char*>(scratch.data()), length * sizeof(char16_t));
        if (at >= file_.size()) {
            std::memcpy(bytes.data(), buffer_.get() + (at - file_.size()) + kRecordHead, bytes.size());
        } else if (file_.readAt(at + kRecordHead, bytes) != bytes.size()) {
            throw documents::DocumentError("Cannot read a temporary file. It was cut short.");
        }
        return {scratch.data(), length};
    }
    // The code units of the records: bytes, less the heads.
    std::uint64_t units() const noexcept { return (file_.size() + used_ - kRecordHead * count_) / 2; }
    // The longest item written, in code units.
    std::size_t longest() const noexcept { return longest_; }
    void flush() {
        file_.append(std::span(buffer_.get(), used_));
        used_ = 0;
    }
    void release() {
        flush();
        buffer_.reset();
        capacity_ = 0;
    }
    void clear() {
        used_ = 0;
        count_ = 0;
        longest_ = 0;
        file_.clear();
    }
    const spill::TempFile& file() const noexcept { return file_; }
    std::size_t count() const noexcept { return count_; }

private:
    static void put(unsigned char* to, std::uint64_t position, Item item) {
        const auto length = static_cast<std::uint32_t>(item.size());
        std::memcpy(to, &position, sizeof position);
        std::memcpy(to + sizeof position, &length, sizeof length);
        // An empty item may have no storage at all.
        if (item.isNarrow()) {
            for (std::size_t i = 0; i < item.size(); ++i) {
                const char16_t unit = item[i];
                std::memcpy(to + kRecordHead + i * sizeof unit, &unit, sizeof unit);
            }
        } else if (!item.empty()) {
            std::memcpy(to + kRecordHead, item.wideData(), item.size() * sizeof(char16_t));
        }
    }

    spill::TempFile file_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    std::size_t count_ = 0;
    std::size_t longest_ = 0;
};

// The records of a spill file, read back in the order they were written, a buffer at a time.
class RecordReader {
public:
    explicit RecordReader(const spill::TempFile& file) : file_(file), buffer_(std::size_t{1} << 20) {}

    // The next record; false at the end. The item lasts until the next call.
    bool next(std::uint64_t& position, Item& item) {
        if (at_ == file_.size()) return false;
        if (!have(kRecordHead)) cutShort();
        std::uint32_t length = 0;
        std::memcpy(&position, buffer_.data() + start_, sizeof position);
        std::memcpy(&length, buffer_.data() + start_ + sizeof position, sizeof length);
        const std::size_t bytes = kRecordHead + std::size_t{length} * sizeof(char16_t);
        if (!have(bytes)) cutShort();
        // Units are copied out, as a record may start at an odd offset.
        units_.resize(std::max<std::size_t>(length, 1));
        std::memcpy(units_.data(), buffer_.data() + start_ + kRecordHead, std::size_t{length} * sizeof(char16_t));
        item = Item(units_.data(), length);
        start_ += bytes;
        at_ += bytes;
        return true;
    }

private:
    // Whether `bytes` from start_ are in the buffer, after reading more if need be.
    bool have(std::size_t bytes) {
        if (end_ - start_ >= bytes) return true;
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        if (buffer_.size() < bytes) buffer_.resize(bytes);
        end_ += file_.readAt(at_ + end_, std::span(buffer_).subspan(end_));
        return end_ >= bytes;
    }
    [[noreturn]] static void cutShort() {
        throw documents::DocumentError("Cannot read a temporary file. It was cut short.");
    }

    const spill::TempFile& file_;
    std::vector<unsigned char> buffer_;
    std::vector<char16_t> units_;
    std::uint64_t at_ = 0;  // in the file, of start_
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

// Position pairs written to a file: (an occurrence, the occurrence whose fate it shares).
class AliasWriter {
public:
    explicit AliasWriter(const fs::path& dir) : file_(dir) { pairs_.reserve(kPairs); }
    void add(std::uint64_t position, std::uint64_t like) {
        if (pairs_.size() == kPairs) flush();
        pairs_.push_back({position, like});
    }
    void flush() {
        file_.append(std::span(reinterpret_cast<const unsigned char*>(pairs_.data()),
                               pairs_.size() * sizeof(Pair)));
        pairs_.clear();
    }
    void clear() {
        pairs_.clear();
        file_.clear();
    }
    // Hands each pair to `take`, reading the file a buffer at a time.
    template <class Take>
    void forEach(Take take) {
        flush();
        for (std::uint64_t at = 0; at < file_.size();) {
            pairs_.resize(kPairs);
            const std::size_t got = file_.readAt(
                at, std::span(reinterpret_cast<unsigned char*>(pairs_.data()), kPairs * sizeof(Pair)));
            for (std::size_t i = 0; i < got / sizeof(Pair); ++i) take(pairs_[i].position, pairs_[i].like);
            at += got;
            if (got == 0) break;
        }
        pairs_.clear();
    }

private:
    struct Pair {
        std::uint64_t position;
        std::uint64_t like;
    };
    static constexpr std::size_t kPairs = std::size_t{1} << 15;
    spill::TempFile file_;
    std::vector<Pair> pairs_;
};

// Spreads one input's items over the partitions' spill files. Some items repeat so often (a
// word such as "the") that their partition would have to hold every copy: a small cache of
// recent classes keeps, of each class it holds, only the occurrences the engine can tell apart,
// the first, one between and the last of a run. The others between fare as the one between
// does (the engine treats alike all occurrences of a class but the ends), and are written as its
// aliases instead of items. A partition found too big is spread again, by a Spreader of the next
// level, from its records in the order they were written (which keeps each class's occurrences
// in order).
class Spreader {
public:
    static constexpr std::size_t kCacheBytes = std::size_t{8} << 20;

    // `slots`: how many classes the cache holds, a power of two; 0: as many as fit its bytes.
    Spreader(const fs::path& dir, std::size_t partitions, std::size_t buffer,
             const ItemEquality& equality, std::size_t slots, unsigned level = 0)
        : aliases_(dir),
          equality_(equality),
          slots_(slots > 0 ? std::bit_floor(slots) : std::bit_floor(kCacheBytes / sizeof(Slot))),
          level_(level) {
        for (std::size_t p = 0; p < partitions; ++p) {
            writers_.push_back(std::make_unique<SpillWriter>(dir, buffer));
        }
    }

    void add(Item item) { add(count_, item); }
    // An item at a position of its own: a record spread again.
    void add(std::uint64_t position, Item item) {
        ++count_;
        const std::uint64_t hash = equality_.hash(item);
        Slot& slot = slots_[(level_ == 0 ? hash : mixHash(hash, level_)) & (slots_.size() - 1)];
        if (slot.used && slot.hash == hash && equality_.equal(item, spelling(slot))) {
            if (slot.pending != kNone) {
                if (slot.between == kNone) {
                    spill(slot.pending, item, hash);
                    slot.between = slot.pending;
                } else {
                    aliases_.add(slot.pending, slot.between);
                }
            }
            slot.pending = position;
            return;
        }
        evict(slot);
        slot.used = true;
        slot.hash = hash;
        slot.length = static_cast<std::uint32_t>(item.size());
        slot.pending = kNone;
        slot.between = kNone;
        const std::uint64_t at = spill(position, item, hash);
        if (item.size() <= Slot::kUnits) {
            item.copyTo(slot.text);
        } else {
            // A longer item is compared with its first occurrence's record, read back.
            std::memcpy(slot.text, &at, sizeof at);
        }
    }
    // The input is to be given again from its start.
    void clear() {
        count_ = 0;
        for (Slot& slot : slots_) slot.used = false;
        for (auto& writer : writers_) writer->clear();
        aliases_.clear();
    }
    // The input has ended.
    void finish() {
        for (Slot& slot : slots_) evict(slot);
        slots_ = {};
        scratch_ = {};
        for (auto& writer : writers_) writer->release();
        aliases_.flush();
    }
    std::uint64_t count() const noexcept { return count_; }
    std::size_t partitions() const noexcept { return writers_.size(); }
    std::unique_ptr<SpillWriter>& partition(std::size_t p) { return writers_[p]; }
    AliasWriter& aliases() { return aliases_; }

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    struct Slot {
        static constexpr std::size_t kUnits = 48;
        std::uint64_t hash = 0;
        std::uint64_t pending = kNone;  // the latest occurrence, not spilled yet
        std::uint64_t between = kNone;  // the occurrence spilled for those between the ends
        std::uint32_t length = 0;
        bool used = false;
        char16_t text[kUnits];  // or, of a longer item, where its record starts
    };

    // A spelling of the slot's class: its own or, of a longer item, its record's.
    Item spelling(const Slot& slot) {
        if (slot.length <= Slot::kUnits) return {slot.text, slot.length};
        std::uint64_t at = 0;
        std::memcpy(&at, slot.text, sizeof at);
        return writers_[partitionOf(slot.hash, writers_.size(), level_)]->unitsAt(at, slot.length, scratch_);
    }
    // The class leaves the cache: its latest occurrence may be its last, so it is spilled. The
    // cached spelling stands for it: the engine compares keys only, and the results are written
    // from the inputs.
    void evict(Slot& slot) {
        if (slot.used && slot.pending != kNone) spill(slot.pending, spelling(slot), slot.hash);
        slot.used = false;
    }
    std::uint64_t spill(std::uint64_t position, Item item, std::uint64_t hash) {
        return writers_[partitionOf(hash, writers_.size(), level_)]->add(position, item);
    }

    std::vector<std::unique_ptr<SpillWriter>> writers_;
    AliasWriter aliases_;
    const ItemEquality& equality_;
    std::vector<Slot> slots_;
    unsigned level_;
    std::vector<char16_t> scratch_;
    std::uint64_t count_ = 0;
};

// A partition's items of one source, read back from its spill file. Its block is kept for the
// next partition (fresh pages cost more than reading into them) unless it is much bigger than
// needed: a big partition of one input and a big one of the other must not be held together.
class SpilledItems {
public:
    void read(const SpillWriter& spill) {
        const spill::TempFile& file = spill.file();
        const auto bytes = static_cast<std::size_t>(file.size());
        const std::size_t units = (bytes + 1) / 2;
        constexpr std::size_t kSlack = std::size_t{1} << 19;
        if (!storage_ || capacity_ < units || capacity_ > 2 * units + kSlack || storage_.use_count() > 1) {
            storage_.reset();
            storage_ = std::make_shared_for_overwrite<char16_t[]>(std::max<std::size_t>(units, 1));
            capacity_ = units;
        }
        auto* data = reinterpret_cast<unsigned char*>(storage_.get());
        if (file.readAt(0, std::span(data, bytes)) != bytes) {
            throw documents::DocumentError("Cannot read a temporary file. It was cut short.");
        }
        // Exactly as many as there are: grown by doubling they could take twice the room.
        items_.clear();
        positions_.clear();
        if (items_.capacity() < spill.count() || items_.capacity() > 2 * spill.count() + kSlack / 8) {
            items_ = {};
            positions_ = {};
        }
        items_.reserve(spill.count());
        positions_.reserve(spill.count());
        for (std::size_t at = 0; at < bytes;) {
            std::uint64_t position = 0;
            std::uint32_t length = 0;
            std::memcpy(&position, data + at, sizeof position);
            std::memcpy(&length, data + at + sizeof position, sizeof length);
            at += kRecordHead;
            items_.emplace_back(reinterpret_cast<const char16_t*>(data + at), length);
            positions_.push_back(position);
            at += std::size_t{length} * sizeof(char16_t);
        }
        // The ends of cached runs are spilled when they leave the cache, out of order.
        if (!std::is_sorted(positions_.begin(), positions_.end())) sortByPosition();
    }
    const std::shared_ptr<const char16_t[]> storage() const { return storage_; }

    void sortByPosition() {
        std::vector<std::uint32_t> order(items_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return positions_[a] < positions_[b]; });
        std::vector<Item> items(order.size());
        std::vector<std::uint64_t> positions(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            items[i] = items_[order[i]];
            positions[i] = positions_[order[i]];
        }
        items_ = std::move(items);
        positions_ = std::move(positions);
    }
    const std::vector<Item>& items() const noexcept { return items_; }
    const std::vector<std::uint64_t>& positions() const noexcept { return positions_; }

private:
    std::shared_ptr<char16_t[]> storage_;
    std::size_t capacity_ = 0;
    std::vector<Item> items_;
    std::vector<std::uint64_t> positions_;
};

}  // namespace twinlex::cli::bounded
