#include "documents/LineSplitting.h"

#include "documents/WideSteps.h"
#include "memory/Memory.h"

#include <bit>

namespace twinlex::documents {
namespace {

using wide::kCr;
using wide::kLf;
using wide::kLineSeparator;
using wide::kUnitStep;

constexpr bool isBreak(char16_t c) { return c == kCr || c == kLf || c == kLineSeparator; }

}  // namespace

std::vector<std::u16string_view> splitFileText(std::u16string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return splitFileText(text, wide::countBreakUnits(bytes, text.size(), false));
}

// Break units are found several at a time by bit masks; the first of a break ends a line and the
// rest of that break (U+2028, CR, LF, each at most once and in this order) is skipped.
std::vector<std::u16string_view> splitFileText(std::u16string_view text, std::size_t breakBound) {
    std::vector<std::u16string_view> lines;
    if (text.empty()) return lines;
    lines.reserve(breakBound + 1);
    memory::adviseHugePages(lines.data(), lines.capacity() * sizeof(std::u16string_view));

    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    const char16_t* lineStart = begin;
    auto lineBreak = [&](const char16_t* at) {
        if (at < lineStart) return;  // skipped with the break before
        lines.emplace_back(lineStart, static_cast<std::size_t>(at - lineStart));
        if (*at == kLineSeparator) ++at;
        if (at != end && *at == kCr) ++at;
        if (at != end && *at == kLf) ++at;
        lineStart = at;
    };
    std::size_t i = 0;
    for (; i + kUnitStep <= text.size(); i += kUnitStep) {
        for (unsigned mask = wide::breakMask(begin + i); mask != 0; mask &= mask - 1) {
            lineBreak(begin + i + std::countr_zero(mask));
        }
    }
    for (; i < text.size(); ++i) {
        if (isBreak(begin[i])) lineBreak(begin + i);
    }
    lines.emplace_back(lineStart, static_cast<std::size_t>(end - lineStart));
    return lines;
}

}  // namespace twinlex::documents
