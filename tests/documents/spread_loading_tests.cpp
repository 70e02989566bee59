// Loading on several threads gives the lines of one thread: the same units, each line as narrow as
// before, whatever the number of threads and wherever the chunks' edges fall. Tiny chunks put an
// edge at every byte of these inputs, inside a UTF-8 sequence, a CR LF pair, a UTF-16 unit or a
// surrogate pair.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/Decoding.h"
#include "documents/LineSplitting.h"
#include "documents/TextDocuments.h"
#include "tests/documents/TestSupport.h"

namespace twinlex::documents::testing {
namespace {

// One input: name goes into the failure trace, and bytes are the raw content of the file,
// signature included. A row states no expected lines, since the tests take those from a load of
// the same bytes without tiny chunks.
struct SpreadRow {
    const char* name;
    ByteVector bytes;
};

// Takes a view, so a plain literal ends at its first NUL. Input with NUL bytes inside has to come
// as a std::string, hence the s suffix on such a row.
ByteVector bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The left operand is taken by value, so appending leaves the caller's vector as it was.
ByteVector operator+(ByteVector a, const ByteVector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Zero times gives an empty vector. Each round copies what is there so far, which is fine for
// inputs this short.
ByteVector repeated(const ByteVector& piece, std::size_t times) {
    ByteVector out;
    for (std::size_t i = 0; i < times; ++i) out = out + piece;
    return out;
}

// UTF-16 of text, in the order asked, with or without its signature.
ByteVector utf16(std::u16string_view text, bool big, bool signature) {
    ByteVector out;
    if (signature) out = big ? ByteVector{0xFE, 0xFF} : ByteVector{0xFF, 0xFE};
    for (const char16_t unit : text) {
        // U+20AC splits into 0x20 and 0xAC: stored as 20 AC in big-endian order and as AC 20 in
        // little-endian. A surrogate pair is already two units of the view and needs no special
        // case.
        const auto high = static_cast<unsigned char>(unit >> 8);
        const auto low = static_cast<unsigned char>(unit & 0xFF);
        out.push_back(big ? high : low);
        out.push_back(big ? low : high);
    }
    return out;
}

// The s suffix keeps the NUL between k and l, where a plain literal would end the text. The final
// CR matters when the text is doubled: it is then followed by an a, so it stands alone rather than
// starting a CR LF.
const std::u16string kWideText = u"ab\r\ncd\U0001F600e\u2028f\u2029g\rh\r\r\ni\u20AC\n\nj\u2028\r\nk\0l\r"s;

std::vector<SpreadRow> spreadRows() {
    // The literal is split because a hex escape takes in all hex digits after it: "\xA9b" would be
    // read as one escape. The piece is 20 bytes long, so chunk sizes such as 3 and 7, which share
    // no factor with 20, shift their edges through the repeated copies.
    const ByteVector multibyte = bytesOf("a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d\n\xC3\xBF\xC3\xBF\r\n");
    return {
        {"empty", {}},
        {"one break", bytesOf("\n")},
        {"breaks only", bytesOf("\r\r\n\n\xE2\x80\xA8\xE2\x80\xA8\r\n\n\r")},
        {"UTF-8 sequences across every edge", repeated(multibyte, 9)},
        {"UTF-8 all narrow", repeated(bytesOf("caf\xC3\xA9 \xC3\xBF\n"), 13)},
        {"UTF-8 with a signature", bytesOf("\xEF\xBB\xBF") + repeated(multibyte, 5)},
        {"UTF-8 with a signature, ill-formed sequences replaced",
         bytesOf("\xEF\xBB\xBF" "a\xE2\x82" "b\xF0\x9F\x98" "\n\x80\x80\x80\x80\xBF" "c\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80"
                 "d\xE2\x82")},
        {"not UTF-8 at the end: all of it Windows-1252", repeated(multibyte, 12) + bytesOf("x\xFFy\n")},
        {"a cut-off sequence at the very end: Windows-1252", repeated(multibyte, 12) + bytesOf("\xE2\x82")},
        {"Windows-1252 in a narrow text", repeated(bytesOf("plain line\n"), 10) + bytesOf("\x80\x81\x9F\xA0\xFF\r\n")},
        {"CR LF pairs and lone CR", repeated(bytesOf("a\r\nb\rc\r\r\n\r\nd\n\r"), 7)},
        {"U+2028 breaks, U+2029 does not", repeated(bytesOf("x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x80\xA8\r\nw\n"), 6)},
        {"NUL bytes", repeated(bytesOf("a\0b\n\0\0\r\n"s), 8)},
        {"a wide line late among narrow ones",
         repeated(bytesOf("narrow line\n"), 20) + bytesOf("wide \xE2\x82\xAC line\n") + repeated(bytesOf("after\n"), 5)},
        {"no final break", repeated(bytesOf("line\r\n"), 9) + bytesOf("last")},
        {"ends with U+2028", repeated(bytesOf("line\n"), 9) + bytesOf("last\xE2\x80\xA8")},
        {"UTF-16LE", utf16(kWideText + kWideText, false, true)},
        {"UTF-16BE", utf16(kWideText + kWideText, true, true)},
        {"UTF-16LE narrow throughout", utf16(u"abc\r\ndef\nghi\u00FF\r" + std::u16string(40, u'x'), false, true)},
        {"UTF-16BE with a last odd byte", utf16(kWideText, true, true) + ByteVector{0x41}},
        {"UTF-16LE without a signature: UTF-8 with NULs", utf16(kWideText.substr(0, 12), false, false)},
        {"UTF-16BE without a signature: not UTF-8", utf16(kWideText, true, false)},
    };
}

// Copies of what a load gave, independent of the Lines they came from, so they can still be
// compared after those lines are changed. narrow[i] belongs to units[i].
struct Loaded {
    LineList units;
    std::vector<bool> narrow;
    bool textNarrow = false;
};

Loaded described(const Lines& lines) {
    Loaded out;
    out.units = owned(lines.lines);
    for (const Item line : lines.lines) out.narrow.push_back(line.isNarrow());
    // A null text counts as not narrow.
    out.textNarrow = lines.text && lines.text->isNarrow;
    return out;
}

// Width is compared besides the units, so a line with the right characters but stored wide where
// the reference is narrow still fails. These are EXPECTs: all three differences are reported and
// the caller's loops go on.
void expectSame(const Loaded& got, const Loaded& expected) {
    EXPECT_EQ(got.units, expected.units);
    EXPECT_EQ(got.narrow, expected.narrow);
    EXPECT_EQ(got.textNarrow, expected.textNarrow);
}

Spread tiny(std::size_t threads, std::size_t chunk) { return {.threads = threads, .chunk = chunk, .minBytes = 0}; }

TEST(SpreadLoading, BytesGiveTheLinesOfOneThread) {
    for (const SpreadRow& row : spreadRows()) {
        SCOPED_TRACE(row.name);
        const Loaded expected = described(linesFromBytes(row.bytes));
        for (const std::size_t threads : {1, 2, 3, 8}) {
            // The longest row is under 300 bytes, so a chunk of 1000 holds any row whole, while a
            // chunk of 1 cuts between all bytes.
            for (const std::size_t chunk : {1, 2, 3, 4, 5, 7, 16, 1000}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << chunk);
                expectSame(described(linesFromBytes(row.bytes, tiny(threads, chunk))), expected);
            }
        }
    }
}

// Through the file seam: read in pieces, gathered into batches of chunks.
TEST(SpreadLoading, FilesGiveTheLinesOfOneThread) {
    const std::filesystem::path folder = twinlex::test::makeTempFolder("twinlex-spread-");
    const std::filesystem::path path = folder / "input.txt";
    for (const SpreadRow& row : spreadRows()) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.bytes);
        Lines one = loadLines(path, {.spread = {.threads = 1}});
        const Loaded expected = described(one);
        // This changes the lines in place, so expected has to be taken before it. The loop below
        // keeps the same order for the spread load.
        endLastLineAtFinalBreak(one);
        const LineList expectedPosix = owned(one.lines);
        for (const std::size_t threads : {2, 3, 8}) {
            for (const std::size_t chunk : {1, 2, 3, 5, 64}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, chunks of " << chunk);
                Lines lines = loadLines(path, {.spread = tiny(threads, chunk)});
                expectSame(described(lines), expected);
                endLastLineAtFinalBreak(lines);
                EXPECT_EQ(owned(lines.lines), expectedPosix);
            }
        }
    }
    twinlex::test::removeTempFolder(folder);
}

// A decoder fed a piece at a time keeps back what a batch cuts off and gives it with the next.
TEST(SpreadLoading, PiecesOfAnySizeGiveTheTextOfOneThread) {
    for (const SpreadRow& row : spreadRows()) {
        SCOPED_TRACE(row.name);
        const std::u16string whole = decodeFileText(row.bytes);
        for (const std::size_t piece : {1, 2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << "pieces of " << piece);
            PieceDecoder decoder(row.bytes.size(), true, tiny(3, 2));
            // Feeds the whole input from its first byte and stops as soon as take() refuses a
            // piece. For an empty row the loop doesn't run and finish() alone decides.
            const auto feed = [&] {
                for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
                    // The last piece may be shorter: 10 bytes in pieces of 7 go in as 7 and then
                    // 3.
                    const std::size_t n = std::min(piece, row.bytes.size() - at);
                    std::copy_n(row.bytes.begin() + static_cast<std::ptrdiff_t>(at), n, decoder.room().begin());
                    if (!decoder.take(n)) return false;
                }
                // Whether a sequence is cut off at the very end shows only once no more bytes
                // follow, so finish() can fail although each take() succeeded.
                return decoder.finish();
            };
            if (!feed()) {
                // One refusal is allowed. After restart() the same bytes are given again from the
                // start, and this second pass has to succeed.
                decoder.restart();
                ASSERT_TRUE(feed());
            }
            EXPECT_EQ(decoder.breaks(), breakBound(row.bytes));
            EXPECT_EQ(unitsOf(decoder.takeText()), whole);
        }
    }
}

// A line that runs through several chunks, and chunks with no line start in them; lines long
// enough to take a record of their own (made on the tasks' threads).
TEST(SpreadLoading, LongLinesAcrossManyChunks) {
    // 901 bytes, thus 151 chunks of 6, and the run of 500 alone crosses more than 80 of them. The
    // lines are 500 units, an empty one, 300 and 97.
    const ByteVector bytes = bytesOf(std::string(500, 'a') + "\n\n" + std::string(300, 'b') + "\r\n" + std::string(97, 'c'));
    const Loaded expected = described(linesFromBytes(bytes));
    // Checks the reference itself, since two loads that are wrong in the same way would compare
    // equal.
    ASSERT_EQ(expected.units.size(), 4u);
    for (const std::size_t threads : {2, 3, 8}) {
        expectSame(described(linesFromBytes(bytes, tiny(threads, 6))), expected);
    }
    // The euro sign makes the last line wide after three ASCII ones, and that line has no break at
    // its end. In chunks of 1000 the line of 70000 runs through about 70 of them.
    const ByteVector longLines = bytesOf(std::string(40000, 'x') + "\n" + std::string(70000, 'y') + "\r\nz\n") +
                                 bytesOf("\xE2\x82\xAC") + bytesOf(std::string(33000, 'w'));
    const Loaded expectedLong = described(linesFromBytes(longLines));
    ASSERT_EQ(expectedLong.units.size(), 4u);
    for (const std::size_t threads : {2, 8}) {
        expectSame(described(linesFromBytes(longLines, tiny(threads, 1000))), expectedLong);
    }
}

}  // namespace
}  // namespace twinlex::documents::testing
