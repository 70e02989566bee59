// Normal forms, case folding and White_Space over the tables of UnicodeData.h: decomposition
// (Hangul by the algorithm), canonical ordering, then canonical composition with the blocking
// rule.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Unicode.h"
#include "engine/UnicodeData.h"

namespace twinlex {

namespace {

using namespace unicode_data;

// Hangul syllables are composed of jamo by arithmetic.
constexpr char32_t kSBase = 0xAC00;
constexpr char32_t kLBase = 0x1100;
constexpr char32_t kVBase = 0x1161;
// One below the first trailing consonant, so that index 0 can mean a syllable without one; real
// trailing jamo start at kTBase + 1.
constexpr char32_t kTBase = 0x11A7;
constexpr char32_t kLCount = 19;
constexpr char32_t kVCount = 21;
constexpr char32_t kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount;
constexpr char32_t kSCount = kLCount * kNCount;

constexpr bool isSyllable(char32_t c) noexcept { return c >= kSBase && c < kSBase + kSCount; }

// Only the last row that starts at or before `c` is checked, so rows must be sorted and must not
// overlap. A `c` below the first row leaves `it` at begin, where there is no previous row to read.
template <class Row>
bool inRanges(std::span<const Row> table, char32_t c) noexcept {
    const auto it = std::upper_bound(table.begin(), table.end(), c,
                                     [](char32_t x, const Row& row) { return x < row.first; });
    return it != table.begin() && c <= std::prev(it)->last;
}

std::uint8_t combiningClass(char32_t c) noexcept {
    // No code point below U+0300 has a class other than 0, so the search is skipped for them.
    if (c < 0x300) return 0;
    const auto it = std::upper_bound(kClasses.begin(), kClasses.end(), c,
                                     [](char32_t x, const ClassRange& row) { return x < row.first; });
    return it != kClasses.begin() && c <= std::prev(it)->last ? std::prev(it)->ccc : 0;
}

// The row returned points into the table itself; null means that `c` has no mapping and stands for
// itself.
template <class Row>
const Row* findFrom(std::span<const Row> table, char32_t c) noexcept {
    const auto it = std::lower_bound(table.begin(), table.end(), c,
                                     [](const Row& row, char32_t x) { return row.from < x; });
    return it != table.end() && it->from == c ? &*it : nullptr;
}

std::span<const Decomposition> decompositions(NormalForm form) noexcept {
    return form == NormalForm::Nfkc ? kCompatibility : kCanonical;
}

using Mark = ClassedCodePoint;

// The rows hold full decompositions, so the parts are not looked up again. Each part is stored
// with its class, which orderMarks and compose then read.
void decompose(char32_t c, std::span<const Decomposition> table, std::vector<Mark>& out) {
    if (isSyllable(c)) {
        // U+D55C gives s = 10588: 10588 / 588 = 18, (10588 % 588) / 28 = 0 and 10588 % 28 = 4,
        // hence U+1112, U+1161, U+11AB.
        const char32_t s = c - kSBase;
        out.push_back({kLBase + s / kNCount, 0});
        out.push_back({kVBase + (s % kNCount) / kTCount, 0});
        if (s % kTCount != 0) out.push_back({kTBase + s % kTCount, 0});
        return;
    }
    if (const Decomposition* d = findFrom(table, c)) {
        for (const char32_t to : kPool.subspan(d->offset, d->length)) {
            out.push_back({to, combiningClass(to)});
        }
        return;
    }
    out.push_back({c, combiningClass(c)});
}

// The primary composite of a and b, or 0.
char32_t composePair(char32_t a, char32_t b) noexcept {
    // A leading consonant and a vowel make a syllable with no trailing consonant: U+1112 and
    // U+1161 give 0xAC00 + (18 * 21 + 0) * 28 = U+D558.
    if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
        return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    }
    // A remainder of 0 means that `a` has no trailing consonant yet. kTBase itself is excluded,
    // since adding index 0 would swallow `b` and leave `a` unchanged.
    if (isSyllable(a) && (a - kSBase) % kTCount == 0 && b > kTBase && b < kTBase + kTCount) {
        return a + (b - kTBase);
    }
    const auto it = std::lower_bound(kCompositions.begin(), kCompositions.end(), Composition{a, b, 0},
                                     [](const Composition& x, const Composition& y) {
                                         return x.first != y.first ? x.first < y.first
                                                                   : x.second < y.second;
                                     });
    return it != kCompositions.end() && it->first == a && it->second == b ? it->composite : 0;
}

// Each mark joins the last starter when nothing between blocks it: a starter, or a mark of the
// same or a higher class.
void compose(std::vector<Mark>& text) {
    if (text.empty()) return;
    std::size_t starter = 0;
    // A mark first has no starter to join.
    unsigned lastClass = text[0].ccc == 0 ? 0 : 256;
    std::size_t kept = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const Mark m = text[i];
        // lastClass is the class of the last code point kept, not of the last one read: a mark
        // that joins is dropped and blocks nothing. With U+0061, U+0323 (class 220), U+0302 (class
        // 230), the first pair gives U+1EA1, lastClass stays 0, and U+0302 then joins to give
        // U+1EAD. The test for 0 also lets two adjacent starters join, as Hangul jamo do.
        if (lastClass < m.ccc || lastClass == 0) {
            if (const char32_t composite = composePair(text[starter].c, m.c)) {
                text[starter].c = composite;
                continue;
            }
        }
        // Taken before `kept` moves on, so it is the index `m` is about to get. `kept` never
        // passes `i`, so writing in place overwrites nothing still unread.
        if (m.ccc == 0) starter = kept;
        lastClass = m.ccc;
        text[kept++] = m;
    }
    text.resize(kept);
}

}  // namespace

bool TableUnicode::isWhiteSpace(char32_t c) noexcept { return inRanges(kWhiteSpace, c); }

bool TableUnicode::isNormal(std::u16string_view text, NormalForm form) {
    const std::span<const Range> notYes = form == NormalForm::Nfkc ? kNfkcNotYes : kNfcNotYes;
    std::uint8_t lastClass = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c < 0x300) {
            // Latin-1 is normal in both forms but for a few compatibility characters.
            if (c >= 0xA0 && inRanges(notYes, c)) return false;
            lastClass = 0;
            continue;
        }
        const std::uint8_t ccc = combiningClass(c);
        // A class lower than the one before it means marks out of canonical order. Class 0 is
        // exempt because a starter begins a new run, and equal classes may follow one another.
        if ((ccc != 0 && lastClass > ccc) || inRanges(notYes, c)) return false;
        lastClass = ccc;
    }
    return true;
}

void TableUnicode::appendNormalized(std::u16string_view text, NormalForm form, std::u16string& out) {
    thread_local std::vector<Mark> marks;
    marks.clear();
    const std::span<const Decomposition> table = decompositions(form);
    // The whole text is decomposed before any ordering, because a run of marks can span several
    // source characters. compose in turn needs the marks sorted, as it compares each class with
    // just the last one kept.
    for (std::size_t i = 0; i < text.size();) decompose(nextCodePoint(text, i), table, marks);
    orderMarks(marks);
    compose(marks);
    for (const Mark& m : marks) appendCodePoint(out, m.c);
}

void TableUnicode::appendFolded(std::u16string_view text, std::u16string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (const Fold* f = findFrom(kFolds, c)) {
            // Unused places hold 0 and are skipped: U+00DF folds to two code points, U+0073 twice,
            // and leaves the third place 0.
            for (const char32_t to : f->to) {
                if (to != 0) appendCodePoint(out, to);
            }
        } else {
            appendCodePoint(out, c);
        }
    }
}

}  // namespace twinlex
