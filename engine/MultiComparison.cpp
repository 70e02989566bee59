/*
 * Compares any number of item lists at once and sorts their items into duplicates, per-list
 * remainders and joined versions. execute() extracts the lists, has equal items numbered with one
 * class, turns the class at a position into a fate, and copies items into the results that take
 * that fate. From number() on, classes_ and fates_ are indexed by position in lists_, so the lists
 * must not change after it. FateFinder carries state from list to list and must be fed them in
 * ascending order. Cancellation reaches execute() as a true return from extract() or as a thrown
 * Cancelled.
 */
#include "engine/MultiComparison.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/CompareKeys.h"
#include "engine/Extraction.h"
#include "engine/ItemListWriter.h"
#include "engine/Numbering.h"

namespace twinlex {

namespace {

// The loops over classes below multiply this by 8, so they call keepAlive after 4096, 8192, ...
// items, and not at all for a shorter list.
constexpr std::size_t kKeepAliveEvery = 512;

// Thrown by the keepAlive lambdas and by build() to unwind out of nested calls such as
// numberLists; execute() catches it, so it does not leave this class.
struct Cancelled {};

// Lists are indexed from 0 but shown from 1: index 0 gives "1".
std::string fileNumber(std::size_t k) { return std::to_string(k + 1); }

}  // namespace

// Counts for each class how many lists hold it, not how often it occurs. The class numbers must
// all lie below classCount, as they index the arrays unchecked. The size of listed_ rounds up to
// whole 64-bit words: 65 classes take two.
FateFinder::FateFinder(std::span<const std::span<const std::uint32_t>> classes,
                       std::uint32_t classCount, bool strip, KeepAliveRef keepAlive)
    : lists_(static_cast<std::uint32_t>(classes.size())),
      strip_(strip),
      listsWith_(classCount),
      marks_(classCount),
      listed_((std::size_t{classCount} + 63) / 64) {
    std::fill_n(listsWith_.data(), classCount, 0u);
    std::fill_n(marks_.data(), classCount, 0u);
    std::fill_n(listed_.data(), listed_.size(), std::uint64_t{0});
    for (std::size_t k = 0; k < classes.size(); ++k) {
        // Marks start at 1, so the initial 0 matches no list.
        const auto mark = static_cast<std::uint32_t>(k + 1);
        const std::span<const std::uint32_t> list = classes[k];
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint32_t cls = list[i];
            // A repeat within the same list finds its own mark and is not counted again: for {a,
            // b, b} and {a}, a ends at 2 and b at 1.
            if (marks_[cls] != mark) {
                marks_[cls] = mark;
                ++listsWith_[cls];
            }
            if ((i + 1) % (kKeepAliveEvery * 8) == 0) keepAlive();
        }
    }
}

// Call once per list, with k ascending from 0: listed_ remembers which classes earlier lists have
// already put forward. Without stripping, the lists {a, b, b}, {a, c}, {a, c, d} give Common,
// UnsharedFirst, Unshared; then Common, SharedFirst; then Common, None, UnsharedFirst.
void FateFinder::find(std::size_t k, std::span<const std::uint32_t> classes, std::span<Fate> fates,
                      KeepAliveRef keepAlive) {
    const std::size_t n = classes.size();
    // The first kept item of a class not in every list, over the lists in order, goes to the
    // joined versions; a later one only to its list's excluded items, if to any.
    auto fateOf = [&](std::uint32_t cls) {
        const std::uint32_t holding = listsWith_[cls];
        // Returns before touching listed_, so a class held by every list is Common at each of its
        // kept positions.
        if (holding == lists_) return Fate::Common;
        // One bit per class: class 70 is bit 6 of word 1.
        std::uint64_t& word = listed_[cls >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (cls & 63);
        const bool listed = (word & bit) != 0;
        word |= bit;
        // With a single holder, a later item still belongs to that list's excluded items; with
        // several holders but not all, it belongs nowhere.
        if (holding == 1) return listed ? Fate::Unshared : Fate::UnsharedFirst;
        return listed ? Fate::None : Fate::SharedFirst;
    };
    if (!strip_) {
        for (std::size_t i = 0; i < n; ++i) {
            fates[i] = fateOf(classes[i]);
            if ((i + 1) % (kKeepAliveEvery * 8) == 0) keepAlive();
        }
        return;
    }
    // The strip keeps the last item of each class in the list, seen from the back; the list
    // holds a class once then, so which of its kept items is first follows from the lists alone.
    const auto seen = static_cast<std::uint32_t>(lists_ + k + 1);
    // Counts down with an unsigned index: the test comes before the decrement, so the body sees n
    // - 1 down to 0 and an empty list is skipped. For x, y, x the last x and the y get fates, and
    // the first x gets None.
    for (std::size_t i = n; i-- > 0;) {
        const std::uint32_t cls = classes[i];
        if (marks_[cls] == seen) {
            fates[i] = Fate::None;
        } else {
            marks_[cls] = seen;
            fates[i] = fateOf(cls);
        }
        if ((n - i) % (kKeepAliveEvery * 8) == 0) keepAlive();
    }
}

// The same fates for plain spans of items, without a host or results. fates[k] needs room for as
// many entries as lists[k] has items.
void findFates(std::span<const std::span<const Item>> lists, const RunOptions& options,
               std::span<const std::span<Fate>> fates, KeepAliveRef keepAlive) {
    std::vector<memory::Array<std::uint32_t>> classes(lists.size());
    std::vector<ListToNumber> inputs(lists.size());
    std::vector<std::span<const std::uint32_t>> spans(lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k) {
        // Sized before its address is taken, because both inputs and spans point into this array.
        classes[k].resize(lists[k].size());
        inputs[k] = {lists[k].data(), lists[k].size(), classes[k].data()};
        spans[k] = {classes[k].data(), classes[k].size()};
    }
    const std::uint32_t classCount = numberLists(inputs, equalityFor(options), NumberingPlan{}, false, keepAlive);
    FateFinder finder(spans, classCount, options.stripInternalDuplicates, keepAlive);
    for (std::size_t k = 0; k < lists.size(); ++k) finder.find(k, spans[k], fates[k], keepAlive);
}

MultiComparison::MultiComparison(std::span<const ItemList> sources, const RunOptions& options,
                                 bool counts, RunHost& host)
    : sources_(sources),
      options_(options),
      equality_(equalityFor(options)),
      counts_(counts),
      host_(host),
      lists_(sources.size()),
      classes_(sources.size()) {}

// Fills lists_[k] from its source and returns true when the user cancelled. Lists after the first
// all report progress under the second file's steps.
bool MultiComparison::extract(std::size_t k) {
    const ItemList& source = sources_[k];
    ItemList& list = lists_[k];
    if (options_.mode == ItemMode::CommaItems) {
        host_.appendLog(extractionLog(options_.mode, k + 1));
        return extractCommaItems(source, list, host_, k == 0 ? RunStep::CommaItems1 : RunStep::CommaItems2);
    }
    if (options_.mode == ItemMode::Words) {
        host_.appendLog(extractionLog(options_.mode, k + 1));
        const RunStep walk = k == 0 ? RunStep::Walk1 : RunStep::Walk2;
        const RunStep blanks = k == 0 ? RunStep::RemoveBlanks1 : RunStep::RemoveBlanks2;
        // The short circuit keeps the blanks from being removed after a cancelled walk.
        return walkWords(source, list, host_, walk).cancelled || removeBlankWords(list, host_, blanks);
    }
    if (options_.trim) host_.appendLog("Trim leadin/end spaces in File " + fileNumber(k) + "...");
    extractLineItems(source, list, options_.trim);
    return false;
}

void MultiComparison::number(MultiResults& results) {
    auto keepAlive = [this] {
        if (host_.keepAlive()) throw Cancelled{};
    };
    std::vector<ListToNumber> inputs(lists_.size());
    for (std::size_t k = 0; k < lists_.size(); ++k) {
        // numberLists writes one class per item through this pointer, so the room must exist
        // first.
        classes_[k].resize(lists_[k].count());
        inputs[k] = {lists_[k].items().data(), lists_[k].count(), classes_[k].data()};
    }
    // Counted per class below: the classes numbered densely.
    tallies_.assign(lists_.size(), RecordKeyTally{});
    classCount_ = numberLists(inputs, equality_, NumberingPlan{}, true, keepAlive, tallies_);
    std::vector<std::span<const std::uint32_t>> classes(lists_.size());
    for (std::size_t k = 0; k < lists_.size(); ++k) classes[k] = {classes_[k].data(), classes_[k].size()};
    // The spans are local, which is enough: the finder reads them only while it is constructed.
    // The numbering must be complete by then.
    fateFinder_.emplace(classes, classCount_, options_.stripInternalDuplicates, keepAlive);
    if (counts_) count(results);
}

// Per class, its occurrences in each list holding it: a row of listsWith_ entries per class, each
// filled in list order by a second pass.
void MultiComparison::count(MultiResults& results) {
    auto keepAlive = [this] {
        if (host_.keepAlive()) throw Cancelled{};
    };
    memory::Array<std::uint32_t>& starts = results.countStarts;
    // One entry more than there are classes, so the entries of class c are always [starts[c],
    // starts[c + 1]), the last class included. Classes {0, 1, 1} and {0} give starts 0, 2, 3 and
    // entries {0, 1}, {1, 1}, {0, 2}, each a list and its count.
    starts.resize(std::size_t{classCount_} + 1);
    // Per class, the list its last entry is for, plus one, and where its next entry goes.
    struct Row {
        std::uint32_t mark;
        std::uint32_t next;
    };
    memory::Array<Row> rows(classCount_);
    std::uint32_t entries = 0;
    for (std::uint32_t cls = 0; cls < classCount_; ++cls) {
        starts[cls] = entries;
        rows[cls] = {0, entries};
        entries += fateFinder_->listsWith()[cls];
    }
    starts[classCount_] = entries;
    memory::Array<ListCount>& counts = results.countEntries;
    counts.resize(entries);
    for (std::size_t k = 0; k < lists_.size(); ++k) {
        const auto list = static_cast<std::uint32_t>(k);
        const memory::Array<std::uint32_t>& classes = classes_[k];
        for (std::size_t i = 0; i < classes.size(); ++i) {
            Row& row = rows[classes[i]];
            // The first occurrence in this list opens the row's next entry, later ones raise it.
            // The finder counted holders by the same rule, so a row fills exactly up to where the
            // next begins. Occurrences that stripping will drop are counted too.
            if (row.mark != list + 1) {
                row.mark = list + 1;
                counts[row.next++] = {list, 1};
            } else {
                ++counts[row.next - 1].count;
            }
            if ((i + 1) % (kKeepAliveEvery * 8) == 0) keepAlive();
        }
    }
}

// Each position's fate, list by list; with stripping, as each list is stripped.
void MultiComparison::findFates() {
    auto keepAlive = [this] {
        if (host_.keepAlive()) throw Cancelled{};
    };
    fates_.resize(lists_.size());
    for (std::size_t k = 0; k < lists_.size(); ++k) {
        if (options_.stripInternalDuplicates) {
            host_.appendLog("Strip Internal Duplicates in File " + fileNumber(k) +
                            " (duplicates inside the file itself)...");
        }
        fates_[k].resize(classes_[k].size());
        fateFinder_->find(k, {classes_[k].data(), classes_[k].size()}, {fates_[k].data(), fates_[k].size()},
                          keepAlive);
    }
}

void MultiComparison::build(MultiResults& results) {
    const std::size_t lists = lists_.size();
    results.excluded.assign(lists, {});
    // The results in the order they are listed, each on the page of its two-list kind.
    struct Target {
        ResultKind kind;
        std::size_t own;
        Page page;
    };
    std::vector<Target> targets;
    for (const ResultInfo& info : kResults) {
        if (info.kind != ResultKind::Excluded) {
            targets.push_back({info.kind, 0, info.page});
        } else if (info.input == 0) {
            // The Excluded entry for input 0 stands for all lists and is expanded to one target
            // per list; entries for other inputs add nothing.
            for (std::size_t k = 0; k < lists; ++k) targets.push_back({info.kind, k, info.page});
        }
    }
    // One pass over list k, writing into each taker's result the items whose fate it takes.
    auto pass = [&](std::size_t k, RunStep step, std::span<const Taker> takers,
                    const std::vector<MultiResult*>& outs) {
        const ItemList& list = lists_[k];
        const std::size_t n = list.count();
        std::vector<ItemListWriter> writers;
        writers.reserve(takers.size());
        // n bounds what one pass can add to a result, as a taker gets an item at most once.
        for (const Taker& taker : takers) writers.emplace_back(outs[taker.result]->items, list, n);
        const Item* items = list.items().data();
        const Fate* fates = fates_[k].data();
        const std::uint32_t* classes = classes_[k].data();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned fate = fateBit(fates[i]);
            for (std::size_t t = 0; t < takers.size(); ++t) {
                if ((takers[t].fates & fate) == 0) continue;
                writers[t](items[i]);
                // Pushed together with the item, so classes[j] stays the class of the result's
                // item j.
                if (counts_) outs[takers[t].result]->classes.push_back(classes[i]);
            }
            if (host_.cancellationPoint(step, i + 1, n)) throw Cancelled{};
        }
    };

    for (const Page page : {Page::Duplicates, Page::Excluded, Page::Joined}) {
        std::vector<MultiResult*> outs;
        std::vector<std::vector<Stretch>> stretches;
        for (const Target& target : targets) {
            if (target.page != page || !isBuilt(options_, target.kind)) continue;
            // outs and stretches grow in step, because Taker::result indexes both.
            outs.push_back(&results.of(target.kind, target.own));
            stretches.push_back(stretchesOf(target.kind, lists, target.own));
        }
        // A page with nothing to build is neither logged nor selected.
        if (outs.empty()) continue;
        if (page == Page::Joined) host_.appendLog("Build joined version with duplicates included once...");
        forEachRound(std::span<const std::vector<Stretch>>(stretches), [&](std::size_t k, std::span<const Taker> takers) {
            RunStep step = RunStep::Duplicates;
            if (page == Page::Excluded) {
                host_.appendLog("Preparing file " + fileNumber(k) + " with duplicates excluded...");
                step = k == 0 ? RunStep::Excluded1 : RunStep::Excluded2;
            } else if (page == Page::Joined) {
                step = k == 0 ? RunStep::JoinedFrom1 : RunStep::JoinedFrom2;
            }
            pass(k, step, takers, outs);
        });
        host_.selectPage(page);
        if (page == Page::Joined) host_.appendLog("Build joined version with duplicates excluded...");
    }
}

RunOutcome MultiComparison::execute(MultiResults& results) {
    // Clears what an earlier run left; a cancelled run may leave its own results partly filled.
    results = MultiResults{};
    results.lists = lists_.size();
    try {
        const bool lines = options_.mode == ItemMode::Lines;
        results.headers.resize(lists_.size());
        for (std::size_t k = 0; k < lists_.size(); ++k) {
            if (extract(k)) return RunOutcome::Cancelled;
            // Done before numbering, which records positions in the list as it then stands.
            if (lines && options_.header) takeHeader(lists_[k], results.headers[k]);
        }
        if (lines) {
            if (const std::string key = recordKeyLog(options_.recordKey, lists_.size()); !key.empty()) {
                host_.appendLog(key);
            }
        }
        if (const std::string keys = keyOptionsLog(options_); !keys.empty()) host_.appendLog(keys);
        host_.appendLog("Checking for duplicates...");
        number(results);
        if (lines && equality_.recordKeyed()) {
            for (std::size_t k = 0; k < lists_.size(); ++k) {
                for (const std::string& line : recordTallyLog(options_.recordKey, tallies_[k], k, sourceName(options_, k))) {
                    host_.appendLog(line);
                }
            }
        }
        findFates();
        build(results);
    } catch (const Cancelled&) {
        return RunOutcome::Cancelled;
    }
    host_.appendLog(kDoneLog);
    return RunOutcome::Completed;
}

}  // namespace twinlex
