#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/Extraction.h"
#include "ReferenceRun.h"

// The walk finds word bounds in a mask built several code units at a time. Every code unit, at
// every place within such a group and next to word units and separators, must walk as the
// literal rules say.

namespace twinlex {
namespace {

using test::listOf;
using test::Strings;
using test::valuesOf;

TEST(WordWalkMask, EveryUnitAtEveryPlaceWalksAsTheRulesSay) {
    Strings lines;
    for (std::size_t first = 0; first <= 0xFFFF; first += 28) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            // `shift` word units first, then 28 consecutive code units, each followed by a word
            // unit or a space: at most 63 units, one mask.
            std::u16string line(shift, u'w');
            for (std::size_t u = first; u < first + 28 && u <= 0xFFFF; ++u) {
                line += static_cast<char16_t>(u);
                line += (u % 2 == 0) ? u'x' : u' ';
            }
            lines.push_back(line);
            // The same past 64 units, which the walk scans unit by unit.
            if (shift == 0) lines.push_back(line + std::u16string(64, u' ') + line);
        }
    }
    const CancellationPoint never = [](std::size_t, std::size_t) { return false; };
    ItemList walked;
    walkWords(listOf(lines), walked, never);
    EXPECT_EQ(valuesOf(walked), test::referenceWalk(lines));
}

}  // namespace
}  // namespace twinlex
