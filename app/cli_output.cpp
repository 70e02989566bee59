/*
 * Encodes UTF-16 items into a fixed buffer that goes to the descriptor whenever it runs short of
 * room. The first failed write stays in status_, and later items are then skipped. Callers must
 * end with finish(), because no destructor writes the buffered tail.
 */
#include "cli_output.h"

#include <algorithm>

namespace twinlex::cli {

namespace {

// Longest UTF-8 form of one code unit, or of a surrogate pair read as one step.
constexpr std::size_t kMaxStep = 4;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// bufferSize must be at least kMaxStep, since makeRoom does not measure the room again after a
// flush.
Utf8LineWriter::Utf8LineWriter(int fd, std::size_t bufferSize)
    : fd_(fd), buffer_(new char[bufferSize]), size_(bufferSize) {}

void Utf8LineWriter::write(std::span<const std::u16string_view> items) {
    for (const auto item : items) {
        if (status_.status != sys::IoStatus::Ok) return;
        writeItem(item);
    }
}

void Utf8LineWriter::writeItem(std::u16string_view item) {
    char* const out = buffer_.get();
    std::size_t used = used_;
    // flush() reads used_, so the local count is stored there first and restarts at 0 afterwards.
    const auto makeRoom = [&](std::size_t need) {
        if (size_ - used >= need) return true;
        used_ = used;
        flush();
        used = 0;
        return status_.status == sys::IoStatus::Ok;
    };
    const std::size_t n = item.size();
    std::size_t i = 0;
    while (i < n) {
        if (!makeRoom(kMaxStep)) return;
        // Plain ASCII runs, the common case, copied without further checks.
        const std::size_t stop = i + std::min(n - i, size_ - used);
        while (i < stop && item[i] < 0x80) out[used++] = static_cast<char>(item[i++]);
        // An ASCII unit here means the buffer filled mid-run; like a tail under four bytes, it
        // goes back to makeRoom.
        if (i == n || item[i] < 0x80 || size_ - used < kMaxStep) continue;

        const char32_t c = item[i++];
        if (c < 0x800) {
            out[used++] = static_cast<char>(0xC0 | (c >> 6));
            out[used++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (isHigh(static_cast<char16_t>(c)) && i < n && isLow(item[i])) {
            // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (item[i++] - 0xDC00u);
            out[used++] = static_cast<char>(0xF0 | (cp >> 18));
            out[used++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[used++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // A surrogate without its partner has no UTF-8 form.
            const char32_t cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
            out[used++] = static_cast<char>(0xE0 | (cp >> 12));
            out[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[used++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    if (!makeRoom(1)) return;
    out[used++] = '\n';
    used_ = used;
}

void Utf8LineWriter::flush() {
    if (status_.status == sys::IoStatus::Ok && used_ > 0)
        status_ = sys::writeAll(fd_, std::string_view(buffer_.get(), used_));
    // Reset after a failure too, so the unwritten bytes are dropped and never sent again.
    used_ = 0;
}

sys::IoResult Utf8LineWriter::finish() {
    flush();
    return status_;
}

}  // namespace twinlex::cli
