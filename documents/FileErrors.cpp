/*
 * Turns file paths into text fit for error messages and builds the errors that carry it. The open
 * and create errors pass their path through displayPath, which makes it absolute where it can and
 * hands its UTF-8 bytes to shownName. There control characters, line separators and malformed
 * bytes become visible escapes, so a file name cannot break a message across lines. No state is
 * kept between calls.
 */
#include "documents/FileAccess.h"

#include <system_error>

namespace twinlex::documents {

std::filesystem::path pathFromUtf8(std::string_view text) {
    // Copied to char8_t because a path built from such units reads them as UTF-8 on every
    // platform, while plain char would follow the native narrow encoding.
    const std::u8string bytes(text.begin(), text.end());
    return std::filesystem::path(bytes);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t sequenceLength(std::string_view text) {
    // Past the end this gives 0, which no tail range accepts, so a sequence cut short yields
    // length 0 without reading out of bounds.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto tail = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms, no surrogates.
        const bool second = lead == 0xE0 ? tail(1, 0xA0) : lead == 0xED ? tail(1, 0x80, 0x9F) : tail(1);
        return second && tail(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
        const bool second = lead == 0xF0 ? tail(1, 0x90) : lead == 0xF4 ? tail(1, 0x80, 0x8F) : tail(1);
        return second && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    // Highest digit first: with 4 digits the shifts are 12, 8, 4, 0, so 0x85 gives 0085.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string shownName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = sequenceLength(utf8.substr(i));
        if (length == 0) {
            appendHex(out, "\\x", c, 2);
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // recognised.
            ++i;
            continue;
        }
        const auto next = [&](std::size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
        if (c < 0x20 || c == 0x7F) {
            static constexpr const char* kNamed[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
            if (c >= 0x07 && c <= 0x0D) {
                out += kNamed[c - 0x07];
            } else if (c == 0x1B) {
                out += "\\e";
            } else {
                appendHex(out, "\\x", c, 2);
            }
        } else if (length == 2 && c == 0xC2 && next(1) < 0xA0) {
            appendHex(out, "\\u", next(1), 4);  // U+0080..U+009F
        } else if (length == 3 && c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            appendHex(out, "\\u", 0x2000u + (next(2) - 0x80u), 4);  // U+2028, U+2029
        } else {
            out.append(utf8, i, length);
        }
        i += length;
    }
    return out;
}

std::string displayPath(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    // On failure the path is shown as given, so reporting one error does not raise another.
    if (error) full = path;
    const std::u8string text = full.lexically_normal().u8string();
    return shownName(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

DocumentError cannotOpen(const std::filesystem::path& path, const std::string& reason) {
    return DocumentError("Cannot open file \"" + displayPath(path) + "\". " + reason);
}

DocumentError cannotCreate(const std::filesystem::path& path, const std::string& reason) {
    return DocumentError("Cannot create file \"" + displayPath(path) + "\". " + reason);
}

DocumentError streamWriteError() { return DocumentError("Stream write error"); }

}  // namespace twinlex::documents
