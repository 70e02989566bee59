#include "engine/CompareKeys.h"

#include <algorithm>
#include <cstring>

#include "engine/KeyText.h"

namespace twinlex {

// ICU where the build has it (it is faster); else the tables generated from it.
#if TWINLEX_ICU
using BuildUnicode = IcuUnicode;
#else
using BuildUnicode = TableUnicode;
#endif

bool appendKeyText(Item item, const KeyOptions& options, std::u16string& out) {
    if (!item.isNarrow()) return keytext::appendKeyText<BuildUnicode>(item.wide(), options, out);
    if (!options.rewrites()) return false;
    // Most narrow items are ASCII, whose key is the item unless spaces collapse.
    const unsigned char* p = item.narrowData();
    if (!options.spaceChanges && std::all_of(p, p + item.size(), [](unsigned char c) { return c < 0x80; })) {
        return false;
    }
    thread_local std::u16string wide;
    wide.clear();
    item.appendTo(wide);
    return keytext::appendKeyText<BuildUnicode>(wide, options, out);
}

namespace {

bool isAscii(const unsigned char* p, std::size_t n) noexcept {
    unsigned char any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= p[i];
    return any < 0x80;
}

}  // namespace

inline char16_t* KeyTexts::room(std::size_t units) {
    if (text_.size() + units > text_.capacity()) [[unlikely]] {
        nextBlock(units);
    }
    return text_.data() + text_.size();
}

void KeyTexts::nextBlock(std::size_t units) {
    // Keys already made keep their place: the next ones go to a new block.
    const std::size_t capacity = std::max(units + 64, text_.capacity());
    filled_.push_back(std::move(text_));
    text_.reserve(capacity, memory::Use::AsNeeded);
}

inline void KeyTexts::keep(std::size_t i, std::size_t units) {
    if (views_.size() == 0) [[unlikely]] {
        makeViews();
    }
    const std::size_t offset = text_.size();
    text_.resize(offset + units);
    views_[i] = Item(text_.data() + offset, units);
}

void KeyTexts::keepKey(std::size_t i, std::u16string_view key) {
    std::memcpy(room(key.size()), key.data(), key.size() * sizeof(char16_t));
    keep(i, key.size());
}

void KeyTexts::makeViews() {
    views_.resize(count_);
    std::copy(items_, items_ + count_, views_.data());
    data_ = views_.data();
}

bool KeyTexts::makeSome(const KeyOptions& options, std::size_t& i) {
    // A cancel is read every so many items, and sooner after long ones: a key takes some tens
    // of nanoseconds a unit where marks pile up, so a million-unit line takes tens of
    // milliseconds.
    constexpr std::size_t kItemsPerKeepAlive = 4096;
    constexpr std::size_t kUnitsPerKeepAlive = std::size_t{1} << 20;
    const std::size_t start = i;
    const std::size_t end = std::min(count_, start + kItemsPerKeepAlive);
    std::size_t units = 0;
    // Case alone folds most items unit by unit, straight into the block.
    using Folds = keytext::UnitFolds<BuildUnicode>;
    const bool caseAlone = options == KeyOptions{.fold = CaseFold::Unicode};
    const Folds* folds = caseAlone ? &keytext::unitFolds<BuildUnicode>() : nullptr;
    std::u16string key;
    while (i < end) {
        const Item item = items_[i];
        const std::size_t size = item.size();
        units += size;
        auto folded = Folds::Result::NeedsFullFold;
        if (folds != nullptr) {
            if (item.isNarrow() && isAscii(item.narrowData(), size)) {
                folded = Folds::Result::Same;
            } else {
                char16_t* to = room(size);
                folded = item.visit([&](const auto* p, std::size_t n) { return folds->fold(p, n, to); });
                if (folded == Folds::Result::Changed) keep(i, size);
            }
        }
        if (folded == Folds::Result::NeedsFullFold) {
            key.clear();
            if (appendKeyText(item, options, key)) {
                std::memcpy(room(key.size()), key.data(), key.size() * sizeof(char16_t));
                keep(i, key.size());
            }
        }
        ++i;
        if (units >= kUnitsPerKeepAlive) return true;
    }
    return i - start == kItemsPerKeepAlive;
}

}  // namespace twinlex
