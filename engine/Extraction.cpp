#include "engine/Extraction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ItemListWriter.h"
#include "engine/Steps.h"

namespace twinlex {

Item trimSpaces(Item text) noexcept {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] <= 0x20) ++begin;
    while (end > begin && text[end - 1] <= 0x20) --end;
    return text.substr(begin, end - begin);
}

void extractLineItems(const ItemList& source, ItemList& target, bool trim) {
    if (!trim) {
        target.assign(source);
        return;
    }
    const std::size_t n = source.count();
    ItemListWriter write(target, source, n);
    for (const Item line : source.items()) write(trimSpaces(line));
}

namespace {

#if defined(__SSE2__)
// Bit k set when unit k of the eight at `p` belongs to a word: the separators of isWordUnit, as
// ranges compared eight at a time.
unsigned wordBits8(__m128i v) noexcept {
    const __m128i zero = _mm_setzero_si128();
    auto atMost = [&](short top) { return _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(top)), zero); };
    auto within = [&](short low, short high) {
        const __m128i offset = _mm_sub_epi16(v, _mm_set1_epi16(low));
        return _mm_cmpeq_epi16(_mm_subs_epu16(offset, _mm_set1_epi16(static_cast<short>(high - low))), zero);
    };
    auto is = [&](short unit) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(unit)); };
    const __m128i separator = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(atMost(0x2F), within(0x3A, 0x40)), _mm_or_si128(within(0x5B, 0x5E), is(0x60))),
        _mm_or_si128(_mm_or_si128(within(0x7B, 0x7E), is(0xA7)), _mm_or_si128(is(0xB0), is(0xB4))));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(separator, separator)));
    return ~bits & 0xFFu;
}

unsigned wordBits8(const char16_t* p) noexcept {
    return wordBits8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

unsigned wordBits8(const unsigned char* p) noexcept {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return wordBits8(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}
#endif

// A line and which of its code units belong to words. Lines shorter than 64 units (nearly all)
// keep that as a bit mask, so finding a word's ends costs a bit scan, not a branch per unit.
class WordLine {
public:
    void reset(Item line) noexcept {
        line_ = line;
        short_ = line.size() < 64;
        mask_ = 0;
        if (short_) {
            mask_ = line.visit([](const auto* p, std::size_t n) {
                std::uint64_t mask = 0;
                std::size_t j = 0;
#if defined(__SSE2__)
                for (; j + 8 <= n; j += 8) mask |= static_cast<std::uint64_t>(wordBits8(p + j)) << j;
#endif
                for (; j < n; ++j) {
                    const auto u = static_cast<unsigned>(p[j]);
                    const bool word = (u >= 0x100) | detail::kWordUnits.below256[u & 0xFF];
                    mask |= static_cast<std::uint64_t>(word) << j;
                }
                return mask;
            });
        }
    }
    Item line() const noexcept { return line_; }
    std::size_t size() const noexcept { return line_.size(); }
    bool isWord(std::size_t col) const noexcept {
        return short_ ? ((mask_ >> col) & 1) != 0 : isWordUnit(line_[col]);
    }
    // The start of the word that holds `col`.
    std::size_t wordBegin(std::size_t col) const noexcept {
        if (short_) {
            const std::uint64_t separators = ~mask_ & ((std::uint64_t{1} << col) - 1);
            return separators == 0 ? 0 : static_cast<std::size_t>(64 - std::countl_zero(separators));
        }
        while (col > 0 && isWordUnit(line_[col - 1])) --col;
        return col;
    }
    // The first unit at or after `col` that belongs to no word, or the line's end.
    std::size_t wordEnd(std::size_t col) const noexcept {
        // Units past the end are clear in the mask, so the scan stops at the end at the latest.
        if (short_) return col + static_cast<std::size_t>(std::countr_zero(~mask_ >> col));
        while (col < line_.size() && isWordUnit(line_[col])) ++col;
        return col;
    }
    // The first word unit at or after `from`, or the line's end.
    std::size_t nextWord(std::size_t from) const noexcept {
        if (from >= line_.size()) return line_.size();
        if (short_) {
            const std::uint64_t rest = mask_ >> from;
            return rest == 0 ? line_.size() : from + static_cast<std::size_t>(std::countr_zero(rest));
        }
        while (from < line_.size() && !isWordUnit(line_[from])) ++from;
        return from;
    }

private:
    Item line_;
    std::uint64_t mask_ = 0;
    bool short_ = true;
};

// About how many items a split of `source` appends: one per line, and one per mark that
// `marksIn` counts in a line (a word start, a comma), counted in a sample of lines and scaled to
// all units. Room for them is reserved at once, so the list rarely grows, and a run reuses the
// block of the run before.
template <class CountMarks>
std::size_t estimateItems(const ItemList& source, CountMarks marksIn) {
    const std::size_t lines = source.count();
    const std::size_t sampled = std::min<std::size_t>(lines, 4096);
    std::size_t units = 0;
    for (const Item line : source.items()) units += line.size();
    std::size_t sampleUnits = 0;
    std::size_t sampleMarks = 0;
    for (std::size_t i = 0; i < sampled; ++i) {
        const Item line = source.get(i);
        sampleMarks += marksIn(line);
        sampleUnits += line.size();
    }
    const double marksPerUnit =
        sampleUnits == 0 ? 0.0 : static_cast<double>(sampleMarks) / static_cast<double>(sampleUnits);
    return lines + static_cast<std::size_t>(marksPerUnit * 1.1 * static_cast<double>(units));
}

// The walk appends a line's first position and each word start.
std::size_t walkEstimate(const ItemList& source) {
    return estimateItems(source, [](Item line) {
        std::size_t starts = 0;
        bool inWord = false;
        for (std::size_t j = 0; j < line.size(); ++j) {
            const bool word = isWordUnit(line[j]);
            starts += word && !inWord;
            inWord = word;
        }
        return starts;
    });
}

// Point: bool(done, total), true to stop. One template serves the host's points and plain ones.
// The walk runs a chunk of positions ahead of their cancellation points (see Steps.h).
template <class Point>
WalkOutcome walk(const ItemList& source, ItemList& target, Point point) {
    // Positions are 0-based here: column `col` == len(line) is the place after the line's end.
    const std::size_t lines = source.count();
    ItemListWriter write(target, source, walkEstimate(source));
    std::size_t row = 0;
    std::size_t col = 0;
    WordLine line;
    line.reset(lines > 0 ? source.get(0) : Item{});
    bool ended = false;
    struct Position {
        std::size_t row, col;
    };
    std::array<Position, steps::kChunk> visited;
    while (!ended) {
        const std::size_t before = target.count();
        std::size_t count = 0;
        while (count < visited.size() && !ended) {
            // Where the word under the position ends; the position itself when there is none.
            std::size_t end = col;
            if (col < line.size() && line.isWord(col)) {
                const std::size_t begin = line.wordBegin(col);
                end = line.wordEnd(col + 1);
                write(line.line().substr(begin, end - begin));
            } else {
                write(Item{});
            }
            visited[count++] = {row, col};

            if (col + 1 < line.size()) {
                // To the start of the next word on this line, or past its end.
                col = line.nextWord(end);
            } else if (row + 1 < lines) {
                ++row;
                line.reset(source.get(row));
                const std::size_t first = line.nextWord(0);
                col = first < line.size() ? first : 0;
            } else {
                ended = true;
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            const Position& p = visited[k];
            if (point(std::min(p.row + 1, lines), lines)) {
                ItemListWriter::truncate(target, before + k + 1);
                return {{p.col + 1, p.row + 1}, true};
            }
        }
        if (ended) return {{visited[count - 1].col + 1, visited[count - 1].row + 1}, false};
    }
    return {};
}

// IsBlank: bool(Item), whether an item trims to nothing.
template <class IsBlank, class Point>
bool removeBlanks(ItemList& list, IsBlank isBlank, Point point) {
    const std::size_t total = list.count();
    if (total == 0) return false;
    Item* items = ItemListWriter::writable(list);
    // A chunk's items as they were, to put back the unexamined ones after a cancel.
    std::array<Item, steps::kChunk> original;
    std::size_t out = 0;
    for (std::size_t begin = 0; begin < total; begin += steps::kChunk) {
        const std::size_t end = std::min(total, begin + steps::kChunk);
        std::copy(items + begin, items + end, original.begin());
        const std::size_t outBefore = out;
        for (std::size_t i = begin; i < end; ++i) {
            const Item item = items[i];
            items[out] = item;
            out += !isBlank(item);
        }
        for (std::size_t i = begin; i < end; ++i) {
            if (point(i + 1, total)) {
                // Items [0, i] examined: the kept ones, then the unexamined tail as it was.
                std::size_t kept = outBefore;
                for (std::size_t k = begin; k <= i; ++k) kept += !isBlank(original[k - begin]);
                std::copy(original.begin() + static_cast<std::ptrdiff_t>(i + 1 - begin),
                          original.begin() + static_cast<std::ptrdiff_t>(end - begin), items + kept);
                Item* tail = items + kept + (end - i - 1);
                if (tail != items + end) std::copy(items + end, items + total, tail);
                ItemListWriter::setCount(list, kept + (total - i - 1));
                return true;
            }
        }
    }
    // A word list loses about one item a line here (the place after each line's last word).
    ItemListWriter::shrinkTo(list, out);
    return false;
}

// The first comma at or after `from` in the `n` units at `p`, or `n`.
std::size_t commaFrom(const unsigned char* p, std::size_t n, std::size_t from) noexcept {
    if (from >= n) return n;
    const void* hit = std::memchr(p + from, ',', n - from);
    return hit == nullptr ? n : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
}

std::size_t commaFrom(const char16_t* p, std::size_t n, std::size_t from) noexcept {
    while (from < n && p[from] != u',') ++from;
    return from;
}

// Reads the comma-separated values of a line one at a time. Values without quotes (nearly all)
// and quoted ones without doubled quotes or text after the closing quote are parts of the line;
// the others are put together in scratch_.
class CommaLine {
public:
    static constexpr std::size_t kEnd = std::size_t(-1);

    // The value starting at `from`: gives its item to keep(Item) unless it is empty, and returns
    // where the next value starts, or kEnd after the line's last one.
    template <class Keep>
    std::size_t read(Item line, std::size_t from, Keep keep) {
        return line.visit([&](const auto* p, std::size_t n) { return read(line, p, n, from, keep); });
    }

private:
    template <class Unit, class Keep>
    std::size_t read(Item line, const Unit* p, std::size_t n, std::size_t from, Keep keep) {
        std::size_t begin = from;
        while (begin < n && p[begin] <= 0x20) ++begin;
        if (begin == n || p[begin] != u'"') {
            const std::size_t comma = commaFrom(p, n, begin);
            std::size_t end = comma;
            while (end > begin && p[end - 1] <= 0x20) --end;
            if (end > begin) keep(line.substr(begin, end - begin));
            return comma < n ? comma + 1 : kEnd;
        }
        // Quoted: the text up to the closing quote, a doubled quote standing for one.
        const std::size_t open = begin + 1;
        std::size_t close = open;
        bool doubled = false;
        for (;; close += 2) {
            while (close < n && p[close] != u'"') ++close;
            if (close + 1 >= n || p[close + 1] != u'"') break;
            doubled = true;
        }
        if (close >= n) {
            // No closing quote: the value is the rest of the line, as it stands.
            if (!doubled) {
                if (n > open) keep(line.substr(open, n - open));
            } else {
                keepJoined(p, open, n, n, n, keep);
            }
            return kEnd;
        }
        // Then the text up to the next comma, as it stands but for the value's trailing spaces.
        const std::size_t comma = commaFrom(p, n, close + 1);
        std::size_t tailEnd = comma;
        while (tailEnd > close + 1 && p[tailEnd - 1] <= 0x20) --tailEnd;
        if (!doubled && tailEnd == close + 1) {
            if (close > open) keep(line.substr(open, close - open));
        } else {
            keepJoined(p, open, close, close + 1, tailEnd, keep);
        }
        return comma < n ? comma + 1 : kEnd;
    }

    // The quoted units [open, close) with doubled quotes undone, then the units [tail, tailEnd).
    template <class Unit, class Keep>
    void keepJoined(const Unit* p, std::size_t open, std::size_t close, std::size_t tail,
                    std::size_t tailEnd, Keep keep) {
        scratch_.clear();
        for (std::size_t i = open; i < close; ++i) {
            scratch_.push_back(static_cast<char16_t>(p[i]));
            if (p[i] == u'"') ++i;  // the second of a doubled quote
        }
        for (std::size_t i = tail; i < tailEnd; ++i) scratch_.push_back(static_cast<char16_t>(p[i]));
        if (!scratch_.empty()) keep.copy(Item(scratch_));
    }

    std::u16string scratch_;
};

// The comma split appends a value per line and per comma.
std::size_t commaEstimate(const ItemList& source) {
    return estimateItems(source, [](Item line) {
        std::size_t commas = 0;
        for (std::size_t j = line.find(u','); j != Item::npos; j = line.find(u',', j + 1)) ++commas;
        return commas;
    });
}

// Point: bool(done, total), true to stop. The values of a chunk are read ahead of their
// cancellation points, as the walk reads its positions.
template <class Point>
bool splitCommas(const ItemList& source, ItemList& target, Point point) {
    const std::size_t lines = source.count();
    ItemListWriter write(target, source, commaEstimate(source));
    struct Keep {
        ItemListWriter& write;
        ItemList& target;
        void operator()(Item part) const { write(part); }
        // Text that lies in no line: the list keeps a copy.
        void copy(Item text) const { target.append(text); }
    };
    const Keep keep{write, target};
    CommaLine reader;
    struct Value {
        std::size_t row, items;  // its line, and the list's length once it was read
    };
    std::array<Value, steps::kChunk> values;
    std::size_t row = 0;
    std::size_t from = 0;
    while (row < lines) {
        std::size_t count = 0;
        while (count < values.size() && row < lines) {
            const std::size_t next = reader.read(source.get(row), from, keep);
            values[count++] = {row, target.count()};
            if (next == CommaLine::kEnd) {
                ++row;
                from = 0;
            } else {
                from = next;
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (point(values[k].row + 1, lines)) {
                ItemListWriter::truncate(target, values[k].items);
                return true;
            }
        }
    }
    return false;
}

bool trimsToNothing(Item item) noexcept { return trimSpaces(item).empty(); }

// What removeBlankWords relies on: trimming removes no word unit.
static_assert([] {
    for (unsigned u = 0; u <= 0x20; ++u) {
        if (isWordUnit(static_cast<char16_t>(u))) return false;
    }
    return true;
}());

auto hostPoint(RunHost& host, RunStep step) {
    return [&host, step](std::size_t done, std::size_t total) {
        return host.cancellationPoint(step, done, total);
    };
}

}  // namespace

WalkOutcome walkWords(const ItemList& source, ItemList& target, const CancellationPoint& point) {
    return walk(source, target, std::cref(point));
}

WalkOutcome walkWords(const ItemList& source, ItemList& target, RunHost& host, RunStep step) {
    return walk(source, target, hostPoint(host, step));
}

bool removeBlankItems(ItemList& list, const CancellationPoint& point) {
    return removeBlanks(list, trimsToNothing, std::cref(point));
}

bool removeBlankItems(ItemList& list, RunHost& host, RunStep step) {
    return removeBlanks(list, trimsToNothing, hostPoint(host, step));
}

bool extractCommaItems(const ItemList& source, ItemList& target, const CancellationPoint& point) {
    return splitCommas(source, target, std::cref(point));
}

bool extractCommaItems(const ItemList& source, ItemList& target, RunHost& host, RunStep step) {
    return splitCommas(source, target, hostPoint(host, step));
}

bool removeBlankWords(ItemList& list, RunHost& host, RunStep step) {
    // Word units all lie above U+0020, so a word never trims to nothing.
    return removeBlanks(list, [](Item item) { return item.empty(); }, hostPoint(host, step));
}

}  // namespace twinlex
