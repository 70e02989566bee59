#include "engine/Numbering.h"

#include <optional>
#include <stdexcept>

#include "engine/CompareKeys.h"
#include "engine/ItemEquality.h"

namespace twinlex {

namespace {

constexpr std::size_t kKeepAliveEvery = 512;

template <bool Fold>
std::uint32_t numberAll(std::span<const ListToNumber> lists, const ItemEquality& equality,
                        const NumberingPlan& plan, bool dense, KeepAliveRef keepAlive,
                        std::span<RecordKeyTally> tallies) {
    std::size_t total = 0;
    for (const ListToNumber& list : lists) total += list.n;
    // With key options that rewrite, the key texts are numbered in the items' place.
    std::vector<std::optional<KeyTexts>> keyTexts(lists.size());
    std::vector<typename Numbering<Fold>::Input> inputs(lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k) {
        const Item* items = lists[k].items;
        if (equality.keyTexts()) {
            const ItemEquality ofFile = equality.forFile(k);
            RecordKeyTally* tally = tallies.empty() ? nullptr : &tallies[k];
            items = keyTexts[k]
                        .emplace(items, lists[k].n, keepAlive,
                                 [&](Item item, std::u16string& key) { return ofFile.appendKey(item, key, tally); })
                        .data();
        }
        inputs[k] = {items, lists[k].n, lists[k].classes};
    }
    // A sample of every so many items shows whether most items are distinct (lines, mostly).
    // Then the keys are counted first, in a pass of their hashes, so the table is sized once:
    // growing it costs more than the pass. Else (words, mostly) the table is sized for the
    // classes the sample saw, which repeat throughout, and the pass is spared.
    const std::size_t stride = std::max<std::size_t>(1, total / plan.samples);
    DistinctCounter sampled;
    std::size_t samples = 0;
    std::size_t list = 0;
    std::size_t before = 0;  // the items of the lists before `list`
    for (std::size_t i = 0; i < total; i += stride, ++samples) {
        while (i - before >= inputs[list].n) before += inputs[list++].n;
        sampled.add(keys::hash<Fold>(inputs[list].items[i - before]));
        if ((samples + 1) % kKeepAliveEvery == 0) keepAlive();
    }
    const std::size_t expected = sampled.estimate();
    Numbering<Fold> numbering(total, ~std::uint64_t{0}, expected);
    unsigned passes = 1;
    if (stride > 1 && expected * 2 >= samples) {
        // The table is made only once the pass has told the number: one made before, for as
        // many classes as the sample suggests (all items, when most are distinct), would keep
        // twice the pages resident. A big one is filled in passes, whose tags the count writes.
        DistinctCounter distinct;
        for (const auto& input : inputs) countKeys<Fold>(input.items, input.n, distinct, keepAlive, input.out);
        const std::size_t distinctKeys = distinct.estimate();
        passes = Numbering<Fold>::passesFor(distinctKeys, plan.onePassBytes);
        numbering.prepare(distinctKeys / passes, keepAlive);
    }
    numbering.numberInPasses(std::span<const typename Numbering<Fold>::Input>(inputs), passes, keepAlive);
    if (!dense) return static_cast<std::uint32_t>(total);
    numbering.renumber(keepAlive);
    return numbering.count();
}

}  // namespace

std::uint32_t numberLists(std::span<const ListToNumber> lists, const ItemEquality& equality,
                          const NumberingPlan& plan, bool dense, KeepAliveRef keepAlive,
                          std::span<RecordKeyTally> tallies) {
    std::size_t total = 0;
    for (const ListToNumber& list : lists) total += list.n;
    if (total > Numbering<false>::kMaxItems) throw std::length_error("Too many items to compare");
    return equality.ignoreCase() ? numberAll<true>(lists, equality, plan, dense, keepAlive, tallies)
                                 : numberAll<false>(lists, equality, plan, dense, keepAlive, tallies);
}

}  // namespace twinlex
