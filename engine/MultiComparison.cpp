#include "engine/MultiComparison.h"

#include <algorithm>
#include <initializer_list>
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

constexpr std::size_t kKeepAliveEvery = 512;

struct Cancelled {};

std::string fileNumber(std::size_t k) { return std::to_string(k + 1); }

}  // namespace

MultiComparison::MultiComparison(std::span<const ItemList> sources, const RunOptions& options,
                                 bool counts, RunHost& host)
    : sources_(sources),
      options_(options),
      equality_(keyOptions(options)),
      counts_(counts),
      host_(host),
      lists_(sources.size()),
      classes_(sources.size()) {}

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
        return walkWords(source, list, host_, walk).cancelled || removeBlankWords(list, host_, blanks);
    }
    if (options_.trim) host_.appendLog("Trim leadin/end spaces in File " + fileNumber(k) + "...");
    extractLineItems(source, list, options_.trim);
    return false;
}

void MultiComparison::number(MultiResults& results) {
    const std::size_t lists = lists_.size();
    std::size_t total = 0;
    for (const ItemList& list : lists_) total += list.count();
    if (total > Numbering<false>::kMaxItems) throw std::length_error("Too many items to compare");
    auto keepAlive = [this] {
        if (host_.keepAlive()) throw Cancelled{};
    };
    auto numberAll = [&]<bool Fold>() {
        // The keys are counted first, so the table is sized once.
        std::vector<std::optional<KeyTexts>> keyTexts(lists);
        std::vector<const Item*> items(lists);
        for (std::size_t k = 0; k < lists; ++k) {
            items[k] = lists_[k].items().data();
            if (equality_.keyTexts()) {
                items[k] = keyTexts[k].emplace(items[k], lists_[k].count(), equality_.options(),
                                               keepAlive).data();
            }
        }
        // A big table is filled in passes.
        DistinctCounter distinct;
        std::vector<typename Numbering<Fold>::Input> inputs(lists);
        for (std::size_t k = 0; k < lists; ++k) {
            classes_[k].resize(lists_[k].count());
            inputs[k] = {items[k], lists_[k].count(), classes_[k].data()};
            countKeys<Fold>(items[k], lists_[k].count(), distinct, keepAlive, classes_[k].data());
        }
        const std::size_t distinctKeys = distinct.estimate();
        const unsigned passes = Numbering<Fold>::passesFor(distinctKeys);
        Numbering<Fold> numbering(total, ~std::uint64_t{0}, distinctKeys / passes);
        numbering.prepare(distinctKeys / passes, keepAlive);
        numbering.numberInPasses(std::span(inputs), passes, keepAlive);
        // Counted per class below: the classes numbered densely.
        numbering.renumber(keepAlive);
        classCount_ = numbering.count();
    };
    if (equality_.ignoreCase()) {
        numberAll.template operator()<true>();
    } else {
        numberAll.template operator()<false>();
    }

    // The last list seen holding each class, plus one.
    memory::Array<std::uint32_t> lastList(classCount_);
    std::fill_n(lastList.data(), classCount_, 0u);
    listsWith_.resize(classCount_);
    std::fill_n(listsWith_.data(), classCount_, 0u);
    for (std::size_t k = 0; k < lists; ++k) {
        const auto mark = static_cast<std::uint32_t>(k + 1);
        const memory::Array<std::uint32_t>& classes = classes_[k];
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const std::uint32_t cls = classes[i];
            if (lastList[cls] != mark) {
                lastList[cls] = mark;
                ++listsWith_[cls];
            }
            if ((i + 1) % (kKeepAliveEvery * 8) == 0) keepAlive();
        }
    }
    if (counts_) count(results);
}

// Per class, its occurrences in each list holding it: a row of listsWith_ entries per class, each
// filled in list order by a second pass.
void MultiComparison::count(MultiResults& results) {
    auto keepAlive = [this] {
        if (host_.keepAlive()) throw Cancelled{};
    };
    memory::Array<std::uint32_t>& starts = results.countStarts;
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
        entries += listsWith_[cls];
    }
    starts[classCount_] = entries;
    memory::Array<ListCount>& counts = results.countEntries;
    counts.resize(entries);
    for (std::size_t k = 0; k < lists_.size(); ++k) {
        const auto list = static_cast<std::uint32_t>(k);
        const memory::Array<std::uint32_t>& classes = classes_[k];
        for (std::size_t i = 0; i < classes.size(); ++i) {
            Row& row = rows[classes[i]];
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

// Keeps the last occurrence of each class, in order.
void MultiComparison::strip(std::size_t k) {
    ItemList& list = lists_[k];
    memory::Array<std::uint32_t>& classes = classes_[k];
    const std::size_t n = list.count();
    std::vector<bool> seen(classCount_);
    std::vector<bool> keep(n);
    for (std::size_t i = n; i-- > 0;) {
        if (!seen[classes[i]]) {
            seen[classes[i]] = true;
            keep[i] = true;
        }
    }
    ItemList kept;
    std::size_t count = 0;
    {
        ItemListWriter write(kept, list, n);
        const Item* items = list.items().data();
        for (std::size_t i = 0; i < n; ++i) {
            if (!keep[i]) continue;
            write(items[i]);
            classes[count++] = classes[i];
            if (host_.cancellationPoint(k == 0 ? RunStep::Strip1 : RunStep::Strip2, i + 1, n)) {
                throw Cancelled{};
            }
        }
    }
    classes.resize(count);
    list = std::move(kept);
}

void MultiComparison::build(MultiResults& results) {
    const std::size_t lists = lists_.size();
    const auto all = static_cast<std::uint32_t>(lists);
    // One pass over list k: take(i, cls, write) may append item i to results through write(to).
    auto pass = [&](std::size_t k, RunStep step, std::initializer_list<MultiResult*> outs,
                    auto take) {
        const ItemList& list = lists_[k];
        const memory::Array<std::uint32_t>& classes = classes_[k];
        const std::size_t n = classes.size();
        std::vector<ItemListWriter> writers;
        writers.reserve(outs.size());
        for (MultiResult* out : outs) writers.emplace_back(out->items, list, n);
        const Item* items = list.items().data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t cls = classes[i];
            take(cls, [&](std::size_t out) {
                writers[out](items[i]);
                if (counts_) outs.begin()[out]->classes.push_back(cls);
            });
            if (host_.cancellationPoint(step, i + 1, n)) throw Cancelled{};
        }
    };

    pass(0, RunStep::Duplicates, {&results.duplicates}, [&](std::uint32_t cls, auto write) {
        if (listsWith_[cls] == all) write(0);
    });
    host_.selectPage(Page::Duplicates);

    results.excluded.assign(lists, {});
    if (options_.buildExcluded) {
        for (std::size_t k = 0; k < lists; ++k) {
            host_.appendLog("Preparing file " + fileNumber(k) + " with duplicates excluded...");
            pass(k, k == 0 ? RunStep::Excluded1 : RunStep::Excluded2, {&results.excluded[k]},
                 [&](std::uint32_t cls, auto write) {
                     if (listsWith_[cls] == 1) write(0);
                 });
        }
        host_.selectPage(Page::Excluded);
    }

    if (options_.buildJoined) {
        host_.appendLog("Build joined version with duplicates included once...");
        results.joined = results.duplicates;
        std::vector<bool> listed(classCount_);
        for (std::size_t k = 0; k < lists; ++k) {
            pass(k, k == 0 ? RunStep::JoinedFrom1 : RunStep::JoinedFrom2,
                 {&results.joined, &results.joinedWithoutDuplicates},
                 [&](std::uint32_t cls, auto write) {
                     if (listsWith_[cls] == all || listed[cls]) return;
                     listed[cls] = true;
                     write(0);
                     // Found in exactly one list, first seen there: once, list by list.
                     if (listsWith_[cls] == 1) write(1);
                 });
        }
        host_.selectPage(Page::Joined);
        host_.appendLog("Build joined version with duplicates excluded...");
    }
}

RunOutcome MultiComparison::execute(MultiResults& results) {
    results = MultiResults{};
    results.lists = lists_.size();
    try {
        for (std::size_t k = 0; k < lists_.size(); ++k) {
            if (extract(k)) return RunOutcome::Cancelled;
        }
        if (const std::string keys = keyOptionsLog(options_); !keys.empty()) host_.appendLog(keys);
        host_.appendLog("Checking for duplicates...");
        number(results);
        if (options_.stripInternalDuplicates) {
            for (std::size_t k = 0; k < lists_.size(); ++k) {
                host_.appendLog("Strip Internal Duplicates in File " + fileNumber(k) +
                                " (duplicates inside the file itself)...");
                strip(k);
            }
        }
        build(results);
    } catch (const Cancelled&) {
        return RunOutcome::Cancelled;
    }
    host_.appendLog(kDoneLog);
    return RunOutcome::Completed;
}

}  // namespace twinlex
