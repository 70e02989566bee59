/*
 * Checks how a key is cut out of a text record and turned into one comparable string. Table-driven
 * tests first cover the parsers for field lists, character lists, delimiters and patterns, and
 * then the extraction those parsed values drive. Extraction tests build a RecordKeySpec, run it
 * through findAll, and compare the parts found with the row's, so the same record is tried in wide
 * and, where it fits, narrow storage. Header tests turn names into field numbers before any key is
 * sought. The last group encodes found parts and checks that two encodings match exactly when the
 * part tuples do, with folding and space handling applied to each part.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/ItemEquality.h"
#include "engine/RecordKey.h"

namespace twinlex {
namespace {

using Parts = std::optional<std::vector<std::u16string>>;  // nothing: keyless
// Keyless is not the same as a key that is empty: nullopt means no key was found, while a vector
// holding one empty string is a key that equals other empty keys.
const Parts kKeyless = std::nullopt;

// Turns UTF-16 into bytes for failure messages and for show, whose strings the tests compare. A
// lone surrogate drops into the three-byte branch instead of being replaced, so 0xD83D becomes ED
// A0 BD and different lone surrogates still give different text.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate at the
        // end of the text is handled as a lone one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The pre-increment consumes the low surrogate, so the loop does not emit it a second
            // time. For D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The same record held wide, and narrow where its units allow: every answer must agree.
class Holdings {
public:
    // Returns one or two Items for the same text, the wide one first. The Items point into this
    // object's strings, so the Holdings must outlive them and anything that views them.
    std::vector<Item> of(const std::u16string& text) {
        const std::u16string& wide = wide_.emplace_back(text);
        std::vector<Item> items{Item(wide)};
        // The narrow copy keeps one byte per unit, so a text with a larger unit would lose bits;
        // such a record is tested wide only.
        if (fitsNarrow(text.data(), text.size())) {
            // Each unit becomes a single byte here, not UTF-8: U+00E9 is stored as the one byte
            // 0xE9, so offsets are the same in both holdings.
            const std::string& narrow = narrow_.emplace_back(text.begin(), text.end());
            items.push_back(Item::narrow(reinterpret_cast<const unsigned char*>(narrow.data()),
                                         narrow.size()));
        }
        return items;
    }

private:
    // A deque because emplace_back leaves references to its earlier elements valid. A vector could
    // move the strings when it grows, and short ones keep their characters inside the string
    // object, so earlier Items would dangle.
    std::deque<std::u16string> wide_;
    std::deque<std::string> narrow_;
};

// An owned copy of a search result, so results from narrow and wide records can be compared after
// the views are gone. The defaulted comparison covers both the parts and the malformed flag.
struct Found {
    Parts parts;
    bool malformed = false;
    friend bool operator==(const Found&, const Found&) = default;
};

// Runs one search and copies its outcome. The malformed flag is taken whether or not a key was
// found, because a record can be both keyless and malformed, as when an open CSV quote swallows
// the wanted field.
Found find(const RecordKeySpec& recordKey, Item record, std::size_t file = 0) {
    RecordKeyParts parts;
    findRecordKey(recordKey, record, file, parts);
    Found found{std::nullopt, parts.malformed()};
    if (parts.keyed()) {
        // Engages the optional before anything is pushed, so a keyed result stays distinct from
        // keyless. toU16 then brings narrow and wide parts to one type.
        found.parts.emplace();
        for (std::size_t i = 0; i < parts.size(); ++i) found.parts->push_back(parts[i].toU16());
    }
    return found;
}

// The key of `record` held every way it can be; the holdings must agree.
Found findAll(const RecordKeySpec& recordKey, const std::u16string& record, std::size_t file = 0) {
    Holdings holdings;
    const std::vector<Item> items = holdings.of(record);
    // The wide holding is always present, so items[0] is the reference and the loop runs just when
    // a narrow one exists as well.
    const Found first = find(recordKey, items[0], file);
    for (std::size_t i = 1; i < items.size(); ++i) {
        // A non-fatal EXPECT, since gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns one. fieldKey and encode check with EXPECT for the same
        // reason.
        EXPECT_EQ(find(recordKey, items[i], file), first) << "narrow and wide differ for " << utf8(record);
    }
    return first;
}

// Quotes each part so that empty ones stay visible: one empty part prints as (\"\"), two as (\"\",
// \"\"), and no key at all as keyless.
std::string show(const Parts& parts) {
    if (!parts) return "keyless";
    std::string out = "(";
    for (std::size_t i = 0; i < parts->size(); ++i) {
        out += (i ? ", \"" : "\"") + utf8((*parts)[i]) + "\"";
    }
    return out + ")";
}

// Builds a Fields spec from command-style text. The list is parsed as if there were no header, so
// names are refused and every reference is a number. An empty delimiter asks for the default,
// which is a comma with csv set and a tab otherwise.
RecordKeySpec fieldKey(std::string_view list, bool csv = false, std::string_view delimiter = "") {
    const Parsed<std::vector<FieldRefs>> refs = parseFieldLists(list, false);
    EXPECT_TRUE(refs.ok()) << refs.error;
    RecordKeySpec recordKey;
    recordKey.kind = RecordKeyKind::Fields;
    recordKey.csv = csv;
    // Keeps one list per LIST in the order written, because the file index passed to the search
    // picks among them by position.
    for (const FieldRefs& r : refs.value) recordKey.lists.push_back(unnamedFieldList(r).value);
    const Parsed<char32_t> d = parseDelimiter(delimiter, csv);
    EXPECT_TRUE(d.ok()) << d.error;
    recordKey.delimiter = d.value;
    return recordKey;
}

// --- LISTs ---------------------------------------------------------------------------------

struct ListRow {
    const char* name;
    std::string text;
    bool header;
    std::vector<FieldRefs> lists;  // empty: bad
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be dumped as raw bytes. The other row types have one for the same
// reason.
void PrintTo(const ListRow& row, std::ostream* os) { *os << row.name; }

constexpr std::size_t kOpen = FieldRange::kOpen;

// Both ends are 1-based and inclusive. A single number k is stored as the range k to k, which is
// why the rows \"3\" and \"3-3\" expect the same kind of value.
FieldRef n(std::size_t first, std::size_t last) { return {{first, last}, {}}; }
FieldRef n(std::size_t k) { return n(k, k); }
// Leaves the range at its default and sets the name, the form a reference has until a header turns
// it into a number.
FieldRef named(const char16_t* name) { return {{}, name}; }

class ListRows : public testing::TestWithParam<ListRow> {};

TEST_P(ListRows, ParseOrNameTheValidForm) {
    const ListRow& row = GetParam();
    const Parsed<std::vector<FieldRefs>> parsed = parseFieldLists(row.text, row.header);
    // An empty expectation marks a bad row. The error must show the valid N-M form and quote the
    // entire argument, not just the LIST that failed: \"1/email\" is expected back whole.
    if (row.lists.empty()) {
        EXPECT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error.find("N-M"), std::string::npos) << parsed.error;
        EXPECT_NE(parsed.error.find("\"" + row.text + "\""), std::string::npos) << parsed.error;
        return;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.value, row.lists);
}

// A slash parts LISTs and a comma parts the references inside one. The header flag admits names
// but does not change how digits are read: \"2-3\" is still a range and \"3-1\" is still refused,
// while \"e-mail\" is a name despite its dash. The too-large row, about 1e20, does not fit in 64
// bits, so it must be refused and not wrapped to a small field number.
INSTANTIATE_TEST_SUITE_P(
    FieldLists, ListRows,
    testing::Values(
        ListRow{"one", "3", false, {{n(3)}}},
        ListRow{"two", "1,3", false, {{n(1), n(3)}}},
        ListRow{"range", "2-4", false, {{n(2, 4)}}},
        ListRow{"one wide range", "3-3", false, {{n(3, 3)}}},
        ListRow{"open", "2-", false, {{n(2, kOpen)}}},
        ListRow{"from the first", "-3", false, {{n(1, 3)}}},
        ListRow{"order as written", "2,1", false, {{n(2), n(1)}}},
        ListRow{"repeats kept", "1,1", false, {{n(1), n(1)}}},
        ListRow{"per file", "2/5", false, {{n(2)}, {n(5)}}},
        ListRow{"per file ranges", "1,2/4-/3", false, {{n(1), n(2)}, {n(4, kOpen)}, {n(3)}}},
        ListRow{"names", "email/e-mail", true, {{named(u"email")}, {named(u"e-mail")}}},
        ListRow{"names and numbers", "1,name", true, {{n(1), named(u"name")}}},
        ListRow{"a non-ASCII name", "prénom", true, {{named(u"pr\u00E9nom")}}},
        ListRow{"numbers stay numbers with a header", "2-3", true, {{n(2, 3)}}},
        ListRow{"empty", "", false, {}},
        ListRow{"zero", "0", false, {}},
        ListRow{"zero in a range", "0-3", false, {}},
        ListRow{"zero at a range's end", "2-0", false, {}},
        ListRow{"reversed", "3-1", false, {}},
        ListRow{"reversed with a header", "3-1", true, {}},
        ListRow{"empty element", "1,,2", false, {}},
        ListRow{"trailing comma", "1,", false, {}},
        ListRow{"empty last LIST", "1/", false, {}},
        ListRow{"empty first LIST", "/1", false, {}},
        ListRow{"dash alone", "-", false, {}},
        ListRow{"name without a header", "email", false, {}},
        ListRow{"name in a later LIST without a header", "1/email", false, {}},
        ListRow{"space", "1, 2", false, {}},
        ListRow{"too large", "99999999999999999999", false, {}},
        ListRow{"not UTF-8", "\xff", true, {}}));

// Character lists share the grammar of field lists but have no names, so \"x\" is refused
// outright. The good text gives two lists: 1 to 3 with 5 to 5, then 2 to the open end.
TEST(CharLists, ParseAsFieldListsWithoutNames) {
    const Parsed<std::vector<FieldList>> good = parseCharLists("1-3,5/2-");
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good.value, (std::vector<FieldList>{{{1, 3}, {5, 5}}, {{2, kOpen}}}));
    for (const char* bad : {"", "x", "0", "4-2", "1,,2"}) {
        const Parsed<std::vector<FieldList>> parsed = parseCharLists(bad);
        EXPECT_FALSE(parsed.ok()) << bad;
        // The message must speak of a character list, so the user is not told about fields when
        // the argument was about characters.
        EXPECT_NE(parsed.error.find("character list"), std::string::npos) << parsed.error;
    }
}

// With two lists, files 0 and 1 get their own and any later index gets the last, so file 7 reads
// lists[1]. One LIST therefore serves every file.
TEST(FieldLists, TheLastListRepeats) {
    const std::vector<FieldList> lists{{{2, 2}}, {{5, 5}}};
    EXPECT_EQ(listFor(lists, 0), lists[0]);
    EXPECT_EQ(listFor(lists, 1), lists[1]);
    EXPECT_EQ(listFor(lists, 2), lists[1]);
    EXPECT_EQ(listFor(lists, 7), lists[1]);
}

// --- Delimiters ----------------------------------------------------------------------------

struct DelimiterRow {
    const char* name;
    std::string text;
    bool csv;
    // A full code point and not a UTF-16 unit, so a delimiter beyond the BMP is still one value
    // here.
    std::optional<char32_t> delimiter;  // nothing: bad
};

void PrintTo(const DelimiterRow& row, std::ostream* os) { *os << row.name; }

class DelimiterRows : public testing::TestWithParam<DelimiterRow> {};

TEST_P(DelimiterRows, OneCharacterNotALineBreak) {
    const DelimiterRow& row = GetParam();
    const Parsed<char32_t> parsed = parseDelimiter(row.text, row.csv);
    if (!row.delimiter) {
        EXPECT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error.find("one character"), std::string::npos) << parsed.error;
        return;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.value, *row.delimiter);
}

// Length is counted in characters, not bytes: U+2192 is three bytes and accepted, while two U+00E9
// are four bytes and refused. Empty text means the default and is no error. A double quote is
// refused in CSV alone, where it already opens quoted fields, and line breaks are refused in their
// Unicode forms too, such as U+0085 and U+2028.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, DelimiterRows,
    testing::Values(
        DelimiterRow{"default", "", false, U'\t'},
        DelimiterRow{"CSV default", "", true, U','},
        DelimiterRow{"semicolon", ";", true, U';'},
        DelimiterRow{"space", " ", false, U' '},
        DelimiterRow{"quote outside CSV", "\"", false, U'"'},
        DelimiterRow{"Latin-1", "\u00A7", false, U'\u00A7'},
        DelimiterRow{"BMP", "\u2192", true, U'\u2192'},
        DelimiterRow{"beyond the BMP", "\U0001F600", false, U'\U0001F600'},
        DelimiterRow{"two characters", "ab", false, std::nullopt},
        DelimiterRow{"two non-ASCII characters", "\u00E9\u00E9", false, std::nullopt},
        DelimiterRow{"line feed", "\n", false, std::nullopt},
        DelimiterRow{"carriage return", "\r", false, std::nullopt},
        DelimiterRow{"line separator", "\u2028", false, std::nullopt},
        DelimiterRow{"next line", "\u0085", false, std::nullopt},
        DelimiterRow{"quote in CSV", "\"", true, std::nullopt},
        DelimiterRow{"not UTF-8", "\xe9", false, std::nullopt}));

// --- Splitting -----------------------------------------------------------------------------

struct SplitRow {
    const char* name;
    std::u16string record;
    bool csv;
    std::string delimiter;
    std::vector<std::u16string> fields;
    // Whether splitting ended outside a quoted field. It is false for a CSV record whose last
    // quote never closes, and the fields are still expected in full then.
    bool closed = true;
};

void PrintTo(const SplitRow& row, std::ostream* os) { *os << row.name; }

class SplitRows : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitRows, FieldsAsValues) {
    const SplitRow& row = GetParam();
    const Parsed<char32_t> delimiter = parseDelimiter(row.delimiter, row.csv);
    ASSERT_TRUE(delimiter.ok()) << delimiter.error;
    Holdings holdings;
    for (const Item item : holdings.of(row.record)) {
        // A fresh vector for each holding, so fields from the wide pass cannot make up for ones
        // lost in the narrow pass.
        std::vector<std::u16string> fields;
        EXPECT_EQ(splitFields(item, delimiter.value, row.csv, fields), row.closed);
        EXPECT_EQ(fields, row.fields) << (item.isNarrow() ? "narrow" : "wide");
    }
}

// A quote opens a field just at its very start; after the closing quote the rest is literal, so
// \"ab\"c\"d yields abc\"d. In \"ab\"\" the last two quotes are one escaped quote, which leaves
// the field open. A blank record has no fields, yet two commas make three empty ones. U+1F600 and
// U+1F601 share the unit D83D, so a match needs both units, and after a stray D83D the search must
// try again at the next unit.
INSTANTIATE_TEST_SUITE_P(
    Csv, SplitRows,
    testing::Values(
        SplitRow{"plain", u"a,b,c", true, "", {u"a", u"b", u"c"}},
        SplitRow{"blank record has no fields", u"", true, "", {}},
        SplitRow{"one field", u"abc", true, "", {u"abc"}},
        SplitRow{"empty fields", u",,", true, "", {u"", u"", u""}},
        SplitRow{"trailing delimiter", u"a,", true, "", {u"a", u""}},
        SplitRow{"quoted delimiter", u"\"a,b\",c", true, "", {u"a,b", u"c"}},
        SplitRow{"doubled quotes", u"\"say \"\"hi\"\"\",x", true, "", {u"say \"hi\"", u"x"}},
        SplitRow{"empty quoted", u"\"\",x", true, "", {u"", u"x"}},
        SplitRow{"only a doubled quote", u"\"\"\"\"", true, "", {u"\""}},
        SplitRow{"text after the closing quote", u"\"ab\"cd,e", true, "", {u"abcd", u"e"}},
        SplitRow{"a quote after the closing one", u"\"ab\"c\"d", true, "", {u"abc\"d"}},
        SplitRow{"quote not at the start", u"a\"b\",c", true, "", {u"a\"b\"", u"c"}},
        SplitRow{"space before a quote", u" \"a,b\"", true, "", {u" \"a", u"b\""}},
        SplitRow{"open quote runs to the end", u"x,\"open,fi\"\"eld", true, "",
                 {u"x", u"open,fi\"eld"}, false},
        SplitRow{"open quote ending in a doubled quote", u"\"ab\"\"", true, "", {u"ab\""}, false},
        SplitRow{"a lone quote", u"\"", true, "", {u""}, false},
        SplitRow{"other delimiter", u"x;\"a;b\";y", true, ";", {u"x", u"a;b", u"y"}},
        SplitRow{"Latin-1 delimiter", u"a\u00A7\"b\u00A7c\"\u00A7d", true, "\u00A7",
                 {u"a", u"b\u00A7c", u"d"}},
        SplitRow{"BMP delimiter", u"a\u2192\"b\u2192c\"\u2192\u00E9", true, "\u2192",
                 {u"a", u"b\u2192c", u"\u00E9"}},
        SplitRow{"BMP delimiter absent from a narrow record", u"a,b", true, "\u2192", {u"a,b"}},
        SplitRow{"surrogate-pair delimiter", u"a\U0001F600\"b\U0001F600c\"\U0001F600d", true,
                 "\U0001F600", {u"a", u"b\U0001F600c", u"d"}},
        SplitRow{"a pair sharing the delimiter's high surrogate", u"a\U0001F601b", true,
                 "\U0001F600", {u"a\U0001F601b"}},
        SplitRow{"a lone high surrogate before the delimiter", u"a\xD83D\U0001F600b", true,
                 "\U0001F600", {u"a\xD83D", u"b"}}));

// Without CSV a quote has no meaning: it neither hides a delimiter nor can be left open, so each
// row expects closed to stay true.
INSTANTIATE_TEST_SUITE_P(
    Plain, SplitRows,
    testing::Values(
        SplitRow{"tab", u"a\tb\t\tc", false, "", {u"a", u"b", u"", u"c"}},
        SplitRow{"quotes are text", u"\"a\tb\"\tc", false, "", {u"\"a", u"b\"", u"c"}},
        SplitRow{"no open quote", u"\"a", false, "", {u"\"a"}},
        SplitRow{"comma is text", u"a,b\tc", false, "", {u"a,b", u"c"}}));

// --- Field keys ----------------------------------------------------------------------------

struct FieldRow {
    const char* name;
    std::string list;
    bool csv;
    std::u16string record;
    Parts parts;
    bool malformed = false;
    // Zero-based position of the input file, which decides the LIST used when the list text holds
    // several.
    std::size_t file = 0;
};

void PrintTo(const FieldRow& row, std::ostream* os) { *os << row.name; }

class FieldRows : public testing::TestWithParam<FieldRow> {};

TEST_P(FieldRows, KeyOrKeyless) {
    const FieldRow& row = GetParam();
    const Found found = findAll(fieldKey(row.list, row.csv), row.record, row.file);
    // Compared as shown text so that a failure prints readable keys; the malformed flag is not
    // part of that text and needs its own check.
    EXPECT_EQ(show(found.parts), show(row.parts));
    EXPECT_EQ(found.malformed, row.malformed);
}

using V = std::vector<std::u16string>;

// Every field asked for must exist or the record is keyless: \"2-4\" on three fields gives no key,
// while \"2-\" needs just field 2. A range gives one part per field, in the order the list names
// them. Malformed covers the whole line and not just the key, so asking for field 1 of a,b,\"open
// finds a and still reports the open quote.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldRows,
    testing::Values(
        FieldRow{"one", "2", false, u"a\tb\tc", V{u"b"}},
        FieldRow{"first", "1", false, u"a\tb", V{u"a"}},
        FieldRow{"last", "3", false, u"a\tb\tc", V{u"c"}},
        FieldRow{"a record of one field", "1", false, u"abc", V{u"abc"}},
        FieldRow{"crosswise", "2,1", false, u"a\tb\tc", V{u"b", u"a"}},
        FieldRow{"two apart", "1,3", false, u"a\tb\tc", V{u"a", u"c"}},
        FieldRow{"range", "2-3", false, u"a\tb\tc\td", V{u"b", u"c"}},
        FieldRow{"range past the end", "2-4", false, u"a\tb\tc", kKeyless},
        FieldRow{"open range", "2-", false, u"a\tb\tc\td", V{u"b", u"c", u"d"}},
        FieldRow{"open range needs its first only", "2-", false, u"a\tb", V{u"b"}},
        FieldRow{"open range past the end", "2-", false, u"a", kKeyless},
        FieldRow{"past the end", "3", false, u"a\tb", kKeyless},
        FieldRow{"one of two past the end", "1,3", false, u"a\tb", kKeyless},
        FieldRow{"blank record", "1", false, u"", kKeyless},
        FieldRow{"blank record, open range", "1-", false, u"", kKeyless},
        FieldRow{"empty field is a key", "2", false, u"a\t", V{u""}},
        FieldRow{"empty fields are keys", "1,2", false, u"\t", V{u"", u""}},
        FieldRow{"spaces are a key", "1", false, u"  ", V{u"  "}},
        FieldRow{"non-ASCII fields", "2", false, u"\u00E9\t\u65E5\u672C", V{u"\u65E5\u672C"}},
        FieldRow{"per file, first", "2/5", false, u"a\tb\tc\td\te", V{u"b"}, false, 0},
        FieldRow{"per file, second", "2/5", false, u"a\tb\tc\td\te", V{u"e"}, false, 1},
        FieldRow{"per file, the last repeats", "2/5", false, u"a\tb\tc\td\te", V{u"e"}, false, 2},
        FieldRow{"CSV quoted", "2", true, u"x,\"a,b\",y", V{u"a,b"}},
        FieldRow{"CSV doubled quotes", "2", true, u"x,\"q\"\"q\"", V{u"q\"q"}},
        FieldRow{"CSV text after the quote", "1", true, u"\"ab\"cd,e", V{u"abcd"}},
        FieldRow{"CSV two unquoted", "3,1", true, u"\"a\"\"\",b,\"c\"", V{u"c", u"a\""}},
        FieldRow{"CSV a field counted past a quoted delimiter", "3", true, u"\"a,b\",c,d",
                 V{u"d"}},
        FieldRow{"CSV open quote later in the line", "1", true, u"a,b,\"open", V{u"a"}, true},
        FieldRow{"CSV open quote in the key", "2", true, u"a,\"op,en", V{u"op,en"}, true},
        FieldRow{"CSV open quote swallows the field", "3", true, u"a,\"op,en", kKeyless, true},
        FieldRow{"CSV closed quotes later in the line", "1", true, u"a,\"b,c\",\"\"", V{u"a"}},
        FieldRow{"CSV quote not at a field start later", "1", true, u"a,b\"c", V{u"a"}}));

TEST(FieldKeys, PartsStayAsTheyStandInTheRecord) {
    // An unquoted field, or a quoted one with nothing to unquote, is a view of the record: no copy.
    const std::u16string record = u"x,\"abc\",y";
    // The record must stay alive while the parts are read, since they point into it.
    const RecordKeySpec recordKey = fieldKey("2,3", true);
    RecordKeyParts parts;
    findRecordKey(recordKey, Item(record), 0, parts);
    ASSERT_EQ(parts.size(), 2u);
    // In x,\"abc\",y the opening quote is at index 2, so the first part starts at 3, past the
    // quote, and the unquoted y is at 8.
    EXPECT_EQ(parts[0].wideData(), record.data() + 3);
    EXPECT_EQ(parts[1].wideData(), record.data() + 8);
}

TEST(FieldKeys, ReusedPartsForgetTheLastRecord) {
    const RecordKeySpec recordKey = fieldKey("2", true);
    RecordKeyParts parts;
    // The first record fills in all the state there is to forget: field 2 holds a doubled quote,
    // so its value a\"b does not stand in the record as such, and the open third field sets the
    // malformed flag.
    const std::u16string quoted = u"x,\"a\"\"b\",\"open";
    findRecordKey(recordKey, Item(quoted), 0, parts);
    EXPECT_TRUE(parts.keyed());
    EXPECT_TRUE(parts.malformed());
    EXPECT_EQ(parts[0].toU16(), u"a\"b");
    // One field where the key wants the second, so the search finds nothing and has to clear the
    // parts and the flag itself. The caller makes no reset call between records.
    const std::u16string short_ = u"x";
    findRecordKey(recordKey, Item(short_), 0, parts);
    EXPECT_FALSE(parts.keyed());
    EXPECT_FALSE(parts.malformed());
    EXPECT_EQ(parts.size(), 0u);
    const std::u16string plain = u"x,y";
    findRecordKey(recordKey, Item(plain), 0, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].toU16(), u"y");
}

// --- Header names --------------------------------------------------------------------------

TEST(HeaderNames, ResolvePerFileAgainstEachHeader) {
    // File 0 uses \"email\" and file 1 uses \"e-mail,1\", so each name is looked up just in the
    // header of the file its LIST belongs to.
    const Parsed<std::vector<FieldRefs>> refs = parseFieldLists("email/e-mail,1", true);
    ASSERT_TRUE(refs.ok()) << refs.error;
    Holdings holdings;
    for (const Item header1 : holdings.of(u"id,name,email")) {
        const Parsed<FieldList> a = resolveFieldList(listFor(refs.value, 0), header1, U',', true, "a.csv");
        ASSERT_TRUE(a.ok()) << a.error;
        // email is the third of id,name,email, so the name becomes the closed range 3 to 3.
        EXPECT_EQ(a.value, (FieldList{{3, 3}}));
    }
    // Quoted header fields are matched by their values, and a number passes through.
    for (const Item header2 : holdings.of(u"\"e-mail\",\"na,me\"")) {
        const Parsed<FieldList> b = resolveFieldList(listFor(refs.value, 1), header2, U',', true, "b.csv");
        ASSERT_TRUE(b.ok()) << b.error;
        // The name and the number both mean field 1, and both are kept: resolving does not drop
        // duplicates, so the key has two parts.
        EXPECT_EQ(b.value, (FieldList{{1, 1}, {1, 1}}));
    }
}

TEST(HeaderNames, MatchExactlyUnderTheDelimiterAndTakeTheFirst) {
    const std::u16string header = u"Name\tname\t\u00E9\tname";
    // Resolves the first LIST alone against this tab-parted header. The file name passed is there
    // for error text.
    const auto resolve = [&](std::string_view list) {
        return resolveFieldList(parseFieldLists(list, true).value[0], Item(header), U'\t', false,
                                "in.tsv");
    };
    // Fields 2 and 4 are both called name and the first wins. Case matters, so Name is field 1,
    // and neither another casing nor a prefix such as nam matches.
    EXPECT_EQ(resolve("name").value, (FieldList{{2, 2}}));
    EXPECT_EQ(resolve("Name").value, (FieldList{{1, 1}}));
    EXPECT_EQ(resolve("\u00E9,3-").value, (FieldList{{3, 3}, {3, kOpen}}));
    EXPECT_FALSE(resolve("NAME").ok());
    EXPECT_FALSE(resolve("nam").ok());
}

TEST(HeaderNames, AnUnknownNameNamesTheFileAndItsFields) {
    const std::u16string header = u"id,\"e-mail\",pr\u00E9nom";
    const Parsed<FieldList> missing = resolveFieldList(parseFieldLists("email", true).value[0],
                                                       Item(header), U',', true, "b.csv");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("\"email\""), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("b.csv"), std::string::npos) << missing.error;
    // The message lists the header's fields by value and in order: the quotes around e-mail come
    // from the message, which puts them around id as well, not from the header text.
    EXPECT_NE(missing.error.find("\"id\", \"e-mail\", \"pr\u00E9nom\""), std::string::npos)
        << missing.error;
    // An empty header has no fields to list, but the error must still say which file lacks the
    // name.
    const Parsed<FieldList> empty =
        resolveFieldList(parseFieldLists("x", true).value[0], Item(u""), U',', true, "c.csv");
    ASSERT_FALSE(empty.ok());
    EXPECT_NE(empty.error.find("c.csv"), std::string::npos) << empty.error;
}

// Without a header there is nothing to look a name up in, so a single named reference makes the
// whole list bad, even next to valid numbers. Numbers alone pass through with their open ends
// kept.
TEST(HeaderNames, ANameWithoutAHeaderIsBad) {
    EXPECT_FALSE(unnamedFieldList({n(1), named(u"x")}).ok());
    EXPECT_EQ(unnamedFieldList({n(1), n(2, kOpen)}).value, (FieldList{{1, 1}, {2, kOpen}}));
}

// --- Characters ----------------------------------------------------------------------------

struct CharRow {
    const char* name;
    std::string list;
    std::u16string record;
    Parts parts;
};

void PrintTo(const CharRow& row, std::ostream* os) { *os << row.name; }

class CharRows : public testing::TestWithParam<CharRow> {};

TEST_P(CharRows, ByCodePoint) {
    const CharRow& row = GetParam();
    const Parsed<std::vector<FieldList>> lists = parseCharLists(row.list);
    ASSERT_TRUE(lists.ok()) << lists.error;
    RecordKeySpec recordKey;
    // The delimiter and csv settings are left at their defaults, as characters are counted across
    // the whole record without splitting it.
    recordKey.kind = RecordKeyKind::Chars;
    recordKey.lists = lists.value;
    EXPECT_EQ(show(findAll(recordKey, row.record).parts), show(row.parts));
}

const std::u16string kSmile = u"\U0001F600";

// Unlike a range of fields, a range of characters is one part: \"5,1-2\" on abcdef gives e and ab.
// Counting is by code point, so a single U+1F600 is two units but one character and \"1-2\" finds
// no key in it. A lone surrogate counts as one character: DE00 D83D DE00 holds two, the lone DE00
// and then the pair.
INSTANTIATE_TEST_SUITE_P(
    Chars, CharRows,
    testing::Values(
        CharRow{"range", "1-3", u"abcdef", V{u"abc"}},
        CharRow{"ranges apart, as written", "5,1-2", u"abcdef", V{u"e", u"ab"}},
        CharRow{"open", "3-", u"abcdef", V{u"cdef"}},
        CharRow{"open at the last", "6-", u"abcdef", V{u"f"}},
        CharRow{"open past the end", "7-", u"abcdef", kKeyless},
        CharRow{"range past the end", "5-7", u"abcdef", kKeyless},
        CharRow{"blank", "1", u"", kKeyless},
        CharRow{"Latin-1", "2", u"\u00E9\u00E8", V{u"\u00E8"}},
        CharRow{"a pair is one", "1", u"\U0001F600x", V{kSmile}},
        CharRow{"after a pair", "2-3", u"\U0001F600x\U0001F600y", V{u"x\U0001F600"}},
        CharRow{"the last after pairs", "4", u"\U0001F600x\U0001F600y", V{u"y"}},
        CharRow{"past pairs", "5", u"\U0001F600x\U0001F600y", kKeyless},
        CharRow{"units are not characters", "1-2", u"\U0001F600", kKeyless},
        CharRow{"open after a pair", "2-", u"\U0001F600\U0001F600z", V{u"\U0001F600z"}},
        CharRow{"a lone surrogate is one", "2", u"\xD83Dx", V{u"x"}},
        CharRow{"a lone low surrogate is one", "1-2", u"\xDE00\xD83D\xDE00", V{u"\xDE00\U0001F600"}}));

// --- Patterns ------------------------------------------------------------------------------

struct PatternRow {
    const char* name;
    std::string pattern;
    std::u16string record;
    Parts parts;
};

void PrintTo(const PatternRow& row, std::ostream* os) { *os << row.name; }

class PatternRows : public testing::TestWithParam<PatternRow> {};

TEST_P(PatternRows, FirstGroupOfTheFirstMatch) {
    // Skipped where the build has no pattern support; BadPatternRows still runs there and checks
    // the message given instead.
    if (!keyPatternsAvailable()) GTEST_SKIP() << "no key patterns in this build";
    const PatternRow& row = GetParam();
    const Parsed<std::shared_ptr<const KeyPattern>> pattern = compileKeyPattern(row.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error;
    RecordKeySpec recordKey;
    recordKey.kind = RecordKeyKind::Pattern;
    // The compiled pattern is held by shared pointer, so the spec keeps it alive and one compiled
    // pattern serves both holdings of the record.
    recordKey.pattern = pattern.value;
    EXPECT_EQ(show(findAll(recordKey, row.record).parts), show(row.parts));
}

// Any match makes a key, even an empty one: x* matches nothing at the start of abc, and in (a)|b
// the group takes no part when b matches, yet both give an empty key. So ^$ can key a blank
// record, which field and character lists leave keyless. The literals before b are split because a
// \\x escape takes every hex digit that follows, and b is one.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternRows,
    testing::Values(
        PatternRow{"group", "id=(\\d+)", u"x id=42 y id=7", V{u"42"}},
        PatternRow{"no group: the whole match", "\\d+", u"x id=42 y", V{u"42"}},
        PatternRow{"first group only", "(\\w)(\\w)", u"-ab", V{u"a"}},
        PatternRow{"group that takes no part", "(a)|b", u"b", V{u""}},
        PatternRow{"empty match", "x*", u"abc", V{u""}},
        PatternRow{"empty group", "a()b", u"ab", V{u""}},
        PatternRow{"matches a blank record", "^$", u"", V{u""}},
        PatternRow{"no match", "z", u"abc", kKeyless},
        PatternRow{"anchored no match", "^b", u"abc", kKeyless},
        PatternRow{"Latin-1 record", "\u00E9(.)", u"caf\u00E9!", V{u"!"}},
        PatternRow{"Latin-1 key", "c(..)", u"xc\u00E9\u00E8y", V{u"\u00E9\u00E8"}},
        PatternRow{"BMP", "\u65E5\u672C(.)", u"a\u65E5\u672C\u8A9E", V{u"\u8A9E"}},
        PatternRow{"a pair is one character", "(.)x", u"a\U0001F600x", V{kSmile}},
        PatternRow{"after pairs", "x(.+)", u"\U0001F600x\U0001F600y", V{u"\U0001F600y"}},
        PatternRow{"a lone surrogate as one character", "(.)b", u"\xD800" u"b", V{u"\xD800"}},
        PatternRow{"after a lone surrogate", "(b+)", u"\xD800\xDC00\xDC00" u"bb", V{u"bb"}},
        PatternRow{"class", "([[:upper:]]+)", u"abCDe", V{u"CD"}}));

struct BadPatternRow {
    const char* name;
    std::string pattern;
    std::string message;
    // The 1-based character the error should point at, or 0 where the row expects no position.
    int character;
};

void PrintTo(const BadPatternRow& row, std::ostream* os) { *os << row.name; }

class BadPatternRows : public testing::TestWithParam<BadPatternRow> {};

TEST_P(BadPatternRows, MessageAndPosition) {
    const BadPatternRow& row = GetParam();
    const Parsed<std::shared_ptr<const KeyPattern>> pattern = compileKeyPattern(row.pattern);
    ASSERT_FALSE(pattern.ok());
    // A failed compile must leave the pointer null, with or without pattern support.
    EXPECT_EQ(pattern.value, nullptr);
    if (!keyPatternsAvailable()) {
        EXPECT_EQ(pattern.error, "key patterns are not available in this build");
        return;
    }
    EXPECT_NE(pattern.error.find(row.message), std::string::npos) << pattern.error;
    if (row.character > 0) {
        // The closing parenthesis is part of the search so that an expected 3 is not satisfied by
        // a message that says 31.
        EXPECT_NE(pattern.error.find("at character " + std::to_string(row.character) + ")"),
                  std::string::npos)
            << pattern.error;
    }
}

// A missing ) is reported at the parenthesis left open, not at the end: in (a)(b(c) that is
// character 4, since the inner pair closes. Parentheses in a class or after a backslash do not
// count, which leaves character 6 in [(]\\((x. Positions count characters and not bytes: after two
// U+00E9 the parenthesis is the third character though the fifth byte.
INSTANTIATE_TEST_SUITE_P(
    Patterns, BadPatternRows,
    testing::Values(
        BadPatternRow{"open paren", "ab(c+", "missing )", 3},
        BadPatternRow{"the last paren left open", "(a)(b(c)", "missing )", 4},
        BadPatternRow{"parens in a class and escaped", "[(]\\((x", "missing )", 6},
        BadPatternRow{"unmatched paren", "ab)", "unexpected )", 3},
        BadPatternRow{"repetition", "a**", "bad repetition operator", 2},
        BadPatternRow{"class range", "x[z-a]", "invalid character class range", 3},
        BadPatternRow{"trailing backslash", "ab\\", "trailing \\", 3},
        BadPatternRow{"counted after a non-ASCII character", "\u00E9\u00E9(", "missing )", 3},
        BadPatternRow{"not UTF-8", "\xff", "not UTF-8", 0}));

// --- Encodings -----------------------------------------------------------------------------

// The key of a record made of `parts` (one or more), or of a keyless `record`.
std::u16string encode(const std::vector<std::u16string>* parts, const std::u16string& record,
                      const KeyOptions& options = {}) {
    // The parts as fields 2 on of a record parted by 0x7F, which no part below holds.
    std::u16string joined = parts ? u"" : record;
    // The delimiter goes before every part, the first included, so field 1 is empty and ab with c
    // becomes 7F ab 7F c. This also lets a single empty part work: its record is one delimiter,
    // which has two fields, and not a blank record, which has none.
    if (parts) {
        for (const std::u16string& part : *parts) joined += u"\x7F" + part;
    }
    // \"2-\" takes all the parts whatever their number. For a keyless record field 9 is asked for,
    // so the text must split into fewer than nine fields; the check on keyed() catches a text that
    // does not.
    const RecordKeySpec recordKey = fieldKey(parts ? "2-" : "9", false, "\x7F");
    RecordKeyParts found;
    findRecordKey(recordKey, Item(joined), 0, found);
    EXPECT_EQ(found.keyed(), parts != nullptr);
    std::u16string out;
    appendRecordKey(found, options, out);
    return out;
}

// Folds every unit of an encoding, including any that are not text, so it shows whether lengths
// and markers survive a fold over the entire key.
std::u16string asciiFolded(std::u16string text) {
    for (char16_t& u : text) u = foldUnit(u);
    return text;
}

TEST(Encodings, PartsNeverRunTogether) {
    // The first four tuples all spell abc when joined, and empty_abc does too, so only the part
    // boundaries tell them apart. The two empty tuples hold no text at all and differ just in how
    // many parts they have.
    const V ab_c{u"ab", u"c"};
    const V a_bc{u"a", u"bc"};
    const V abc{u"abc"};
    const V a_b_c{u"a", u"b", u"c"};
    const V empty_abc{u"", u"abc"};
    const V empty{u""};
    const V empty_empty{u"", u""};
    EXPECT_NE(encode(&ab_c, u""), encode(&a_bc, u""));
    EXPECT_NE(encode(&abc, u""), encode(&a_b_c, u""));
    EXPECT_NE(encode(&abc, u""), encode(&empty_abc, u""));
    EXPECT_NE(encode(&empty, u""), encode(&empty_empty, u""));
    EXPECT_EQ(encode(&ab_c, u""), encode(&ab_c, u""));
}

TEST(Encodings, KeyedNeverEqualsKeyless) {
    const V a{u"a"};
    // The same text a on both sides, so the encoding itself has to mark whether a key was found.
    // Keyless records are compared by their whole text.
    EXPECT_NE(encode(&a, u""), encode(nullptr, u"a"));
    EXPECT_EQ(encode(nullptr, u"a"), encode(nullptr, u"a"));
    EXPECT_NE(encode(nullptr, u"a"), encode(nullptr, u"b"));
    // A keyless record's text cannot pose as a keyed encoding either.
    const std::u16string keyed = encode(&a, u"");
    EXPECT_NE(encode(nullptr, keyed), keyed);
}

// Equal encodings (after the ASCII fold done on the fly over all of a key) exactly when the part
// tuples are equal part by part: lengths must survive the fold, whose units 0x61-0x7A would
// otherwise make 97 and 65 one length.
TEST(Encodings, EqualExactlyWhenEveryPartIsEqualUnderTheAsciiFold) {
    // A fixed seed, so a failing round comes up again on the next run with the same standard
    // library.
    std::mt19937 rng(7);
    // Four letters that fold to two, with mostly short parts, so pairs that are equal after the
    // fold turn up often and both outcomes of the check are exercised.
    const std::u16string alphabet = u"aAbB";
    const auto randomParts = [&] {
        // Parentheses make this a count: one to three empty strings, which the loop then fills.
        V parts(std::uniform_int_distribution<std::size_t>(1, 3)(rng));
        for (std::u16string& part : parts) {
            // Lengths around 65 and 97 too, as units 'A' and 'a'.
            const int length = std::uniform_int_distribution<int>(0, 4)(rng) == 0
                                   ? std::uniform_int_distribution<int>(60, 100)(rng)
                                   : std::uniform_int_distribution<int>(0, 3)(rng);
            for (int i = 0; i < length; ++i) {
                part += alphabet[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
            }
        }
        return parts;
    };
    const KeyOptions ascii{.fold = CaseFold::Ascii};
    for (int round = 0; round < 20000; ++round) {
        const V x = randomParts();
        const V y = randomParts();
        V fx = x, fy = y;
        for (auto& p : fx) p = asciiFolded(p);
        for (auto& p : fy) p = asciiFolded(p);
        // Compares two yes-or-no answers, so it fails both when different tuples share an encoding
        // and when equal ones do not. The expected side folds the parts directly and does not
        // touch the encoder.
        EXPECT_EQ(asciiFolded(encode(&x, u"", ascii)) == asciiFolded(encode(&y, u"", ascii)),
                  fx == fy)
            << show(x) << " vs " << show(y);
    }
    // The case the lengths' units would fold together: 97 'A's then 65, against 65 then 97.
    const V long_short{std::u16string(97, u'A'), std::u16string(65, u'A')};
    // Both tuples hold 162 letters A in all, so the joined text is identical and the lengths are
    // all that can separate them.
    const V short_long{std::u16string(65, u'A'), std::u16string(97, u'A')};
    EXPECT_NE(asciiFolded(encode(&long_short, u"")), asciiFolded(encode(&short_long, u"")));
}

TEST(Encodings, KeyStepsApplyToEachPartApart) {
    // With this option \" a \" counts as a and \"b  c\" as b c: space at the ends goes and inner
    // runs shrink to one.
    const KeyOptions spaces{.spaceChanges = true};
    const V padded{u" a ", u"b  c"};
    const V tight{u"a", u"b c"};
    const V joined{u"a b c"};
    EXPECT_EQ(encode(&padded, u"", spaces), encode(&tight, u"", spaces));
    // Once spaces are evened out the padded parts and the single part a b c hold the same words,
    // so the boundary between parts must survive the step.
    EXPECT_NE(encode(&padded, u"", spaces), encode(&joined, u"", spaces));
    EXPECT_NE(encode(&padded, u""), encode(&tight, u""));
    // Keyless records go through the same steps, whole.
    EXPECT_EQ(encode(nullptr, u" a  b", spaces), encode(nullptr, u"a b", spaces));

    const KeyOptions unicode{.fold = CaseFold::Unicode};
    // The Unicode fold can change a part's length: the sharp s becomes ss, so six units match the
    // seven of STRASSE. A length written into the encoding must be that of the folded part, or the
    // two would differ.
    const V sharp{u"Stra\u00DFe", u"\u00C9"};
    const V upper{u"STRASSE", u"\u00E9"};
    // Both results also get the ASCII fold, so the check does not depend on whether the encoder
    // has already lowered the ASCII letters.
    EXPECT_EQ(asciiFolded(encode(&sharp, u"", unicode)), asciiFolded(encode(&upper, u"", unicode)));
    EXPECT_NE(encode(&sharp, u""), encode(&upper, u""));
}

}  // namespace
}  // namespace twinlex
