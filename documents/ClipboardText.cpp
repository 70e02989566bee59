/*
 * Joins lines into one CR LF text and splits pasted text back into lines; joinedSize must count
 * exactly the units joinInto writes, since joinInto checks no bounds.
 */
#include "documents/ClipboardText.h"

#include <algorithm>

#include <cstddef>

namespace twinlex::documents {

namespace {
constexpr std::u16string_view kBreak = u"\r\n";
}  // namespace

std::size_t joinedSize(std::span<const Item> lines) {
    // Without this return, size() - 1 would wrap around for no lines.
    if (lines.empty()) return 0;
    std::size_t size = (lines.size() - 1) * kBreak.size();
    for (const auto line : lines) size += line.size();
    return size;
}

void joinInto(std::span<const Item> lines, char16_t* out) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) out = std::copy(kBreak.begin(), kBreak.end(), out);
        lines[i].copyTo(out);
        out += lines[i].size();
    }
}

std::u16string joinForClipboard(std::span<const Item> lines) {
    std::u16string text(joinedSize(lines), u'\0');
    joinInto(lines, text.data());
    return text;
}

std::vector<Item> splitPasted(std::u16string_view text, int blockMode) {
    std::vector<Item> lines;
    if (blockMode < 0 || blockMode > 2) return lines;
    text = text.substr(0, text.find(u'\0'));
    if (text.empty()) return lines;

    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find_first_of(u"\r\n", start);
        // After the last break cut is npos, so the length exceeds what remains and substr takes
        // the rest.
        lines.push_back(text.substr(start, cut - start));
        if (cut == std::u16string_view::npos) break;
        start = cut + 1;
        // CR LF is one break: "a\r\n\r\nb" gives "a", "" and "b".
        if (text[cut] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
    }
    // "a\r\n" was split into "a" and ""; whole-line mode drops that "".
    if (blockMode == 1 && (text.back() == u'\r' || text.back() == u'\n')) lines.pop_back();
    return lines;
}

}  // namespace twinlex::documents
