/*
 * Encodes lines as UTF-8 through a reused chunk and computes the size of the result beforehand.
 * Narrow lines hold units below U+0100 and need at most two bytes a unit; wide lines also need
 * three-byte forms and surrogate pairs. Both paths copy ASCII runs quickly and check for room
 * before they write, so a character is never split between two parts. The size function must
 * choose the same lengths as the encoder.
 */
#include "documents/Utf8Lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace twinlex::documents {
namespace {

// Longest UTF-8 form of one code unit, or of a surrogate pair read as one step.
constexpr std::size_t kMaxStep = 4;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void encodeUtf8Lines(std::span<const Item> lines, std::span<unsigned char> chunk,
                     const std::function<void(Bytes)>& emit) {
    if (chunk.size() < kMaxStep) throw std::invalid_argument("encodeUtf8Lines: chunk under 4 bytes");
    unsigned char* const out = chunk.data();
    const std::size_t size = chunk.size();
    std::size_t used = 0;
    // Emits what is there when fewer than `need` bytes are free. As `need` is at most 4 and the
    // chunk no smaller, there is room afterwards, and an empty chunk is never emitted.
    const auto makeRoom = [&](std::size_t need) {
        if (size - used >= need) return;
        emit(chunk.first(used));
        used = 0;
    };
    for (const Item line : lines) {
        const std::size_t n = line.size();
        if (line.isNarrow()) {
            // Units below U+0100: ASCII as it is, the rest as two bytes.
            const unsigned char* item = line.narrowData();
            std::size_t i = 0;
            while (i < n) {
                makeRoom(2);
                // Counts two bytes for each unit, the worst case, so the loops up to `stop` need
                // no further checks: 100 free bytes allow 50 units.
                const std::size_t stop = i + std::min(n - i, (size - used) / 2);
                // Runs of ASCII, eight bytes at a time.
                while (i + 8 <= stop) {
                    std::uint64_t w;
                    std::memcpy(&w, item + i, sizeof w);
                    // A top bit set in any of the eight bytes means one is not ASCII; the byte
                    // loop then takes the rest of this stretch.
                    if ((w & 0x8080808080808080ULL) != 0) break;
                    std::memcpy(out + used, &w, sizeof w);
                    used += 8;
                    i += 8;
                }
                for (; i < stop; ++i) {
                    const unsigned char c = item[i];
                    if (c < 0x80) {
                        out[used++] = c;
                    } else {
                        // U+00E9 gives C3 A9: the top two bits go into the first byte, the low six
                        // into the second.
                        out[used++] = static_cast<unsigned char>(0xC0 | (c >> 6));
                        out[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
                    }
                }
            }
            makeRoom(1);
            out[used++] = '\n';
            continue;
        }
        const std::u16string_view item = line.wide();
        std::size_t i = 0;
        while (i < n) {
            makeRoom(kMaxStep);
            // Plain ASCII runs, the common case, copied without further checks.
            const std::size_t stop = i + std::min(n - i, size - used);
            while (i < stop && item[i] < 0x80) out[used++] = static_cast<unsigned char>(item[i++]);
            // Goes round again when the line is done, when the run stopped for lack of room, or
            // when under 4 bytes are left for a longer form; makeRoom then empties the chunk. The
            // test for the end comes first, as item[n] must not be read.
            if (i == n || item[i] < 0x80 || size - used < kMaxStep) continue;

            const char32_t c = item[i++];
            if (c < 0x800) {
                out[used++] = static_cast<unsigned char>(0xC0 | (c >> 6));
                out[used++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (isHigh(static_cast<char16_t>(c)) && i < n && isLow(item[i])) {
                // D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex, written F0 9F 98 80. The low
                // half is consumed here too.
                const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (item[i++] - 0xDC00u);
                out[used++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
                out[used++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                out[used++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                out[used++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            } else {
                // A lone surrogate consumes only itself, so the unit after it is still encoded on
                // its own.
                const char32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
                out[used++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
                out[used++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                out[used++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            }
        }
        makeRoom(1);
        out[used++] = '\n';
    }
    if (used != 0) emit(chunk.first(used));
}

std::vector<unsigned char> encodeUtf8Lines(std::span<const Item> lines) {
    std::vector<unsigned char> bytes;
    bytes.reserve(utf8LinesSize(lines));
    // A separate chunk is needed: makeRoom may emit with a few bytes still free, so encoding
    // straight into a result of the exact size could start again at its front.
    std::vector<unsigned char> chunk(std::size_t{1} << 16);
    encodeUtf8Lines(lines, chunk, [&](Bytes part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
    return bytes;
}

std::size_t utf8LinesSize(std::span<const Item> lines) {
    // Starts with one LF for each line. A line of U+00E9 and one surrogate pair adds 2 + 4, 7
    // bytes in all.
    std::size_t bytes = lines.size();
    for (const Item line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char16_t c = line[i];
            if (c < 0x80) {
                bytes += 1;
            } else if (c < 0x800) {
                bytes += 2;
            } else if (isHigh(c) && i + 1 < line.size() && isLow(line[i + 1])) {
                bytes += 4;
                ++i;
            } else {
                // Also right for a lone surrogate, since U+FFFD takes three bytes.
                bytes += 3;
            }
        }
    }
    return bytes;
}

}  // namespace twinlex::documents
