/*
 * Turns option texts into key specifications, and applies those to records to find the part each
 * one is compared by. The parsers return a value or a one-line error; names in field lists stay
 * names until a header line resolves them to numbers. For each record, findRecordKey resets a
 * reused RecordKeyParts, and one branch per key kind then stores spans of units in it. Narrow
 * records have one-byte units and wide ones UTF-16 units, so the scanning code is templated on the
 * unit and offsets count units, not bytes of UTF-8. Numbers from lists count from 1, while offsets
 * count from 0.
 */
#include "engine/RecordKey.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#if TWINLEX_RE2
#include <re2/re2.h>
#endif

namespace twinlex {

namespace {

// --- UTF-8, for option texts and messages ----------------------------------------------------

// The code points of `text`, or nothing when it is not UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // `more` is the number of continuation bytes still to read, and `least` the smallest code
        // point that needs that length. Bytes 0x80 to 0xC1 match no branch: they are continuation
        // bytes, or leads that could only start an overlong form.
        std::size_t more = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3, c = b & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // Checked before the loop, so that a sequence cut off at the end of the text is never read
        // past it. Since i < size, the subtraction cannot wrap.
        if (text.size() - i - 1 < more) return std::nullopt;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits. For the bytes C3 A9, c starts at 0x03 and
            // becomes (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (t & 0x3F);
        }
        // The lead byte alone does not settle validity: E0 80 80 decodes to 0, below its least of
        // 0x800, and F4 90 80 80 gives 0x110000, past the last code point. Encoded surrogates are
        // refused too.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += more + 1;
    }
    return out;
}

bool isHigh(char16_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at `p[i]` of `n` units, moving `i` past it; an unpaired surrogate is one of
// its own.
template <class Unit>
char32_t nextPoint(const Unit* p, std::size_t n, std::size_t& i) noexcept {
    const char16_t u = p[i++];
    // One-byte units cannot form surrogates, so each is its own code point and the pairing is
    // compiled out.
    if constexpr (sizeof(Unit) == 2) {
        if (isHigh(u) && i < n && isLow(p[i])) {
            // The second unit is consumed only here, once it is known to be a low surrogate. D83D
            // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            return 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{p[i++]} - 0xDC00);
        }
    }
    return u;
}

// UTF-8 for a message; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextPoint(text.data(), text.size(), i);
        appendUtf8(c >= 0xD800 && c <= 0xDFFF ? char32_t{0xFFFD} : c, out);
    }
    return out;
}

// The inverse of nextPoint for wide units: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits
// give D83D and lower ten DE00.
std::u16string toUtf16(std::u32string_view points) {
    std::u16string out;
    for (const char32_t c : points) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

// --- LISTs -----------------------------------------------------------------------------------

constexpr std::string_view kListForm =
    "a LIST is N, N-M, N- or -M joined by commas, counted from 1, ranges running upwards; "
    "one LIST per file joined by /";

// A decimal number of digits only, or nothing (also when too large for any record).
std::optional<std::size_t> number(std::string_view digits) {
    // Eighteen digits stay below 10^18, so with a 64-bit size_t the sum below cannot overflow or
    // reach FieldRange::kOpen. Leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::size_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `element` reads as a number or range (so it is never a name), and then its range or
// the reason it is bad.
struct RangeRead {
    bool numeric = false;
    FieldRange range;
    std::string error;
};

// Splits at the first dash. `4` gives 4 to 4, `-4` gives 1 to 4, and `4-` gives 4 to kOpen. A lone
// `-`, `a-b` and `2-3-4` are not numeric, so the caller may take them as names; `5-2` is numeric
// but carries an error, so it is refused even where names are allowed.
RangeRead readRange(std::string_view element) {
    RangeRead read;
    const std::size_t dash = element.find('-');
    const std::string_view from = element.substr(0, dash);
    const std::string_view to = dash == std::string_view::npos ? std::string_view{}
                                                               : element.substr(dash + 1);
    if (dash == std::string_view::npos) {
        read.numeric = allDigits(from);
    } else {
        read.numeric = (from.empty() || allDigits(from)) && (to.empty() || allDigits(to)) &&
                       !(from.empty() && to.empty());
    }
    if (!read.numeric) return read;
    const std::optional<std::size_t> first = from.empty() ? std::optional<std::size_t>(1)
                                                          : number(from);
    // Without a dash the range is one number, so its end is its start.
    std::optional<std::size_t> last = first;
    if (dash != std::string_view::npos) {
        // kOpen is the largest size_t, so an open range passes the check for running downwards
        // whatever its start.
        last = to.empty() ? std::optional<std::size_t>(FieldRange::kOpen) : number(to);
    }
    if (!first || !last) {
        read.error = "a number is too large";
    } else if (*first == 0 || *last == 0) {
        read.error = "numbering starts at 1";
    } else if (*last < *first) {
        read.error = "a range runs downwards";
    } else {
        read.range = {*first, *last};
    }
    return read;
}

// An outer loop cuts the text at each slash and an inner one cuts each LIST at its commas.
// `1,3/2-` gives two LISTs: the ranges 1 and 3, then 2 to the end. Order and duplicates are kept
// as written. `what` only words the error message.
Parsed<std::vector<FieldRefs>> parseLists(std::string_view text, bool names,
                                          std::string_view what, bool header) {
    Parsed<std::vector<FieldRefs>> parsed;
    const auto fail = [&](std::string_view why) {
        // LISTs read before the fault are dropped, so a failed parse has an empty value and
        // callers can loop over it without harm.
        parsed.value.clear();
        parsed.error = "bad " + std::string(what) + " " + quoted(text) + ": " +
                       std::string(why) + " (" + std::string(kListForm) + ")";
        return parsed;
    };
    if (!decodeUtf8(text)) return fail("it is not UTF-8");
    std::size_t start = 0;
    while (true) {
        // With no further slash, the minimum turns npos into the text's size, which also marks the
        // last LIST below. A trailing slash leads to one more round with an empty LIST, and so to
        // an error.
        const std::size_t slash = std::min(text.find('/', start), text.size());
        const std::string_view list = text.substr(start, slash - start);
        if (list.empty()) return fail("a LIST is empty");
        FieldRefs refs;
        std::size_t at = 0;
        while (true) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const std::string_view element = list.substr(at, comma - at);
            if (element.empty()) return fail("an element is empty");
            const RangeRead read = readRange(element);
            if (read.numeric) {
                if (!read.error.empty()) return fail(read.error);
                refs.push_back({read.range, {}});
            } else if (!names) {
                return fail(quoted(element) + " is not a number or range");
            } else if (!header) {
                return fail(quoted(element) + " names a field, which needs a header line");
            } else {
                // The decoded element cannot be empty of a value: the whole text was checked as
                // UTF-8 above, and cutting it at ASCII commas and slashes never splits a
                // character.
                refs.push_back({{}, toUtf16(*decodeUtf8(element))});
            }
            if (comma == list.size()) break;
            at = comma + 1;
        }
        parsed.value.push_back(std::move(refs));
        if (slash == text.size()) break;
        start = slash + 1;
    }
    return parsed;
}

// --- Fields ----------------------------------------------------------------------------------

constexpr char16_t kQuote = u'"';

// Where delimiters and quotes lie in the `n` units at `p`. Fields are short: a word at a time
// inline finds most, a library search the rest of a long one.
template <class Unit>
struct Units {
    const Unit* p;
    std::size_t n;

    // Returns the index of the first match at or after `from`, or n when there is none. `from` may
    // equal n but must not exceed it, since n - i would wrap. At most four words are tried, 32
    // narrow or 16 wide units, before the library search takes over.
    std::size_t find(char16_t unit, std::size_t from) const noexcept {
        constexpr std::size_t kPerWord = 8 / sizeof(Unit);
        constexpr std::uint64_t kLow = sizeof(Unit) == 1 ? 0x0101010101010101ULL
                                                         : 0x0001000100010001ULL;
        constexpr std::uint64_t kHigh = kLow << (8 * sizeof(Unit) - 1);
        // Such a unit cannot occur in one-byte text, and multiplying it out below would spill into
        // the neighbouring lanes.
        if (sizeof(Unit) == 1 && unit > 0xFF) return n;
        const std::uint64_t repeated = kLow * unit;
        std::size_t i = from;
        // A lane of x is zero where the unit is; the lowest flag marks the first of them.
        for (const std::size_t inline_ = std::min(n, from + 4 * kPerWord);
             i + kPerWord <= inline_; i += kPerWord) {
            std::uint64_t w;
            // Copying the word puts no alignment demand on p + i.
            std::memcpy(&w, p + i, sizeof w);
            const std::uint64_t x = w ^ repeated;
            // Subtracting 1 from a zero lane borrows and sets its top bit. The borrow can also
            // flag lanes above a true match, but none below it, so only the lowest flag is to be
            // relied on.
            const std::uint64_t zero = (x - kLow) & ~x & kHigh;
            // The lowest flag is the first unit in memory when the byte order is little-endian.
            // For bytes, a flag at bit 23 gives 23 / 8 = 2, the third byte of the word.
            if (zero != 0) return i + static_cast<std::size_t>(std::countr_zero(zero)) / (8 * sizeof(Unit));
        }
        if constexpr (sizeof(Unit) == 1) {
            // A tail of eight units or fewer is left to the plain loop at the end.
            if (n - i > 8) {
                const void* hit = std::memchr(p + i, unit, n - i);
                return hit == nullptr ? n
                                      : static_cast<std::size_t>(static_cast<const Unit*>(hit) - p);
            }
        } else {
            if (n - i > 8) {
                const char16_t* hit = std::char_traits<char16_t>::find(p + i, n - i, unit);
                return hit == nullptr ? n : static_cast<std::size_t>(hit - p);
            }
        }
        for (; i < n; ++i) {
            if (p[i] == unit) return i;
        }
        return n;
    }
};

// A delimiter as one or two units (a surrogate pair).
struct Delimiter {
    char16_t first;
    char16_t second;  // 0: a single unit
    std::size_t size;

    // A code point above 0xFFFF is stored as its surrogate pair, so that a wide record can be
    // searched unit by unit without decoding it.
    explicit Delimiter(char32_t c) noexcept
        : first(static_cast<char16_t>(c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10))),
          second(static_cast<char16_t>(c < 0x10000 ? 0 : 0xDC00 + ((c - 0x10000) & 0x3FF))),
          size(c < 0x10000 ? 1 : 2) {}

    template <class Unit>
    std::size_t find(const Units<Unit>& units, std::size_t from) const noexcept {
        if (size == 1) return units.find(first, from);
        // A pair needs wide units, so narrow text cannot contain this delimiter and the search
        // ends at once.
        if constexpr (sizeof(Unit) == 1) {
            return units.n;
        } else {
            // A first half that matches may belong to another character, so the search resumes one
            // unit later until the second half matches as well.
            for (std::size_t i = units.find(first, from); i < units.n; i = units.find(first, i + 1)) {
                if (i + 1 < units.n && units.p[i + 1] == second) return i;
            }
            return units.n;
        }
    }
};

// Splits the record into fields, keeping the first `keep` of them in `fields` as they stand
// (a quoted one as its value's span when that is all of it). Returns false when a quote is left
// open; under `csv` the whole record is read to tell.
template <class Unit, class Field>
bool split(const Units<Unit>& units, const Delimiter& delimiter, bool csv, std::size_t keep,
           std::vector<Field>& fields) {
    fields.clear();
    const std::size_t n = units.n;
    // An empty record has no fields at all, whereas a record holding just a delimiter has two
    // empty ones.
    if (n == 0) return true;
    std::size_t count = 0;  // fields.size(), without the division
    std::size_t at = 0;
    while (true) {
        // Without `csv` the scan stops as soon as enough fields are kept. With it, the scan goes
        // on while any quote lies ahead, because a later field could still open one that never
        // closes.
        if (count >= keep && (!csv || units.find(kQuote, at) == n)) {
            // Past the fields wanted, and no quote left to open.
            return true;
        }
        std::size_t end;
        // A quote further inside a field is ordinary text. The bound check matters after a
        // trailing delimiter, where `at` equals n and the last field is empty.
        if (csv && at < n && units.p[at] == kQuote) {
            // A quote opens a value at the start of a field only; a doubled quote inside is one.
            bool doubled = false;
            std::size_t i = at + 1;
            std::size_t close = n;
            while (true) {
                const std::size_t q = units.find(kQuote, i);
                if (q == n) break;
                // Both quotes are skipped together, so the second is not taken for the closing
                // one. In `"a""b",c` the quotes at 2 and 3 are passed over and the one at 5 closes
                // the value.
                if (q + 1 < n && units.p[q + 1] == kQuote) {
                    doubled = true;
                    i = q + 2;
                    continue;
                }
                close = q;
                break;
            }
            if (close == n) {
                // The unfinished field is kept up to the end of the record, so callers still get
                // its text along with the false result.
                if (count < keep) fields.push_back({at, n, true});
                return false;
            }
            // Searching from beyond the closing quote is what keeps delimiters inside the quotes
            // from parting fields.
            end = delimiter.find(units, close + 1);
            if (count < keep) {
                // Its value's span when that is all of it.
                if (!doubled && end == close + 1) {
                    fields.push_back({at + 1, close, false});
                } else {
                    fields.push_back({at, end, true});
                }
            }
        } else {
            end = delimiter.find(units, at);
            if (count < keep) fields.push_back({at, end, false});
        }
        ++count;
        if (end == n) return true;
        // After a trailing delimiter this equals n, and the next round adds the empty last field.
        at = end + delimiter.size;
    }
}

// The value of a quoted field as it stands in [begin, end) (which starts at its quote).
template <class Unit>
void appendUnquoted(const Unit* p, std::size_t begin, std::size_t end, std::u16string& out) {
    std::size_t i = begin + 1;
    for (; i < end; ++i) {
        if (p[i] == kQuote) {
            if (i + 1 < end && p[i + 1] == kQuote) {
                out.push_back(kQuote);
                ++i;
                continue;
            }
            ++i;  // the closing quote: the rest is taken as it stands
            break;
        }
        out.push_back(p[i]);
    }
    for (; i < end; ++i) out.push_back(p[i]);
}

}  // namespace

// The range of c picks the length, one to four bytes; 0xE9 becomes C3 A9. Surrogates are not
// filtered here: toUtf8 and the pattern matcher replace them with U+FFFD before calling.
void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

Parsed<std::vector<FieldRefs>> parseFieldLists(std::string_view text, bool header) {
    return parseLists(text, true, "field list", header);
}

Parsed<std::vector<FieldList>> parseCharLists(std::string_view text) {
    // Names are refused at this step, so unnamedFieldList below cannot fail and its error needs no
    // check. After a parse error there are no LISTs to convert.
    Parsed<std::vector<FieldRefs>> refs = parseLists(text, false, "character list", false);
    Parsed<std::vector<FieldList>> parsed;
    parsed.error = std::move(refs.error);
    for (const FieldRefs& list : refs.value) {
        parsed.value.push_back(unnamedFieldList(list).value);
    }
    return parsed;
}

Parsed<char32_t> parseDelimiter(std::string_view text, bool csv) {
    Parsed<char32_t> parsed;
    // Set before any check, so the default is also the value left behind by a failure; only ok()
    // tells the two apart.
    parsed.value = csv ? U',' : U'\t';
    if (text.empty()) return parsed;
    const std::optional<std::u32string> points = decodeUtf8(text);
    const auto fail = [&](std::string_view why) {
        parsed.error = "bad delimiter " + quoted(text) + ": " + std::string(why) +
                       " (the delimiter is one character)";
        return parsed;
    };
    if (!points) return fail("it is not UTF-8");
    // Counts code points, not bytes, so a character outside ASCII is accepted; Delimiter later
    // turns it into one or two units.
    if (points->size() != 1) return fail("it is not one character");
    const char32_t c = (*points)[0];
    // The line breaks of Unicode, which end records rather than part them.
    if (c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 ||
        c == 0x2029) {
        return fail("it is a line break");
    }
    if (csv && c == U'"') return fail("the quote cannot part CSV fields");
    parsed.value = c;
    return parsed;
}

// `fields` is replaced, not appended to. Spans are collected first and then copied out, with
// narrow units widened to UTF-16. An open quote still yields all fields up to it, the last being
// the unfinished one.
bool splitFields(Item record, char32_t delimiter, bool csv, std::vector<std::u16string>& fields) {
    struct Field {
        std::size_t begin;
        std::size_t end;
        bool quoted;
    };
    std::vector<Field> raw;
    const Delimiter d(delimiter);
    fields.clear();
    return record.visit([&](const auto* p, std::size_t n) {
        const bool closed = split(Units<std::remove_cvref_t<decltype(*p)>>{p, n}, d, csv,
                                  std::size_t(-1), raw);
        for (const Field& f : raw) {
            std::u16string& value = fields.emplace_back();
            if (f.quoted) {
                appendUnquoted(p, f.begin, f.end, value);
            } else {
                value.assign(p + f.begin, p + f.end);
            }
        }
        return closed;
    });
}

// Stops at the first name and drops the ranges already copied, so a failed result holds no partial
// list.
Parsed<FieldList> unnamedFieldList(const FieldRefs& refs) {
    Parsed<FieldList> parsed;
    for (const FieldRef& ref : refs) {
        if (ref.named()) {
            parsed.value.clear();
            parsed.error = "the field " + quoted(toUtf8(ref.name)) + " is named, which needs a header line";
            return parsed;
        }
        parsed.value.push_back(ref.range);
    }
    return parsed;
}

Parsed<FieldList> resolveFieldList(const FieldRefs& refs, Item header, char32_t delimiter,
                                   bool csv, std::string_view fileName) {
    std::vector<std::u16string> names;
    // The header goes through the same splitter as records, with quotes removed under `csv`, so a
    // name is compared with the field's value and must equal it exactly.
    splitFields(header, delimiter, csv, names);
    Parsed<FieldList> parsed;
    for (const FieldRef& ref : refs) {
        if (!ref.named()) {
            parsed.value.push_back(ref.range);
            continue;
        }
        // With repeated header texts the first wins: in a header of id, name, id, the name `id`
        // resolves to field 1 and `name` to field 2.
        const auto it = std::find(names.begin(), names.end(), ref.name);
        if (it == names.end()) {
            std::string fields;
            for (const std::u16string& name : names) {
                fields += (fields.empty() ? "" : ", ") + quoted(toUtf8(name));
            }
            parsed.value.clear();
            parsed.error = "the field " + quoted(toUtf8(ref.name)) + " is not in the header of " +
                           std::string(fileName) + ", whose fields are " +
                           (names.empty() ? std::string("none") : fields);
            return parsed;
        }
        // The iterator offset counts from 0 and ranges from 1.
        const auto k = static_cast<std::size_t>(it - names.begin()) + 1;
        parsed.value.push_back({k, k});
    }
    return parsed;
}

// --- Patterns --------------------------------------------------------------------------------

#if TWINLEX_RE2
class KeyPattern {
public:
    // Construction does not throw on a bad pattern; the failure is kept in re_, so ok() must be
    // asked before matching, as compileKeyPattern does.
    explicit KeyPattern(std::string_view pattern) : re_(toPiece(pattern), options()) {}
    const RE2& re() const noexcept { return re_; }
    // The first group, or the whole match.
    int group() const noexcept { return re_.NumberOfCapturingGroups() > 0 ? 1 : 0; }

    static re2::StringPiece toPiece(std::string_view s) { return {s.data(), s.size()}; }

private:
    static RE2::Options options() {
        RE2::Options o;
        // Errors reach the user through Parsed::error, so the library need not log them as well.
        o.set_log_errors(false);
        o.set_encoding(RE2::Options::EncodingUTF8);
        return o;
    }
    RE2 re_;
};

bool keyPatternsAvailable() noexcept { return true; }

std::string keyPatternText(const KeyPattern& pattern) { return pattern.re().pattern(); }

namespace {

// Where the last '(' left open lies (escapes and classes skipped), or the end.
std::size_t unclosedParen(std::string_view pattern) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            // The escaped character is skipped, so `\(` opens nothing and `\[` starts no class.
            ++i;
        } else if (c == '[') {
            // A ']' first (after any '^') is a member, not the end.
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^') ++j;
            if (j < pattern.size() && pattern[j] == ']') ++j;
            for (; j < pattern.size() && pattern[j] != ']'; ++j) {
                if (pattern[j] == '\\') ++j;
                else if (pattern[j] == '[' && j + 1 < pattern.size() && pattern[j + 1] == ':') {
                    const std::size_t end = pattern.find(":]", j + 2);
                    // Lands on the `]` that ends a named class such as `[:alpha:]`; the loop then
                    // steps past it. Otherwise that bracket would be taken for the end of the
                    // outer class.
                    if (end != std::string_view::npos) j = end + 1;
                }
            }
            i = j;
        } else if (c == '(') {
            open.push_back(i);
        } else if (c == ')' && !open.empty()) {
            open.pop_back();
        }
    }
    return open.empty() ? pattern.size() : open.back();
}

}  // namespace

Parsed<std::shared_ptr<const KeyPattern>> compileKeyPattern(std::string_view pattern) {
    Parsed<std::shared_ptr<const KeyPattern>> parsed;
    // Must come before the message is built below, where a prefix of the pattern is decoded
    // without a check.
    if (!decodeUtf8(pattern)) {
        parsed.error = "bad key pattern " + quoted(pattern) + ": it is not UTF-8";
        return parsed;
    }
    auto compiled = std::make_shared<const KeyPattern>(pattern);
    if (compiled->re().ok()) {
        // The pointer is set only for a pattern that compiled; every error leaves it null.
        parsed.value = std::move(compiled);
        return parsed;
    }
    // The library names the part of the pattern at fault; where that part is the whole of it,
    // the position is found here.
    const std::string& arg = compiled->re().error_arg();
    std::size_t at = arg.empty() ? pattern.size() : std::min(pattern.find(arg), pattern.size());
    switch (compiled->re().error_code()) {
    case RE2::ErrorMissingParen: at = unclosedParen(pattern); break;
    case RE2::ErrorUnexpectedParen: at += arg.size() - 1; break;
    case RE2::ErrorTrailingBackslash: at = pattern.size() - 1; break;
    default: break;
    }
    // `at` is a byte offset and must fall on a character boundary for the prefix to decode. In
    // `é(` the parenthesis is at byte 2, the prefix holds one code point, and the message says
    // character 2.
    const std::size_t character = decodeUtf8(pattern.substr(0, at))->size() + 1;
    parsed.error = "bad key pattern " + quoted(pattern) + ": " + compiled->re().error() +
                   " (at character " + std::to_string(character) + ")";
    return parsed;
}
#else
class KeyPattern {};

bool keyPatternsAvailable() noexcept { return false; }

std::string keyPatternText(const KeyPattern&) { return {}; }

Parsed<std::shared_ptr<const KeyPattern>> compileKeyPattern(std::string_view) {
    Parsed<std::shared_ptr<const KeyPattern>> parsed;
    parsed.error = "key patterns are not available in this build";
    return parsed;
}
#endif

// --- Finding keys ----------------------------------------------------------------------------

struct RecordKeyFinder {
    using Span = RecordKeyParts::Span;

    // Splits no further than the highest field listed, then adds one part per field in LIST order,
    // so `2,1,2` gives three parts. Ranges must start at 1 or more, as the parser ensures, because
    // fields are indexed by k - 1.
    static void fields(const RecordKeySpec& recordKey, const FieldList& list, RecordKeyParts& parts) {
        std::size_t keep = 0;
        // An open range has kOpen as its last field, so it keeps every field of the record.
        for (const FieldRange& r : list) keep = std::max(keep, r.last);
        const Delimiter d(recordKey.delimiter);
        const Item record = parts.record_;
        auto& raw = parts.fields_;
        const bool closed = record.visit([&](const auto* p, std::size_t n) {
            return split(Units<std::remove_cvref_t<decltype(*p)>>{p, n}, d, recordKey.csv, keep, raw);
        });
        // Independent of keyed_: a record with an open quote can still have its key when the
        // listed fields exist.
        parts.malformed_ = !closed;
        const std::size_t count = raw.size();
        for (const FieldRange& r : list) {
            // All ranges are tested before any span is added, so a record gets all its parts or
            // none. With `2,4-` and three fields, 4 > 3 leaves it without a key.
            if ((r.open() ? r.first : r.last) > count) return;
        }
        parts.own_.clear();
        for (const FieldRange& r : list) {
            const std::size_t last = std::min(r.last, count);
            for (std::size_t k = r.first; k <= last; ++k) {
                const RecordKeyParts::Raw& f = raw[k - 1];
                if (!f.quoted) {
                    parts.spans_.push_back({f.begin, f.end - f.begin, false});
                    continue;
                }
                // Unquoted values share one buffer and are recorded as offsets into it, since the
                // buffer may move as later values are appended.
                const std::size_t at = parts.own_.size();
                record.visit([&](const auto* p, std::size_t) {
                    appendUnquoted(p, f.begin, f.end, parts.own_);
                });
                parts.spans_.push_back({at, parts.own_.size() - at, true});
            }
        }
        parts.keyed_ = true;
    }

    static void chars(const FieldList& list, RecordKeyParts& parts) {
        const Item record = parts.record_;
        // In a narrow record a character is one unit, so spans follow by arithmetic: `3-5` gives
        // offset 2 and length 3.
        if (record.isNarrow()) {
            const std::size_t n = record.size();
            for (const FieldRange& r : list) {
                if ((r.open() ? r.first : r.last) > n) return;
            }
            for (const FieldRange& r : list) {
                const std::size_t last = std::min(r.last, n);
                parts.spans_.push_back({r.first - 1, last - (r.first - 1), false});
            }
            parts.keyed_ = true;
            return;
        }
        // A character is a code point: the unit where each range starts and ends.
        const std::u16string_view units = record.wide();
        for (const FieldRange& r : list) {
            // Each range is counted from the start of the record, because ranges may overlap or
            // come in any order.
            std::size_t i = 0;
            std::size_t point = 0;
            while (point + 1 < r.first && i < units.size()) {
                nextPoint(units.data(), units.size(), i);
                ++point;
            }
            // No unit is left for the range's first character. An empty record ends here as well.
            if (i == units.size()) {
                parts.spans_.clear();
                return;
            }
            const std::size_t begin = i;
            point = r.first - 1;
            // Steps by whole characters, so a surrogate pair is never cut. For `2-3` on an `a`, a
            // pair and a `b`, begin is 1 and i ends at 4, a span of three units.
            while (point < r.last && i < units.size()) {
                nextPoint(units.data(), units.size(), i);
                ++point;
            }
            // A closed range must reach its last character; an open one simply ends with the
            // record.
            if (!r.open() && point < r.last) {
                parts.spans_.clear();
                return;
            }
            parts.spans_.push_back({begin, i - begin, false});
        }
        parts.keyed_ = true;
    }

#if TWINLEX_RE2
    static void pattern(const KeyPattern& pattern, RecordKeyParts& parts) {
        const Item record = parts.record_;
        // ASCII is UTF-8 as it stands; anything else is matched as UTF-8, an unpaired surrogate
        // as U+FFFD (same length), and the match mapped back to units.
        std::string_view text;
        bool ascii = false;
        if (record.isNarrow()) {
            const unsigned char* p = record.narrowData();
            const std::size_t n = record.size();
            unsigned char any = 0;
            // Gathers the bits of all bytes, so one comparison afterwards shows whether any byte
            // was 0x80 or more. Such a byte takes two in UTF-8 and would make byte offsets differ
            // from units.
            for (std::size_t i = 0; i < n; ++i) any |= p[i];
            ascii = any < 0x80;
            if (ascii) text = {reinterpret_cast<const char*>(p), n};
        }
        if (!ascii) {
            std::string& utf8 = parts.utf8_;
            utf8.clear();
            record.visit([&](const auto* p, std::size_t n) {
                for (std::size_t i = 0; i < n;) {
                    const char32_t c = nextPoint(p, n, i);
                    appendUtf8(c >= 0xD800 && c <= 0xDFFF ? char32_t{0xFFFD} : c, utf8);
                }
            });
            text = utf8;
        }
        const int group = pattern.group();
        re2::StringPiece found[2];
        // Asks for only the submatches needed: the whole match, and group 1 when the pattern has
        // one. The match may lie anywhere in the record.
        if (!pattern.re().Match(KeyPattern::toPiece(text), 0, text.size(), RE2::UNANCHORED, found,
                                group + 1)) {
            return;
        }
        parts.keyed_ = true;
        const re2::StringPiece& key = found[group];
        // With `a(b)?` on `ac` the match succeeds without the group. The record is then keyed with
        // one empty part, which differs from having no key.
        if (key.data() == nullptr) {  // a group that took no part
            parts.spans_.push_back({0, 0, false});
            return;
        }
        const auto begin = static_cast<std::size_t>(key.data() - text.data());
        const std::size_t end = begin + key.size();
        if (ascii) {
            parts.spans_.push_back({begin, key.size(), false});
            return;
        }
        // Units before a byte offset: one per code point, two for four-byte ones.
        const auto unitsBefore = [&](std::size_t to, std::size_t from, std::size_t units) {
            for (std::size_t i = from; i < to; ++i) {
                const auto b = static_cast<unsigned char>(text[i]);
                if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
            }
            return units;
        };
        const std::size_t first = unitsBefore(begin, 0, 0);
        // Continues from the count at `begin`, so the bytes before the match are not walked twice.
        const std::size_t last = unitsBefore(end, begin, first);
        parts.spans_.push_back({first, last - first, false});
    }
#endif

    // Clears the results of the previous record first, since `parts` is reused. Each branch sets
    // keyed_ only once all its spans are in place, so an early return means no key. Kinds Fields
    // and Chars need at least one LIST, because listFor indexes the last one.
    static void find(const RecordKeySpec& recordKey, Item record, std::size_t file,
                     RecordKeyParts& parts) {
        parts.record_ = record;
        parts.keyed_ = false;
        parts.malformed_ = false;
        parts.spans_.clear();
        switch (recordKey.kind) {
        case RecordKeyKind::Whole:
            // An empty record is keyed too, with one empty part.
            parts.spans_.push_back({0, record.size(), false});
            parts.keyed_ = true;
            return;
        case RecordKeyKind::Fields:
            RecordKeyFinder::fields(recordKey, listFor(recordKey.lists, file), parts);
            break;
        case RecordKeyKind::Chars:
            RecordKeyFinder::chars(listFor(recordKey.lists, file), parts);
            break;
        case RecordKeyKind::Pattern:
    #if TWINLEX_RE2
            // A null pattern leaves the record without a key.
            if (recordKey.pattern) RecordKeyFinder::pattern(*recordKey.pattern, parts);
    #endif
            break;
        }
        // Ensures that a record without a key has no parts, whichever branch gave up.
        if (!parts.keyed_) parts.spans_.clear();
    }
};

// The entry point for callers: RecordKeyFinder is a friend of RecordKeyParts and so can fill its
// private members, which others only read.
void findRecordKey(const RecordKeySpec& recordKey, Item record, std::size_t file,
                   RecordKeyParts& parts) {
    RecordKeyFinder::find(recordKey, record, file, parts);
}

}  // namespace twinlex
