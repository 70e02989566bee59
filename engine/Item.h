#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace twinlex {

// One item: a run of UTF-16 code units held elsewhere, either as they are (wide) or, where all
// are below U+0100, one byte a unit (narrow): most lists are ASCII, and their text then takes
// half the memory. Either way it is the same sequence of code units, so equality, lengths and
// positions never depend on how an item is held.
//
// Trivially copyable in one word, as lists hold tens of millions of them: the address in the
// low 48 bits (all a process gets on the 64-bit systems we build for), the narrow flag, and the
// length in the top 15 bits. A longer item, or one at an address that does not fit, refers to
// a shared record of its address and length instead (see LongItem).
class Item {
public:
    static constexpr std::size_t npos = std::size_t(-1);
    // Items of this many units or more refer to a record (see LongItem).
    static constexpr std::size_t kLongSize = 32767;

    constexpr Item() noexcept = default;
    Item(std::u16string_view units) noexcept : Item(units.data(), units.size()) {}
    Item(const char16_t* units, std::size_t n) noexcept : bits_(pack(units, n, 0)) {}
    Item(const char16_t* units) noexcept : Item(std::u16string_view(units)) {}
    Item(const std::u16string& units) noexcept : Item(std::u16string_view(units)) {}
    // Units below U+0100 held one byte each.
    static Item narrow(const unsigned char* bytes, std::size_t n) noexcept {
        Item item;
        item.bits_ = pack(bytes, n, kNarrowBit);
        return item;
    }

    std::size_t size() const noexcept {
        const std::uint64_t n = bits_ >> kLengthShift;
        return n != kLong ? std::size_t(n) : record()->size;
    }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    bool isNarrow() const noexcept { return (bits_ & kNarrowBit) != 0; }
    // Where the units lie: for telling items apart by identity only.
    const void* address() const noexcept {
        return (bits_ >> kLengthShift) != kLong ? pointer() : record()->data;
    }
    const char16_t* wideData() const noexcept { return static_cast<const char16_t*>(address()); }
    const unsigned char* narrowData() const noexcept {
        return static_cast<const unsigned char*>(address());
    }
    // Only for a wide item.
    std::u16string_view wide() const noexcept { return {wideData(), size()}; }

    // f(p, n), p pointing at the units as held: const unsigned char* or const char16_t*.
    template <class F>
    decltype(auto) visit(F&& f) const {
        return isNarrow() ? f(narrowData(), size()) : f(wideData(), size());
    }

    char16_t operator[](std::size_t i) const noexcept {
        return isNarrow() ? char16_t{narrowData()[i]} : wideData()[i];
    }
    char16_t front() const noexcept { return (*this)[0]; }
    char16_t back() const noexcept { return (*this)[size() - 1]; }

    Item substr(std::size_t pos, std::size_t n = npos) const noexcept {
        const std::size_t count = std::min(n, size() - pos);
        return isNarrow() ? narrow(narrowData() + pos, count) : Item(wideData() + pos, count);
    }
    std::size_t find(char16_t unit, std::size_t from = 0) const noexcept {
        return visit([&](const auto* p, std::size_t n) -> std::size_t {
            for (std::size_t i = from; i < n; ++i) {
                if (p[i] == unit) return i;
            }
            return npos;
        });
    }

    // Where `needle` first occurs at or after `from`, as std::u16string_view::find.
    std::size_t find(std::u16string_view needle, std::size_t from) const noexcept {
        if (!isNarrow()) return wide().find(needle, from);
        const std::size_t n = size();
        const std::size_t m = needle.size();
        if (m == 0) return from <= n ? from : npos;
        if (m > n || from > n - m || needle[0] > 0xFF) return npos;
        const unsigned char* p = narrowData();
        const auto first = static_cast<unsigned char>(needle[0]);
        for (std::size_t i = from; i <= n - m;) {
            const void* hit = std::memchr(p + i, first, n - m + 1 - i);
            if (hit == nullptr) return npos;
            i = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
            std::size_t k = 1;
            while (k < m && p[i + k] == needle[k]) ++k;
            if (k == m) return i;
            ++i;
        }
        return npos;
    }

    // The units from `from` on, `n` of them, widened into `out`.
    void copyTo(char16_t* out, std::size_t from = 0, std::size_t n = npos) const noexcept {
        const std::size_t count = std::min(n, size() - from);
        if (isNarrow()) {
            std::copy(narrowData() + from, narrowData() + from + count, out);
        } else if (count != 0) {
            std::memcpy(out, wideData() + from, count * sizeof(char16_t));
        }
    }
    void appendTo(std::u16string& out) const {
        const std::size_t at = out.size();
        out.resize(at + size());
        copyTo(out.data() + at);
    }
    std::u16string toU16() const {
        std::u16string out;
        appendTo(out);
        return out;
    }

    // Storage that items may refer to, [begin, begin + bytes), is being freed: the records of the
    // long items in it go with it, so a long item costs nothing once its units are gone. Items
    // in it must not be used after, as their units must not. Whoever frees such storage calls
    // this: lists for their blocks, loaded texts, key texts, scratch strings. Storage that does
    // not only leaves its long items' records behind.
    static void storageFreed(const void* begin, std::size_t bytes) noexcept;
    static void storageFreed(const std::u16string& units) noexcept {
        storageFreed(units.data(), units.capacity() * sizeof(char16_t));
    }
    // How many records long items hold now.
    static std::size_t longRecords() noexcept;

    friend bool operator==(Item a, Item b) noexcept {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        if (a.isNarrow() == b.isNarrow()) {
            const std::size_t unit = a.isNarrow() ? 1 : sizeof(char16_t);
            return n == 0 || std::memcmp(a.address(), b.address(), n * unit) == 0;
        }
        const Item& w = a.isNarrow() ? b : a;
        const Item& c = a.isNarrow() ? a : b;
        const char16_t* wp = w.wideData();
        const unsigned char* cp = c.narrowData();
        for (std::size_t i = 0; i < n; ++i) {
            if (wp[i] != cp[i]) return false;
        }
        return true;
    }

    // What an item of 32,767 units or more refers to.
    struct LongItem {
        const void* data;
        std::size_t size;
    };

private:
    static constexpr unsigned kLengthShift = 49;
    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 48) - 1;
    static constexpr std::uint64_t kNarrowBit = std::uint64_t{1} << 48;
    static constexpr std::uint64_t kLong = (std::uint64_t{1} << (64 - kLengthShift)) - 1;
    static_assert(kLong == kLongSize);

    static std::uint64_t pack(const void* data, std::size_t n, std::uint64_t narrowBit) noexcept {
        const auto address = reinterpret_cast<std::uintptr_t>(data);
        if (n < kLong && (address & ~kAddressMask) == 0) {
            return address | narrowBit | (std::uint64_t{n} << kLengthShift);
        }
        return reinterpret_cast<std::uintptr_t>(longItem(data, n)) | narrowBit |
               (kLong << kLengthShift);
    }
    // The record of this address and length, made once and kept until the storage of the units
    // is freed (storageFreed): an item may be copied anywhere, so nothing knows when the last
    // copy of it is gone, but no copy may be used once its units are gone. Only items of 32,767
    // units or more take one, and items of the same address and length share it, so a long line
    // read again and again adds nothing.
    static const LongItem* longItem(const void* data, std::size_t n) noexcept;

    const void* pointer() const noexcept {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bits_ & kAddressMask));
    }
    const LongItem* record() const noexcept { return static_cast<const LongItem*>(pointer()); }

    std::uint64_t bits_ = 0;
};
static_assert(sizeof(Item) == 8 && sizeof(void*) == 8, "an item is one 64-bit word");

// Whether every unit of the `n` at `p` lies below U+0100, so they can be held narrow.
inline bool fitsNarrow(const char16_t* p, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w & 0xFF00FF00FF00FF00ULL) return false;
    }
    for (; i < n; ++i) {
        if (p[i] > 0xFF) return false;
    }
    return true;
}

}  // namespace twinlex
