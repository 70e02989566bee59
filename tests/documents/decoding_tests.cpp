// Bytes -> lines: signatures, UTF-16 in both orders, UTF-8 with and without signature, the
// Windows-1252 fallback. Every row is loaded from a real file.

#include "documents/Decoding.h"
#include "documents/LineSplitting.h"
#include "documents/TextDocuments.h"
#include "TestSupport.h"

#include <algorithm>
#include <iterator>
#include <ostream>

namespace twinlex::documents::testing {
namespace {

struct LoadCase {
    const char* name;
    const char* bytes;  // hex
    LineList lines;
};

std::ostream& operator<<(std::ostream& os, const LoadCase& row) { return os << row.name; }

class LoadFromFile : public ScratchFolder, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFromFile, GivesTheLines) {
    const LoadCase& row = GetParam();
    const ByteVector bytes = fromHex(row.bytes);
    const auto path = folder() / "in.txt";
    writeFile(path, bytes);

    const Lines loaded = loadLines(path);
    EXPECT_EQ(owned(loaded.lines), row.lines) << "bytes " << row.bytes;
    // Each line that has units is held one byte a unit exactly when they all fit, and lies in
    // the room of the text.
    const DecodedText& text = *loaded.text;
    const auto* begin = text.isNarrow ? text.narrow.data() : reinterpret_cast<const char*>(text.wide.data());
    const std::size_t room = text.isNarrow ? text.narrow.size() : text.wide.size() * 2;
    for (const auto line : loaded.lines) {
        if (!line.empty()) {
            EXPECT_EQ(line.isNarrow(), twinlex::fitsNarrow(line.toU16().data(), line.size()));
        }
        const std::size_t unit = line.isNarrow() ? 1 : 2;
        EXPECT_GE(static_cast<const char*>(line.address()), begin);
        EXPECT_LE(static_cast<const char*>(line.address()) + line.size() * unit, begin + room);
    }
    const std::u16string units = decodeFileText(bytes);
    EXPECT_EQ(text.last(), units.empty() ? u'\0' : units.back());
    // The list of lines is sized from the bytes before decoding; too small would move it.
    const auto breaks = std::count_if(units.begin(), units.end(), [](char16_t c) {
        return c == u'\r' || c == u'\n' || c == u'\u2028';
    });
    EXPECT_GE(breakBound(bytes), static_cast<std::size_t>(breaks));
}

// Files are read and decoded a piece at a time: wherever the pieces end (inside a signature, a
// sequence, a code unit), the text and its count of breaks are those of all the bytes at once.
TEST_P(LoadFromFile, DecodesTheSameInPiecesOfAnySize) {
    const ByteVector bytes = fromHex(GetParam().bytes);
    const std::u16string whole = decodeFileText(bytes);
    // Compact: held narrow until a unit needs more than a byte, whichever piece brings it.
    for (const bool compact : {false, true}) {
        for (const std::size_t size : {1, 2, 3, 5}) {
            SCOPED_TRACE(::testing::Message() << "pieces of " << size << (compact ? ", compact" : ""));
            PieceDecoder decoder(bytes.size(), compact);
            auto feed = [&] {
                for (std::size_t at = 0; at < bytes.size(); at += size) {
                    const std::size_t n = std::min(size, bytes.size() - at);
                    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, decoder.room().begin());
                    if (!decoder.take(n)) return false;
                }
                return decoder.finish();
            };
            if (!feed()) {
                decoder.restart();
                ASSERT_TRUE(feed()) << "Windows-1252 always decodes";
            }
            EXPECT_EQ(decoder.breaks(), breakBound(bytes));
            const DecodedText text = decoder.takeText();
            EXPECT_EQ(unitsOf(text), whole);
            EXPECT_EQ(text.isNarrow, compact && twinlex::fitsNarrow(whole.data(), whole.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signatures, LoadFromFile, ::testing::Values(
    LoadCase{"EmptyFile", "", {}},
    LoadCase{"LittleEndianSignatureOnly", "FF FE", {}},
    LoadCase{"BigEndianSignatureOnly", "FE FF", {}},
    LoadCase{"Utf8SignatureOnly", "EF BB BF", {}},
    LoadCase{"LittleEndian", "FF FE 61 00 0D 00 0A 00 62 00 0D 00 0A 00", {u"a", u"b", u""}},
    LoadCase{"BigEndian", "FE FF 00 61 00 0D 00 0A 00 62 00 0D 00 0A", {u"a", u"b", u""}},
    LoadCase{"Utf8Signature", "EF BB BF 61 0D 0A 62 0D 0A", {u"a", u"b", u""}},
    LoadCase{"NoSignature", "61 0D 0A 62 0D 0A", {u"a", u"b", u""}},
    LoadCase{"NoFinalBreak", "61 0D 0A 62", {u"a", u"b"}},
    LoadCase{"LittleEndianOddLastByteIgnored", "FF FE 61 00 62", {u"a"}},
    LoadCase{"LittleEndianOnlyOddByte", "FF FE 61", {}},
    LoadCase{"BigEndianOddLastByteIgnored", "FE FF 00 61 62", {u"a"}},
    LoadCase{"LittleEndianStartingWithNul", "FF FE 00 00", {u"\0"s}},
    LoadCase{"LittleEndianNulKept", "FF FE 61 00 00 00 62 00", {u"a\0b"s}},
    // Converted whole, not only up to the first U+0000.
    LoadCase{"BigEndianNulAndAfter", "FE FF 00 61 00 00 00 62 00 0A 00 63 01 00",
             {u"a\0b"s, u"c\u0100"}},
    LoadCase{"BigEndianSurrogatePair", "FE FF D8 3D DE 00", {u"\U0001F600"}},
    LoadCase{"LittleEndianLoneSurrogateKept", "FF FE 00 D8 41 00", {u"\xD800" u"A"}},
    LoadCase{"LittleEndianLongerThanAWord",
             "FF FE 61 00 62 00 63 00 64 00 65 00 28 20 66 00 67 00 68 00 69 00 6A 00 0A 00",
             {u"abcde", u"fghij", u""}},
    LoadCase{"BigEndianLongerThanAWord",
             "FE FF 00 61 00 62 00 63 00 64 00 65 20 28 00 66 00 67 00 68 00 69 00 6A 00 0A",
             {u"abcde", u"fghij", u""}},
    LoadCase{"SecondUtf8SignatureIsText", "EF BB BF EF BB BF 61", {u"\uFEFFa"}},
    LoadCase{"SignatureOnlyAtTheStart", "61 FF FE 62", {u"a\u00FF\u00FEb"}}),
    RowName{});

// Bodies after EF BB BF; expected values are Python's bytes.decode('utf-8', 'replace').
INSTANTIATE_TEST_SUITE_P(Utf8, LoadFromFile, ::testing::Values(
    LoadCase{"TwoAndThreeBytes", "EF BB BF C2 A9 E2 82 AC", {u"\u00A9\u20AC"}},
    LoadCase{"FourBytesGiveSurrogatePair", "EF BB BF F0 9F 98 80", {u"\U0001F600"}},
    LoadCase{"HighestScalar", "EF BB BF F4 8F BF BF", {u"\U0010FFFF"}},
    LoadCase{"LineSeparatorFromThreeBytes", "EF BB BF 61 E2 80 A8 62", {u"a", u"b"}},
    LoadCase{"LoneContinuation", "EF BB BF 80", {u"\uFFFD"}},
    LoadCase{"TruncatedTwoByteAtEnd", "EF BB BF 61 C3", {u"a\uFFFD"}},
    LoadCase{"BadContinuation", "EF BB BF C3 28", {u"\uFFFD("}},
    LoadCase{"OverlongTwoBytes", "EF BB BF C0 AF", {u"\uFFFD\uFFFD"}},
    LoadCase{"OverlongThreeBytes", "EF BB BF E0 80 AF", {u"\uFFFD\uFFFD\uFFFD"}},
    LoadCase{"OverlongFourBytes", "EF BB BF F0 80 80 AF", {u"\uFFFD\uFFFD\uFFFD\uFFFD"}},
    LoadCase{"EncodedHighSurrogate", "EF BB BF ED A0 80", {u"\uFFFD\uFFFD\uFFFD"}},
    LoadCase{"EncodedLowSurrogate", "EF BB BF ED BF BF", {u"\uFFFD\uFFFD\uFFFD"}},
    LoadCase{"TruncatedFourBytesAtEnd", "EF BB BF F0 9F 98", {u"\uFFFD"}},
    LoadCase{"TruncatedFourBytesBeforeAscii", "EF BB BF F0 9F 98 41", {u"\uFFFDA"}},
    LoadCase{"TruncatedThreeBytes", "EF BB BF E2 82 41", {u"\uFFFDA"}},
    LoadCase{"TruncatedAfterValidSecondByte", "EF BB BF E0 A0", {u"\uFFFD"}},
    LoadCase{"AboveUnicode", "EF BB BF F4 90 80 80", {u"\uFFFD\uFFFD\uFFFD\uFFFD"}},
    LoadCase{"NeverALead", "EF BB BF F5 80 FF FE", {u"\uFFFD\uFFFD\uFFFD\uFFFD"}},
    LoadCase{"MaximalSubparts", "EF BB BF E1 80 E2 F0 91 92 F1 BF 41",
             {u"\uFFFD\uFFFD\uFFFD\uFFFDA"}},
    LoadCase{"MalformedBetweenLines", "EF BB BF 61 80 0D 0A C3 0A 62", {u"a\uFFFD", u"\uFFFD", u"b"}},
    LoadCase{"MalformedAfterLongAscii", "EF BB BF 61 62 63 64 65 66 67 68 69 6A 80",
             {u"abcdefghij\uFFFD"}}),
    RowName{});

// Without a signature: UTF-8 when all of it is well-formed, otherwise Windows-1252 throughout.
INSTANTIATE_TEST_SUITE_P(NoSignature, LoadFromFile, ::testing::Values(
    LoadCase{"NulIsACodeUnit", "61 00 62", {u"a\0b"s}},
    LoadCase{"ValidUtf8", "C3 A9 74 C3 A9", {u"\u00E9t\u00E9"}},
    LoadCase{"ValidUtf8FourBytes", "F0 9F 98 80 0A", {u"\U0001F600", u""}},
    LoadCase{"LegacyByte", "E9 74 E9", {u"\u00E9t\u00E9"}},
    LoadCase{"UnassignedBytesKept", "81 8D 8F 90 9D", {u"\u0081\u008D\u008F\u0090\u009D"}},
    LoadCase{"ValidPrefixStillLegacy", "C3 A9 E9", {u"\u00C3\u00A9\u00E9"}},
    LoadCase{"EncodedSurrogateIsLegacy", "ED A0 80", {u"\u00ED\u00A0\u20AC"}},
    LoadCase{"OverlongIsLegacy", "C0 AF", {u"\u00C0\u00AF"}},
    LoadCase{"SmartQuotes", "93 61 94", {u"\u201Ca\u201D"}},
    LoadCase{"LegacyLines", "E9 0D 0A 80 0A 0D 9F", {u"\u00E9", u"\u20AC", u"", u"\u0178"}},
    LoadCase{"LegacyAfterLongValidPrefix", "61 62 63 64 65 66 67 68 69 0D 0A E9",
             {u"abcdefghi", u"\u00E9"}}),
    RowName{});

// Texts are read in pieces, decoded in blocks of a few thousand units and scanned for breaks
// several units at a time: sequences and breaks of every kind, single or joined, straddle those
// edges somewhere in these texts, in every encoding, loaded from bytes and from files.
class LoadInBlocks : public ScratchFolder {};

TEST_F(LoadInBlocks, GivesTheLinesOfTheWholeText) {
    const auto path = folder() / "in.txt";
    auto loadFile = [&](const ByteVector& bytes) {
        writeFile(path, bytes);
        return loadLines(path);
    };
    std::u16string text;
    const std::u16string pieces[] = {u"\u2028\r\n", u"\r\n", u"\n\r", u"\u2028\n", u"\u2028\r", u"\r",
                                     u"\u00E9", u"\U0001F600", u"x"};
    // Longer than a read piece in every encoding.
    for (std::size_t i = 0; text.size() < PieceDecoder::kPiece + 1000; ++i) {
        text += pieces[i % std::size(pieces)];
        text.append(i % 13, static_cast<char16_t>(u'a' + i % 26));
    }
    const std::vector<twinlex::Item> expected = splitFileText(text);
    ASSERT_GT(expected.size(), 1000u);

    std::string utf8;  // the text has no lone surrogates: encode it by hand
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    ByteVector little{0xFF, 0xFE}, big{0xFE, 0xFF}, signedUtf8{0xEF, 0xBB, 0xBF}, plainUtf8;
    for (const char16_t unit : text) {
        little.insert(little.end(), {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)});
        big.insert(big.end(), {static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)});
    }
    for (const char c : utf8) plainUtf8.push_back(static_cast<unsigned char>(c));
    signedUtf8.insert(signedUtf8.end(), plainUtf8.begin(), plainUtf8.end());

    for (const ByteVector& bytes : {little, big, signedUtf8, plainUtf8}) {
        for (const Lines& loaded : {linesFromBytes(bytes), loadFile(bytes)}) {
            EXPECT_TRUE(owned(loaded.lines) == owned(expected)) << "signature " << toHex(std::span(bytes).first(3));
        }
    }
    // Legacy text, decoded as UTF-8 until the invalid byte at the very end, then again.
    ByteVector legacy = plainUtf8;
    for (unsigned char& b : legacy) b = b >= 0x80 ? 0xE9 : b;
    legacy.push_back(0xFF);
    std::u16string legacyText;
    for (const unsigned char b : legacy) legacyText += b == 0xFF ? u'\u00FF' : b == 0xE9 ? u'\u00E9' : static_cast<char16_t>(b);
    for (const Lines& loaded : {linesFromBytes(legacy), loadFile(legacy)}) {
        EXPECT_TRUE(owned(loaded.lines) == owned(splitFileText(legacyText)));
    }
}

// A sequence cut by the end of a read piece, in a file that is UTF-8 throughout and in one whose
// last byte makes it Windows-1252 after pieces already decoded.
TEST_F(LoadInBlocks, SequencesAcrossReadPieces) {
    const auto path = folder() / "in.txt";
    for (const std::size_t before : {PieceDecoder::kPiece - 3, PieceDecoder::kPiece - 1}) {
        for (const bool legacy : {false, true}) {
            ByteVector bytes(before, 'a');
            for (const unsigned char b : fromHex("F0 9F 98 80 0A C3 A9 0D 0A E2 80 A8 62")) bytes.push_back(b);
            bytes.resize(bytes.size() + PieceDecoder::kPiece, 'c');
            if (legacy) bytes.push_back(0x80);
            writeFile(path, bytes);
            const Lines loaded = loadLines(path);
            const Lines expected = linesFromBytes(bytes);
            EXPECT_TRUE(owned(loaded.lines) == owned(expected.lines)) << before << (legacy ? " legacy" : "");
            EXPECT_EQ(loaded.lines.size(), legacy ? 3u : 4u);
        }
    }
}

// Windows-1252 bytes 80..9F against Python's cp1252 table (which leaves the five unassigned
// bytes undefined; those map to the C1 control of the same value); A0..FF map to themselves.
TEST(Windows1252, EveryHighByteMapsToOneCodeUnit) {
    const std::u16string high = u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021"
                                u"\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F"
                                u"\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014"
                                u"\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178";
    ByteVector bytes;
    std::u16string expected;
    for (unsigned b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<unsigned char>(b));
        expected += b >= 0x80 && b < 0xA0 ? high[b - 0x80] : static_cast<char16_t>(b);
    }
    EXPECT_EQ(decodeWindows1252(bytes), expected);
    EXPECT_EQ(decodeFileText(bytes), expected) << "all 256 bytes are not UTF-8";
}

struct StrictCase {
    const char* name;
    const char* bytes;
    bool wellFormed;
};

std::ostream& operator<<(std::ostream& os, const StrictCase& row) { return os << row.name; }

class Utf8Strictness : public ::testing::TestWithParam<StrictCase> {};

// The strict check and the replacing decoder agree on every input the check accepts.
TEST_P(Utf8Strictness, AcceptsExactlyWellFormedInput) {
    const ByteVector bytes = fromHex(GetParam().bytes);
    const auto strict = decodeUtf8Strict(bytes);
    EXPECT_EQ(strict.has_value(), GetParam().wellFormed);
    if (strict) {
        EXPECT_EQ(*strict, decodeUtf8(bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8Strictness, ::testing::Values(
    StrictCase{"Empty", "", true},
    StrictCase{"Ascii", "61 62 63 64 65 66 67 68 69", true},
    StrictCase{"AllLengths", "24 C2 A2 E0 A4 B9 F0 90 8D 88", true},
    StrictCase{"Boundaries", "7F C2 80 DF BF E0 A0 80 EF BF BF F0 90 80 80 F4 8F BF BF", true},
    StrictCase{"Surrogate", "ED A0 80", false},
    StrictCase{"LastBeforeSurrogates", "ED 9F BF", true},
    StrictCase{"Overlong", "C1 BF", false},
    StrictCase{"OverlongThree", "E0 9F BF", false},
    StrictCase{"OverlongFour", "F0 8F BF BF", false},
    StrictCase{"AboveMaximum", "F4 90 80 80", false},
    StrictCase{"Truncated", "61 E2 82", false},
    StrictCase{"MalformedAfterAsciiWord", "61 62 63 64 65 66 67 68 FF", false}),
    RowName{});

}  // namespace
}  // namespace twinlex::documents::testing
