#pragma once

// Keys from records: a line compared by a part of it (fields, a range of characters, a pattern's
// capture) rather than by all of it. Pure functions over items; the rest of the key chain (fold,
// normal form, space changes) applies to each part, and results keep whole records.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CompareKeys.h"
#include "engine/Item.h"

namespace twinlex {

// A value parsed from an option's text, or the one-line reason it is bad.
template <class T>
struct Parsed {
    T value{};
    std::string error;  // empty when parsed
    bool ok() const noexcept { return error.empty(); }
};

// Fields or characters `first` to `last`, counted from 1, both included.
struct FieldRange {
    static constexpr std::size_t kOpen = std::size_t(-1);  // `N-`: to the end of the record
    std::size_t first = 1;
    std::size_t last = 1;
    bool open() const noexcept { return last == kOpen; }
    friend bool operator==(const FieldRange&, const FieldRange&) = default;
};
using FieldList = std::vector<FieldRange>;

// One element of a LIST as written: a range, or a field named by its header text.
struct FieldRef {
    FieldRange range;
    std::u16string name;  // not empty: a header name, looked up per file
    bool named() const noexcept { return !name.empty(); }
    friend bool operator==(const FieldRef&, const FieldRef&) = default;
};
using FieldRefs = std::vector<FieldRef>;

// cut's LIST syntax (N, N-M, N-, -M joined by commas), one LIST per file joined by '/', in the
// order written. A name is allowed only with `header`; anything that reads as a number or range
// is one. UTF-8 text.
Parsed<std::vector<FieldRefs>> parseFieldLists(std::string_view text, bool header);
// The same for character positions, which have no names.
Parsed<std::vector<FieldList>> parseCharLists(std::string_view text);

// The field delimiter: exactly one character (UTF-8), not a line break, and not the quote when
// `csv`. An empty text gives the default: tab, or a comma with `csv`.
Parsed<char32_t> parseDelimiter(std::string_view text, bool csv);

// The LIST of file `file` (counted from 0): with fewer LISTs than files the last repeats.
template <class List>
const List& listFor(const std::vector<List>& lists, std::size_t file) noexcept {
    return lists[file < lists.size() ? file : lists.size() - 1];
}

// The fields of a record as values (quotes removed under `csv`). Returns false when a quote is
// left open.
bool splitFields(Item record, char32_t delimiter, bool csv, std::vector<std::u16string>& fields);

// `refs` with each name replaced by the number of the first field of `header` that equals it.
// An unknown name is an error naming `fileName` and the header's fields.
Parsed<FieldList> resolveFieldList(const FieldRefs& refs, Item header, char32_t delimiter,
                                   bool csv, std::string_view fileName);
// A LIST without names as it stands; an error if it has one.
Parsed<FieldList> unnamedFieldList(const FieldRefs& refs);

// Appends `c` to `out` as UTF-8 (for messages that name a character).
void appendUtf8(char32_t c, std::string& out);

// A compiled key pattern: its first capture group, or its whole match without groups. Matching
// takes time linear in the record, whatever the pattern.
class KeyPattern;
// False in builds without a regular-expression library (the Windows cross-build).
bool keyPatternsAvailable() noexcept;
// An error with the library's message and the character where it lies when it does not compile.
Parsed<std::shared_ptr<const KeyPattern>> compileKeyPattern(std::string_view pattern);
// The pattern as it was written.
std::string keyPatternText(const KeyPattern& pattern);

enum class RecordKeyKind : std::uint8_t { Whole, Fields, Chars, Pattern };

struct RecordKeySpec {
    RecordKeyKind kind = RecordKeyKind::Whole;
    std::vector<FieldList> lists;  // Fields, Chars: one per file, the last repeating
    char32_t delimiter = U'\t';
    bool csv = false;
    std::shared_ptr<const KeyPattern> pattern;
};

// The key found in one record: its parts as views of the record or of values unquoted here.
// Reused from record to record, so finding a key allocates nothing once it has grown.
class RecordKeyParts {
public:
    bool keyed() const noexcept { return keyed_; }
    // A CSV quote left open (the caller counts such records).
    bool malformed() const noexcept { return malformed_; }
    Item record() const noexcept { return record_; }
    std::size_t size() const noexcept { return spans_.size(); }
    Item operator[](std::size_t i) const noexcept {
        const Span& s = spans_[i];
        return s.own ? Item(own_.data() + s.at, s.n) : record_.substr(s.at, s.n);
    }

private:
    friend struct RecordKeyFinder;
    struct Span {
        std::size_t at;
        std::size_t n;
        bool own;  // in own_, else in the record
    };
    struct Raw {  // a field as it stands in the record
        std::size_t begin;
        std::size_t end;
        bool quoted;  // its value needs unquoting
    };
    Item record_;
    bool keyed_ = false;
    bool malformed_ = false;
    std::vector<Span> spans_;
    std::vector<Raw> fields_;
    std::u16string own_;
    std::string utf8_;  // the record for the pattern matcher
};

// The key of `record`, a record of input `file` (counted from 0), into `parts`. A record lacks its
// key when a listed field or character is past its end (an open range needs only its first), or
// the pattern does not match; a record with no units has no fields. Kind Whole keys every record
// by itself.
void findRecordKey(const RecordKeySpec& recordKey, Item record, std::size_t file, RecordKeyParts& parts);

// Key encodings, appended to `out`: a keyed record as 0x01 and each part followed by its length;
// a keyless one as 0x00 and its whole key text. So a keyed key never equals a keyless one, and
// two keys are equal only when their part tuples are. The lengths use units 0x00-0x3F only, which
// no fold changes, so the ASCII fold done on the fly over the whole encoding is the fold of each
// part. Each part (and a keyless record) goes through `text(Item, std::u16string& out)`, which
// appends its key text and returns true, or returns false to take the item as it is.
namespace recordkey {
constexpr char16_t kKeyless = 0x00;
constexpr char16_t kKeyed = 0x01;

inline void appendLength(std::size_t n, std::u16string& out) {
    // Five bits a unit, most significant first; all but the first carry 0x20, so the length is
    // read back from its end.
    unsigned digits = 1;
    while (digits < 13 && (n >> (5 * digits)) != 0) ++digits;
    out.push_back(static_cast<char16_t>((n >> (5 * (digits - 1))) & 0x1F));
    for (unsigned d = digits - 1; d-- > 0;) {
        out.push_back(static_cast<char16_t>(0x20 | ((n >> (5 * d)) & 0x1F)));
    }
}
}  // namespace recordkey

template <class Text>
void appendRecordKey(const RecordKeyParts& parts, Text&& text, std::u16string& out) {
    if (!parts.keyed()) {
        out.push_back(recordkey::kKeyless);
        if (!text(parts.record(), out)) parts.record().appendTo(out);
        return;
    }
    out.push_back(recordkey::kKeyed);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t at = out.size();
        const Item part = parts[i];
        if (!text(part, out)) part.appendTo(out);
        recordkey::appendLength(out.size() - at, out);
    }
}

// With the key steps of `options` (appendKeyText) on each part.
inline void appendRecordKey(const RecordKeyParts& parts, const KeyOptions& options,
                            std::u16string& out) {
    if (!options.rewrites()) {
        appendRecordKey(parts, [](Item, std::u16string&) { return false; }, out);
        return;
    }
    appendRecordKey(parts, [&](Item item, std::u16string& to) {
        return appendKeyText(item, options, to);
    }, out);
}

}  // namespace twinlex
