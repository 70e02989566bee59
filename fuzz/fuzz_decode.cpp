// File bytes -> text -> lines, the saved format, and pasted text, checked against invariants that
// hold for every input.

#include "documents/ClipboardText.h"
#include "documents/Decoding.h"
#include "documents/LineSplitting.h"
#include "documents/SavedFormat.h"
#include "documents/TextDocuments.h"
#include "documents/Utf8Lines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace twinlex::documents;

// Calls abort so that the failure counts as a crash under a fuzzer or in a plain replay, and
// unlike assert it stays active when NDEBUG is defined. The do/while wrapper makes it one
// statement, so it can follow an unbraced if or for.
#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "invariant failed at line %d: %s\n", __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (false)

// U+2028 separates lines in a file but not in pasted text, so each splitter is checked with its
// own predicate.
bool isFileBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\u2028'; }
bool isPasteBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Counted differently from the splitter: every break unit, less those that join the one before
// it (CR or LF after U+2028, LF after CR).
std::size_t fileBreaks(std::u16string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isFileBreak(text[i])) continue;
        // U+2028 CR LF counts as one break, because each later unit joins the one before it. LF CR
        // counts as two, since nothing joins a preceding LF.
        const bool joins = i > 0 && ((text[i - 1] == u'\u2028' && (text[i] == u'\r' || text[i] == u'\n')) ||
                                     (text[i - 1] == u'\r' && text[i] == u'\n'));
        count += !joins;
    }
    return count;
}

// Walks the lines as views into `text`, so the pointers themselves show that no unit was skipped,
// repeated or moved. The lines must therefore point into this same `text`, not into a copy.
void checkFileLines(std::u16string_view text, const std::vector<twinlex::Item>& lines) {
    // n breaks separate n + 1 lines, so text ending in a break has an empty last line. Empty text
    // has no lines at all, not one empty line.
    CHECK(lines.size() == (text.empty() ? 0 : fileBreaks(text) + 1));
    const char16_t* position = text.data();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        CHECK(!lines[i].isNarrow());
        const std::u16string_view line = lines[i].wide();
        CHECK(std::none_of(line.begin(), line.end(), isFileBreak));
        // Lines cover the text in order; only one break (one to three units) lies between two.
        const std::u16string_view gap(position, static_cast<std::size_t>(line.data() - position));
        CHECK(line.data() >= position);
        // The first line starts at the very beginning of the text. Later gaps hold one to three
        // units, three being U+2028 CR LF.
        CHECK(i == 0 ? gap.empty() : !gap.empty() && gap.size() <= 3);
        CHECK(std::all_of(gap.begin(), gap.end(), isFileBreak));
        position = line.data() + line.size();
    }
    // Without this, text dropped after the last line would go unnoticed, as the loop only looks at
    // what lies before each line.
    if (!lines.empty()) CHECK(position == text.data() + text.size());
}

// Aborts on a lone surrogate instead of encoding it, so calling it on decoder output also tests
// that the output is well-formed UTF-16.
std::string encodeUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a valid pair and steps over its low half: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. An unpaired half stays as it is and fails the check below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        CHECK(!isSurrogate(c));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A second decoder written straight from the table of well-formed UTF-8 sequences, with its
// bounds as constants the fuzzer's comparison tracing can aim at. Each maximal prefix of a
// well-formed sequence that is not completed, and each byte that starts none, gives one U+FFFD.
struct Reference {
    std::u16string text;
    // Needed beside the text because U+FFFD in the result proves nothing: the input may hold a
    // correctly encoded U+FFFD of its own.
    bool wellFormed = true;
};

bool within(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

Reference referenceUtf8(Bytes bytes) {
    Reference result;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned b0 = bytes[i];
        // Length 0 marks bytes that can't start a sequence: 80 to BF are continuations, C0 and C1
        // could only begin overlong forms, and F5 and up would pass U+10FFFF.
        const std::size_t length = b0 < 0x80               ? 1
                                   : within(b0, 0xC2, 0xDF) ? 2
                                   : within(b0, 0xE0, 0xEF) ? 3
                                   : within(b0, 0xF0, 0xF4) ? 4
                                                            : 0;
        // Only the second byte has narrower bounds. After E0 and F0 they exclude overlong forms,
        // after ED the surrogates, and after F4 anything above U+10FFFF.
        unsigned low = 0x80, high = 0xBF;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
        std::size_t k = 1;
        while (k < length && i + k < bytes.size() &&
               within(bytes[i + k], k == 1 ? low : 0x80, k == 1 ? high : 0xBF)) {
            ++k;
        }
        // k is at least 1, so a bad byte always moves the loop on. For E2 82 41, k stops at 2: one
        // U+FFFD replaces E2 82, and 41 is then read afresh as "A". For ED A0 80, k stops at 1,
        // and the two bytes left each give a U+FFFD of their own.
        if (length == 0 || k < length) {
            result.text += u'\uFFFD';
            result.wellFormed = false;
            i += k;
            continue;
        }
        char32_t c = length == 1 ? b0 : length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
        for (std::size_t j = 1; j < length; ++j) c = c << 6 | (bytes[i + j] & 0x3F);
        // The reverse of the joining in encodeUtf8: 0x1F600 less 0x10000 is 0xF600, whose top ten
        // bits give D83D and low ten bits DE00.
        if (c >= 0x10000) {
            result.text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            result.text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            result.text += static_cast<char16_t>(c);
        }
        i += length;
    }
    return result;
}

Bytes bytesOf(const std::string& s) { return {reinterpret_cast<const unsigned char*>(s.data()), s.size()}; }

void checkUtf8(Bytes bytes) {
    const std::u16string replaced = decodeUtf8(bytes);
    // No sequence yields more units than it has bytes: four bytes give two units, shorter ones
    // give one, and a U+FFFD stands for at least one byte.
    CHECK(replaced.size() <= bytes.size());
    const std::string reencoded = encodeUtf8(replaced);  // also checks for lone surrogates
    const auto strict = decodeUtf8Strict(bytes);
    const Reference reference = referenceUtf8(bytes);
    CHECK(replaced == reference.text);
    // The strict decoder must refuse exactly the inputs the reference had to repair. A leading EF
    // BB BF is well-formed, and the reference keeps it as U+FEFF, so both decoders must keep it
    // too.
    CHECK(strict.has_value() == reference.wellFormed);
    if (strict) {
        CHECK(*strict == replaced);
        // Well-formed UTF-8 has one encoding per code point, so encoding again must return the
        // input bytes. The cast matters where char is signed: 0xC3 would otherwise compare as a
        // negative number.
        CHECK(std::equal(bytes.begin(), bytes.end(), reencoded.begin(), reencoded.end(),
                         [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
    } else {
        CHECK(replaced.find(u'\uFFFD') != std::u16string::npos);
        // The repaired text is well-formed and survives another round.
        const auto again = decodeUtf8Strict(bytesOf(reencoded));
        CHECK(again && *again == replaced);
    }
}

void checkWindows1252(Bytes bytes) {
    // Static, so the table is built on the first call and not for each input.
    static const std::array<unsigned char, 65536> inverse = [] {
        std::array<unsigned char, 65536> table{};
        std::array<unsigned char, 256> all{};
        for (unsigned b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
        const std::u16string units = decodeWindows1252(all);
        // Kept apart from `table`, where 0 is both the entry for byte 0 and the value of an unset
        // slot.
        std::array<bool, 65536> seen{};
        for (unsigned b = 0; b < 256; ++b) {
            CHECK(!seen[units[b]]);  // no two bytes give the same unit: nothing is lost
            seen[units[b]] = true;
            table[units[b]] = static_cast<unsigned char>(b);
        }
        return table;
    }();
    const std::u16string text = decodeWindows1252(bytes);
    CHECK(text.size() == bytes.size());
    for (std::size_t i = 0; i < text.size(); ++i) CHECK(inverse[text[i]] == bytes[i]);
}

// Expects lines without CR, LF or U+2028, since one inside a line would load back as a split. Both
// calls pass lines that came from splitting file text.
void checkSaveLoad(const std::vector<twinlex::Item>& lines, std::size_t chunkSize) {
    const std::vector<unsigned char> saved = encodeSavedFile(lines);
    CHECK(saved.size() == savedFileSize(lines));
    // The UTF-16 little-endian byte order mark is written even when there are no lines.
    CHECK(saved.size() >= 2 && saved[0] == 0xFF && saved[1] == 0xFE);

    std::vector<unsigned char> chunk(chunkSize), chunked;
    encodeSavedFile(lines, chunk, [&](Bytes part) {
        CHECK(!part.empty() && part.size() <= chunkSize);
        chunked.insert(chunked.end(), part.begin(), part.end());
    });
    CHECK(chunked == saved);

    const std::vector<unsigned char> utf8 = encodeUtf8Lines(lines);
    CHECK(utf8.size() == utf8LinesSize(lines));
    std::vector<unsigned char> utf8Chunked;
    // A code point can take four bytes in UTF-8, while chunkSize may be as small as 2.
    std::vector<unsigned char> utf8Chunk(std::max<std::size_t>(chunkSize, 4));
    encodeUtf8Lines(lines, utf8Chunk, [&](Bytes part) {
        utf8Chunked.insert(utf8Chunked.end(), part.begin(), part.end());
    });
    CHECK(utf8Chunked == utf8);

    const Lines loaded = linesFromBytes(saved);
    const bool oneEmptyLine = lines.size() == 1 && lines[0].empty();  // saved as no text at all
    CHECK(loaded.lines.size() == (oneEmptyLine ? 0 : lines.size()));
    // This form of std::equal takes no end for the second range, so it relies on the size check
    // just before it.
    if (!oneEmptyLine) CHECK(std::equal(lines.begin(), lines.end(), loaded.lines.begin()));
}

// As a file is read: a piece at a time, of a size the bytes choose; the same text and count of
// breaks as all the bytes at once.
void checkPieces(Bytes bytes, const std::u16string& text) {
    // Gives pieces of 1 to 7 bytes, so sequences and two-byte units get cut at many places. A last
    // byte of 0x0A gives 1 + 10 % 7 = 4.
    const std::size_t size = bytes.empty() ? 1 : 1 + bytes.back() % 7;
    for (const bool compact : {false, true}) {
        PieceDecoder decoder(bytes.size(), compact);
        // One full pass over the bytes. It returns false if the decoder refuses a piece or refuses
        // at the end.
        auto feed = [&] {
            for (std::size_t at = 0; at < bytes.size(); at += size) {
                const Bytes piece = bytes.subspan(at, std::min(size, bytes.size() - at));
                std::copy(piece.begin(), piece.end(), decoder.room().begin());
                if (!decoder.take(piece.size())) return false;
            }
            return decoder.finish();
        };
        // A refused pass is allowed once: after restart the same bytes are fed again from the
        // first one, and that pass must succeed.
        if (!feed()) {
            decoder.restart();
            CHECK(feed());
        }
        CHECK(decoder.breaks() == breakBound(bytes));
        if (!compact) {
            CHECK(decoder.text() == text);
            continue;
        }
        const DecodedText decoded = decoder.takeText();
        CHECK(decoded.whole().toU16() == text);
        CHECK(decoded.isNarrow == twinlex::fitsNarrow(text.data(), text.size()));
    }
}

void checkFile(Bytes bytes) {
    const std::u16string text = decodeFileText(bytes);
    // The bound may be too high but never too low. It is taken from the raw bytes, before any
    // decoding.
    CHECK(breakBound(bytes) >= static_cast<std::size_t>(std::count_if(text.begin(), text.end(), isFileBreak)));

    const bool signed_ = (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                                (bytes[0] == 0xFE && bytes[1] == 0xFF))) ||
                         (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF);
    // Without a byte order mark, the bytes are UTF-8 only if every sequence is well-formed; a
    // single bad byte makes the whole input Windows-1252.
    if (!signed_) {
        const auto strict = decodeUtf8Strict(bytes);
        CHECK(text == (strict ? *strict : decodeWindows1252(bytes)));
    }

    const auto lines = splitFileText(text);
    checkFileLines(text, lines);
    // As a load does it, the list of lines sized from the bytes: the same lines.
    // Each line held one byte a unit when its units fit: the same lines.
    const Lines loaded = linesFromBytes(bytes);
    CHECK(loaded.lines == lines);
    CHECK(loaded.text->last() == (text.empty() ? u'\0' : text.back()));
    for (const twinlex::Item line : loaded.lines) {
        const std::u16string units = line.toU16();
        // Narrow storage is required exactly when the units fit. An empty line may be held either
        // way.
        CHECK(units.empty() || line.isNarrow() == twinlex::fitsNarrow(units.data(), units.size()));
    }
    // `lines` are all wide and `loaded.lines` may be narrow, so the two calls cover saving from
    // both forms. The chunk size is even, from 2 to 16: a first byte of 13 gives 2 + 5 * 2 = 12.
    checkSaveLoad(lines, 2 + (bytes.empty() ? 0 : bytes[0] % 8) * 2);
    checkSaveLoad(loaded.lines, 2 + (bytes.empty() ? 0 : bytes[0] % 8) * 2);
    checkPieces(bytes, text);

    // On threads, in chunks of a few bytes the input chooses: the same lines, as narrow.
    const twinlex::documents::Spread spread{.threads = 3, .chunk = std::size_t{1} + (bytes.empty() ? 0u : bytes[0] % 5u),
                                            .minBytes = 0};
    const Lines spreadOut = linesFromBytes(bytes, spread);
    CHECK(spreadOut.lines.size() == loaded.lines.size());
    for (std::size_t i = 0; i < spreadOut.lines.size(); ++i) {
        CHECK(spreadOut.lines[i] == loaded.lines[i]);
        // Checked separately because item equality ignores width, as the comparison of
        // `loaded.lines` with the wide `lines` shows.
        CHECK(spreadOut.lines[i].isNarrow() == loaded.lines[i].isNarrow());
    }
}

// The first byte picks the mode and the rest are little-endian units, with an odd last byte
// dropped. 01 41 00 0A 00 is mode 1 with "A" and LF.
void checkPaste(Bytes bytes) {
    if (bytes.empty()) return;
    const int mode = bytes[0] % 4;
    std::u16string text;
    for (std::size_t i = 1; i + 1 < bytes.size(); i += 2) {
        text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    }
    const auto lines = splitPasted(text, mode);
    if (mode == 3) {
        CHECK(lines.empty());
        return;
    }
    // Pasted text ends at its first NUL. With none, find returns npos and substr keeps everything.
    const std::u16string_view cut = std::u16string_view(text).substr(0, text.find(u'\0'));
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        breaks += isPasteBreak(cut[i]) && !(cut[i] == u'\n' && i > 0 && cut[i - 1] == u'\r');
    }
    // In mode 1 a final break ends the last line instead of opening an empty one. "A" and LF give
    // 1 + 1 - 1 = 1 line there, but two in modes 0 and 2.
    const bool dropLast = mode == 1 && !cut.empty() && isPasteBreak(cut.back());
    CHECK(lines.size() == (cut.empty() ? 0 : breaks + 1 - dropLast));
    for (const auto line : lines) {
        const std::u16string_view units = line.wide();
        CHECK(std::none_of(units.begin(), units.end(), isPasteBreak));
        CHECK(units.data() >= cut.data() && units.data() + units.size() <= cut.data() + cut.size());
    }
    // Copying the lines and pasting them again gives them back (one empty line copies nothing).
    if (!(lines.size() == 1 && lines[0].empty())) {
        const std::u16string copied = joinForClipboard(lines);
        // Mode 0 keeps an empty last line, which mode 1 would drop, so only a mode like it can
        // return every list unchanged.
        CHECK(splitPasted(copied, 0) == lines);
    }
}

}  // namespace

// Each checker reads the same bytes in its own way, so one input tests them all. Byte 0, for
// instance, is file content, sets the chunk sizes and picks the paste mode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    checkFile(bytes);
    checkUtf8(bytes);
    checkWindows1252(bytes);
    checkPaste(bytes);
    return 0;
}
