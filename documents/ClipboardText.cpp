#include "ClipboardText.h"

#include <cstddef>

namespace twinlex::documents {

std::u16string joinForClipboard(std::span<const std::u16string_view> lines) {
    constexpr std::u16string_view kBreak = u"\r\n";
    std::u16string text;
    if (lines.empty()) return text;
    std::size_t size = (lines.size() - 1) * kBreak.size();
    for (const auto line : lines) size += line.size();
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) text += kBreak;
        text += lines[i];
    }
    return text;
}

std::vector<std::u16string_view> splitPasted(std::u16string_view text, int blockMode) {
    std::vector<std::u16string_view> lines;
    if (blockMode < 0 || blockMode > 2) return lines;
    text = text.substr(0, text.find(u'\0'));
    if (text.empty()) return lines;

    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find_first_of(u"\r\n", start);
        lines.push_back(text.substr(start, cut - start));
        if (cut == std::u16string_view::npos) break;
        start = cut + 1;
        if (text[cut] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
    }
    if (blockMode == 1 && (text.back() == u'\r' || text.back() == u'\n')) lines.pop_back();
    return lines;
}

}  // namespace twinlex::documents
