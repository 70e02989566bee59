/*
 * Turns a list of lines into the saved bytes, one full chunk at a time. The encoder feeds the
 * mark, the breaks and the lines to a filler, which cuts them wherever the chunk fills, hands the
 * chunk on and starts again at its front. A separate pass computes the exact size, and the
 * overload that returns a vector depends on it to encode straight into its result.
 */
#include "documents/SavedFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace twinlex::documents {
namespace {

class ChunkFiller {
public:
    // An odd last byte of the chunk is left out, so that no unit is split between two parts: 7
    // bytes give 6, room for 3 units. One byte gives none and is refused, since put() could then
    // never advance.
    ChunkFiller(std::span<unsigned char> chunk, const std::function<void(Bytes)>& emit)
        : chunk_(chunk.first(chunk.size() & ~std::size_t{1})), emit_(emit) {
        if (chunk_.empty()) throw std::invalid_argument("encodeSavedFile: chunk under 2 bytes");
    }

    void put(Item units) {
        while (!units.empty()) {
            // Flushes only when more units wait, so a chunk filled exactly stays until the next
            // put() or the final flush().
            if (used_ == chunk_.size()) flush();
            const std::size_t n = std::min(units.size(), (chunk_.size() - used_) / 2);
            store(units.substr(0, n), chunk_.data() + used_);
            used_ += 2 * n;
            units = units.substr(n);
        }
    }

    void flush() {
        if (used_ != 0) emit_(chunk_.first(used_));
        used_ = 0;
    }

private:
    static void store(Item units, unsigned char* out) {
        if (units.isNarrow()) {
            // Each byte followed by a zero byte: little-endian UTF-16 whatever the machine.
            const unsigned char* in = units.narrowData();
            std::size_t i = 0;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            // Sixteen units become 32 bytes a round; the plain loop below takes the rest, 4 of 20
            // units.
            for (; i + 16 <= units.size(); i += 16, out += 32) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(bytes, zero));
            }
#endif
            for (; i < units.size(); ++i) {
                *out++ = in[i];
                *out++ = 0;
            }
        } else if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, units.wideData(), units.size() * sizeof(char16_t));
        } else {
            for (const char16_t u : units.wide()) {
                *out++ = static_cast<unsigned char>(u & 0xFF);
                *out++ = static_cast<unsigned char>(u >> 8);
            }
        }
    }

    std::span<unsigned char> chunk_;
    const std::function<void(Bytes)>& emit_;
    std::size_t used_ = 0;
};

}  // namespace

void encodeSavedFile(std::span<const Item> lines, std::span<unsigned char> chunk,
                     const std::function<void(Bytes)>& emit) {
    ChunkFiller filler(chunk, emit);
    filler.put(u"\uFEFF");  // FF FE in little-endian order
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) filler.put(u"\r\n");
        filler.put(lines[i]);
    }
    filler.flush();
}

std::size_t savedFileSize(std::span<const Item> lines) {
    // One unit for the mark, two for each break: "ab" and "c" give 1 + 2 + 3 = 6 units, 12 bytes.
    std::size_t units = 1 + (lines.empty() ? 0 : 2 * (lines.size() - 1));
    for (const auto line : lines) units += line.size();
    return units * sizeof(char16_t);
}

std::vector<unsigned char> encodeSavedFile(std::span<const Item> lines) {
    std::vector<unsigned char> bytes(savedFileSize(lines));
    // The chunk is the whole result and exactly large enough, so it is emitted once, at the end,
    // with the bytes already in place; emit has nothing to do.
    encodeSavedFile(lines, bytes, [](Bytes) {});
    return bytes;
}

}  // namespace twinlex::documents
