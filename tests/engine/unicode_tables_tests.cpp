// The Unicode operations over the generated tables give ICU's results: for every code point
// alone, and for random strings drawn from the characters where normalising and folding are
// hard. Long runs of marks, which both sets put in order their own way, are held to ICU's
// normaliser called directly.
#include <gtest/gtest.h>
#include <unicode/unorm2.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/KeyText.h"
#include "engine/Unicode.h"

namespace twinlex {
namespace {

struct OptionSet {
    const char* name;
    KeyOptions options;
};

void PrintTo(const OptionSet& set, std::ostream* os) { *os << set.name; }

std::string hexUnits(std::u16string_view text) {
    std::ostringstream out;
    out << std::hex;
    for (const char16_t u : text) out << ' ' << unsigned{u};
    return out.str();
}

// The key text, or the item itself when the key is the item.
std::u16string key(bool (*make)(std::u16string_view, const KeyOptions&, std::u16string&), std::u16string_view item,
                   const KeyOptions& options) {
    std::u16string out;
    return make(item, options, out) ? out : std::u16string(item);
}

// Collects the first mismatches, to show them all at once rather than one per failure.
class Mismatches {
public:
    explicit Mismatches(const char* actual = "tables") : actual_(actual) {}
    void add(const char* what, std::u16string_view in, std::u16string_view expected, std::u16string_view actual) {
        if (shown_.size() < 12) {
            shown_ += std::string("\n  ") + what + ":" + hexUnits(in) + " -> ICU" + hexUnits(expected) + ", " +
                      actual_ + hexUnits(actual);
        }
        ++count_;
    }
    bool any() const { return count_ > 0; }
    std::string report() const { return std::to_string(count_) + " differ, first:" + shown_; }

private:
    const char* actual_;
    std::size_t count_ = 0;
    std::string shown_;
};

void compareKeys(std::u16string_view item, const KeyOptions& options, Mismatches& mismatches) {
    const std::u16string icu = key(&keytext::appendKeyText<IcuUnicode>, item, options);
    const std::u16string tables = key(&keytext::appendKeyText<TableUnicode>, item, options);
    if (icu != tables) mismatches.add("key", item, icu, tables);
}

std::u16string codePointText(char32_t c) {
    std::u16string text;
    appendCodePoint(text, c);  // a lone surrogate stays one unit
    return text;
}

// The key text under each option set, made over ICU and over the tables.
class TablesAgainstIcu : public testing::TestWithParam<OptionSet> {};

TEST_P(TablesAgainstIcu, EveryCodePointAlone) {
    Mismatches mismatches;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) compareKeys(codePointText(c), GetParam().options, mismatches);
    EXPECT_FALSE(mismatches.any()) << mismatches.report();
}

// Marks of several classes, Hangul jamo and syllables, precomposed letters, composition
// exclusions and singletons, folds to several code points, compatibility forms, characters
// beyond the BMP, lone surrogates and spaces of several kinds.
const std::vector<char32_t> kPool = {
    'a', 'A', 'e', 'i', 'I', 'k', 'K', 's', 'S', 'o', 'u', ' ', '\t',
    0x0300, 0x0301, 0x0302, 0x0308, 0x030A, 0x0323, 0x0327, 0x0328, 0x031B, 0x0334, 0x0345, 0x0307,
    0x05B0, 0x0591, 0x0F71, 0x0F72, 0x0F74, 0x0F80, 0x1DCE, 0x093C, 0x094D, 0x3099, 0x302A, 0x0E38,
    0x1100, 0x1112, 0x1161, 0x1175, 0x11A7, 0x11A8, 0x11C2, 0xAC00, 0xAC01, 0xD788, 0xD7A3, 0x3131,
    0xFFA0, 0x115F,
    0x00C0, 0x00C5, 0x00E9, 0x00C7, 0x01D5, 0x1E0A, 0x1E69, 0x1F80, 0x1FB3, 0x0390, 0x03B0, 0x1E9B,
    0x0CC6, 0x0CC2, 0x0CCA, 0x0CCB, 0x0CD5, 0x0B47, 0x0B3E, 0x0B4B, 0x0DD9, 0x0DCF, 0x0DDF, 0x1025,
    0x102E, 0x1B05, 0x1B35, 0x0627, 0x0653, 0x0654, 0x0655, 0x0626, 0x309B, 0x304B, 0x304C,
    0x0958, 0x2ADC, 0xFB1D, 0x0F73, 0x0F75, 0x0F81, 0x0344, 0x0340, 0x0341, 0x0343, 0x0374, 0x037E,
    0x0387, 0x2126, 0x212A, 0x212B, 0x1F71, 0x2000, 0x2001,
    0x00DF, 0x1E9E, 0x03A3, 0x03C3, 0x03C2, 0x0399, 0x03B9, 0x1FBE, 0xFB00, 0xFB01, 0xFB03, 0xFB05,
    0xFB06, 0xFB13, 0x0587, 0x0130, 0x0131, 0x01C4, 0x01C5, 0x01C6, 0x017F, 0x0149, 0x01F0, 0x1E96,
    0x00BD, 0x00B2, 0x00B5, 0x2460, 0xFF21, 0xFF41, 0x3300, 0xFDFA, 0x2474, 0x33C2, 0x2163, 0x24B6,
    0x10400, 0x10428, 0x1E900, 0x1D15E, 0x1D165, 0x1D16D, 0x1D400, 0x11099, 0x1109A, 0x110BA,
    0x11131, 0x11127, 0x1112E, 0x1F600, 0x1F1E6,
    0xD800, 0xDBFF, 0xDC00, 0xDFFF,
    0x00A0, 0x0085, 0x1680, 0x2002, 0x200A, 0x200B, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF,
    0x180E, 0x000B, 0x001F};

std::u16string randomText(std::mt19937& random) {
    std::u16string text;
    const std::size_t length = 1 + random() % 12;
    for (std::size_t i = 0; i < length; ++i) appendCodePoint(text, kPool[random() % kPool.size()]);
    return text;
}

TEST_P(TablesAgainstIcu, RandomStrings) {
    std::mt19937 random(25);
    Mismatches mismatches;
    for (int n = 0; n < 100000; ++n) compareKeys(randomText(random), GetParam().options, mismatches);
    EXPECT_FALSE(mismatches.any()) << mismatches.report();
}

INSTANTIATE_TEST_SUITE_P(
    OptionSets, TablesAgainstIcu,
    testing::Values(
        OptionSet{"Fold", {.fold = CaseFold::Unicode}},
        OptionSet{"Nfc", {.form = NormalForm::Nfc}},
        OptionSet{"Nfkc", {.form = NormalForm::Nfkc}},
        OptionSet{"NfcFold", {.fold = CaseFold::Unicode, .form = NormalForm::Nfc}},
        OptionSet{"NfkcFold", {.fold = CaseFold::Unicode, .form = NormalForm::Nfkc}},
        OptionSet{"Spaces", {.spaceChanges = true}},
        OptionSet{"FoldSpaces", {.fold = CaseFold::Unicode, .spaceChanges = true}},
        OptionSet{"NfcSpaces", {.form = NormalForm::Nfc, .spaceChanges = true}},
        OptionSet{"NfkcSpaces", {.form = NormalForm::Nfkc, .spaceChanges = true}},
        OptionSet{"NfcFoldSpaces",
                  {.fold = CaseFold::Unicode, .form = NormalForm::Nfc, .spaceChanges = true}},
        OptionSet{"NfkcFoldSpaces",
                  {.fold = CaseFold::Unicode, .form = NormalForm::Nfkc, .spaceChanges = true}}),
    [](const testing::TestParamInfo<OptionSet>& set) { return std::string(set.param.name); });

// The operations one by one, without the key's shortcuts (quick checks, the ASCII path, the
// fold unit by unit) standing in front of them.
TEST(UnicodeTables, OperationsAreIcus) {
    std::mt19937 random(2025);
    Mismatches mismatches;
    for (int n = 0; n < 100000; ++n) {
        const std::u16string text = randomText(random);
        for (const NormalForm form : {NormalForm::Nfc, NormalForm::Nfkc}) {
            std::u16string icu;
            std::u16string tables;
            IcuUnicode::appendNormalized(text, form, icu);
            TableUnicode::appendNormalized(text, form, tables);
            if (icu != tables) mismatches.add(form == NormalForm::Nfc ? "NFC" : "NFKC", text, icu, tables);
            // "Normal" must never be said of text the form changes.
            if (TableUnicode::isNormal(text, form) && icu != text) {
                mismatches.add("said normal", text, icu, text);
            }
        }
        std::u16string icu;
        std::u16string tables;
        IcuUnicode::appendFolded(text, icu);
        TableUnicode::appendFolded(text, tables);
        if (icu != tables) mismatches.add("fold", text, icu, tables);
    }
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (IcuUnicode::isWhiteSpace(c) != TableUnicode::isWhiteSpace(c)) {
            mismatches.add("White_Space", codePointText(c), u"", u"");
        }
    }
    EXPECT_FALSE(mismatches.any()) << mismatches.report();
}

// The fold unit by unit, a table each set of operations makes once: every BMP unit whose full
// fold is one unit folds to it there (ASCII stays as it is, for the fold on the fly); every other
// one, and every surrogate, is sent to the full fold.
template <class Unicode>
void compareUnitFolds(Mismatches& mismatches) {
    const keytext::UnitFolds<Unicode>& folds = keytext::unitFolds<Unicode>();
    for (char32_t c = 0; c < 0x10000; ++c) {
        const auto unit = static_cast<char16_t>(c);
        std::u16string full;
        Unicode::appendFolded(std::u16string_view(&unit, 1), full);
        char16_t out = 0;
        const auto result = folds.fold(&unit, 1, &out);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (result == keytext::UnitFolds<Unicode>::Result::NeedsFullFold) {
            if (full.size() == 1 && !surrogate && c != 0xFFFF) {
                mismatches.add("sent to the full fold", {&unit, 1}, full, u"");
            }
            continue;
        }
        const std::u16string folded(1, result == keytext::UnitFolds<Unicode>::Result::Changed ? out : unit);
        const std::u16string expected = c < 0x80 ? std::u16string(1, unit) : full;
        if (surrogate || folded != expected) mismatches.add("unit fold", {&unit, 1}, expected, folded);
    }
}

TEST(UnicodeTables, UnitFoldsAreEachUnitsFullFold) {
    Mismatches icu("unit folds");
    Mismatches tables;
    compareUnitFolds<IcuUnicode>(icu);
    compareUnitFolds<TableUnicode>(tables);
    EXPECT_FALSE(icu.any()) << icu.report();
    EXPECT_FALSE(tables.any()) << tables.report();
}

// ICU's normaliser on the text as it is: the reference for the operations' own ordering.
std::u16string icuDirect(std::u16string_view text, NormalForm form) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n =
        form == NormalForm::Nfc ? unorm2_getNFCInstance(&status) : unorm2_getNFKCInstance(&status);
    std::u16string out(3 * text.size() + 16, u'\0');
    const int32_t length = unorm2_normalize(n, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

// Mostly marks, of many classes and of none, and characters that decompose into marks or start
// with one (under NFKC only, some), so that long runs form; now and then a starter, or a letter
// that composes with what follows or decomposes into a starter and marks.
const std::vector<char32_t> kMarkHeavy = {
    0x0300, 0x0301, 0x0302, 0x0307, 0x0308, 0x0316, 0x0323, 0x0327, 0x031B, 0x0334, 0x0345,
    0x05B0, 0x0591, 0x0F71, 0x0F72, 0x0F74, 0x0F80, 0x093C, 0x094D, 0x3099, 0x309A, 0x302A,
    0x0E38, 0x1DCE, 0x1D165, 0x1D16D, 0x0344, 0x0340, 0x0341, 0x0343, 0x0F73, 0x0F75, 0x0F81,
    0xFF9E, 0xFF9F, 0x0CD5, 0x0DCF, 0x1161, 0x11A8, 0xD800, 0xDC00};
const std::vector<char32_t> kStarters = {'a', 's', 'A', 0x00E9, 0x1E0B, 0x1E61, 0x1E69, 0x0390,
                                          0x30AB, 0x0CC6, 0x0DD9, 0x1100, 0xAC00, 0x1FB3, 0x00A8,
                                          0x1FED, 0x0958, 0xFDFA, 0x2ADC};

std::u16string randomLongText(std::mt19937& random) {
    std::u16string text;
    const std::size_t length = 1 + random() % 400;
    for (std::size_t i = 0; i < length; ++i) {
        const auto& from = random() % 16 == 0 ? kStarters : kMarkHeavy;
        appendCodePoint(text, from[random() % from.size()]);
    }
    return text;
}

TEST(UnicodeTables, LongRunsOfMarksAreIcusOwn) {
    std::mt19937 random(77);
    Mismatches icu("prepared for ICU");
    Mismatches tables;
    for (int n = 0; n < 4000; ++n) {
        const std::u16string text = randomLongText(random);
        for (const NormalForm form : {NormalForm::Nfc, NormalForm::Nfkc}) {
            const std::u16string expected = icuDirect(text, form);
            std::u16string actual;
            IcuUnicode::appendNormalized(text, form, actual);
            if (actual != expected) icu.add(form == NormalForm::Nfc ? "NFC" : "NFKC", text, expected, actual);
            actual.clear();
            TableUnicode::appendNormalized(text, form, actual);
            if (actual != expected) {
                tables.add(form == NormalForm::Nfc ? "NFC" : "NFKC", text, expected, actual);
            }
        }
    }
    EXPECT_FALSE(icu.any()) << icu.report();
    EXPECT_FALSE(tables.any()) << tables.report();
}

TEST_P(TablesAgainstIcu, LongRunsOfMarks) {
    std::mt19937 random(78);
    Mismatches mismatches;
    for (int n = 0; n < 2000; ++n) compareKeys(randomLongText(random), GetParam().options, mismatches);
    EXPECT_FALSE(mismatches.any()) << mismatches.report();
}

}  // namespace
}  // namespace twinlex
