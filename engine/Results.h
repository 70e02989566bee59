#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ProcessingRun.h"
#include "engine/RunHost.h"
#include "engine/Workspace.h"

namespace twinlex {

// What the engine finds for each position of each list, before any result is written: the
// results it goes to, as a code that two bits hold for two lists.
enum class Fate : std::uint8_t {
    None = 0,           // in no result: stripped, or a repeat of a class only some lists hold
    Common = 1,         // its class is in every list
    Unshared = 2,       // its class is in its list only, whose earlier item of it the run keeps
    UnsharedFirst = 3,  // its class is in its list only, and it is the first the run keeps there
    SharedFirst = 4,    // past two lists: its class is in some lists, and it is the first kept
};
constexpr unsigned fateBit(Fate fate) { return 1u << static_cast<unsigned>(fate); }

// The results over any number of lists; with two, excluded is one result per list.
enum class ResultKind { Duplicates, Excluded, Joined, JoinedWithoutDuplicates };

// Which inputs a stretch of a result reads: the first, the one the result is of, or each in turn.
enum class Inputs { First, Own, Each };

// A stretch of a result: the items of its inputs whose fate is among `fates`, in order.
struct ResultPart {
    Inputs inputs;
    unsigned fates;  // fateBit()s
};

// A result defined from the fates: its stretches, one after another, and the option that builds
// it (none: always built).
struct ResultDefinition {
    ResultKind kind;
    std::array<ResultPart, 2> parts;
    std::size_t partCount;
    bool RunOptions::*builtBy;
};

inline constexpr std::array<ResultDefinition, 4> kResultDefinitions{{
    {ResultKind::Duplicates, {{{Inputs::First, fateBit(Fate::Common)}}}, 1, nullptr},
    {ResultKind::Excluded,
     {{{Inputs::Own, fateBit(Fate::Unshared) | fateBit(Fate::UnsharedFirst)}}}, 1,
     &RunOptions::buildExcluded},
    // The duplicates, then each list's items not listed yet.
    {ResultKind::Joined,
     {{{Inputs::First, fateBit(Fate::Common)},
       {Inputs::Each, fateBit(Fate::UnsharedFirst) | fateBit(Fate::SharedFirst)}}},
     2, &RunOptions::buildJoined},
    {ResultKind::JoinedWithoutDuplicates, {{{Inputs::Each, fateBit(Fate::UnsharedFirst)}}}, 1,
     &RunOptions::buildJoined},
}};

constexpr const ResultDefinition& definitionOf(ResultKind kind) {
    for (const ResultDefinition& definition : kResultDefinitions) {
        if (definition.kind == kind) return definition;
    }
    return kResultDefinitions[0];
}

constexpr bool isBuilt(const RunOptions& options, ResultKind kind) {
    const ResultDefinition& definition = definitionOf(kind);
    return definition.builtBy == nullptr || options.*definition.builtBy;
}

// One stretch of a result over given lists: the items of list `input` whose fate is among `fates`.
struct Stretch {
    std::size_t input;
    unsigned fates;
};

// The stretches of the result of kind `kind` over `lists` lists, in order, for the result of
// list `own` where it is one list's.
inline std::vector<Stretch> stretchesOf(ResultKind kind, std::size_t lists, std::size_t own = 0) {
    std::vector<Stretch> stretches;
    const ResultDefinition& definition = definitionOf(kind);
    for (std::size_t p = 0; p < definition.partCount; ++p) {
        const ResultPart& part = definition.parts[p];
        switch (part.inputs) {
            case Inputs::First: stretches.push_back({0, part.fates}); break;
            case Inputs::Own: stretches.push_back({own, part.fates}); break;
            case Inputs::Each:
                for (std::size_t k = 0; k < lists; ++k) stretches.push_back({k, part.fates});
                break;
        }
    }
    return stretches;
}

// The rounds that write results from their stretches, a pass over one input each: each round
// reads the input of the earliest stretch any result still needs, and serves every result whose
// next stretch is on it. `take(input, std::span<const Taker>)` is called once per round.
struct Taker {
    std::size_t result;  // an index into the results given
    unsigned fates;
};
template <class Take>
void forEachRound(std::span<const std::vector<Stretch>> results, Take take) {
    std::vector<std::size_t> next(results.size(), 0);
    std::vector<Taker> takers;
    for (;;) {
        std::size_t input = ~std::size_t{0};
        for (std::size_t r = 0; r < results.size(); ++r) {
            if (next[r] < results[r].size()) input = std::min(input, results[r][next[r]].input);
        }
        if (input == ~std::size_t{0}) return;
        takers.clear();
        for (std::size_t r = 0; r < results.size(); ++r) {
            if (next[r] < results[r].size() && results[r][next[r]].input == input) {
                takers.push_back({r, results[r][next[r]++].fates});
            }
        }
        take(input, std::span<const Taker>(takers));
    }
}

// The five results of a run of two lists, in the order they are listed everywhere.
enum class Result { Duplicates, Excluded1, Excluded2, Joined, JoinedWithoutDuplicates };

struct ResultInfo {
    Result result;
    ItemList Workspace::*list;  // where the run writes it
    Page page;                  // the page of the main window that shows it
    // Complete once the run selects its page; the joined version without duplicates is built
    // after the Joined page is selected.
    bool finalWithPage;
    std::string_view cliName;       // twinlex-cli's -p value, and the stem of the file -o writes
    std::string_view cliShortName;  // an older -p value, still taken; the count label
    ResultKind kind;
    std::size_t input;  // the list it is of, for a result of one list's
};

inline constexpr std::array<ResultInfo, 5> kResults{{
    {Result::Duplicates, &Workspace::SynEditDuplicates, Page::Duplicates, true, "duplicates",
     "duplicates", ResultKind::Duplicates, 0},
    {Result::Excluded1, &Workspace::SynEditfile1noDuplicates, Page::Excluded, true,
     "file1-excluded", "excluded1", ResultKind::Excluded, 0},
    {Result::Excluded2, &Workspace::SynEditfile2noDuplicates, Page::Excluded, true,
     "file2-excluded", "excluded2", ResultKind::Excluded, 1},
    {Result::Joined, &Workspace::SynEditJoinedWithDupes, Page::Joined, true,
     "joined-with-duplicates-once", "joined", ResultKind::Joined, 0},
    {Result::JoinedWithoutDuplicates, &Workspace::SynEditJoinedWithNoDupes, Page::Joined, false,
     "joined-without-duplicates", "joined-without-duplicates", ResultKind::JoinedWithoutDuplicates,
     0},
}};

constexpr const ResultInfo& resultInfo(Result result) {
    for (const ResultInfo& info : kResults) {
        if (info.result == result) return info;
    }
    return kResults[0];
}

constexpr std::size_t resultIndex(Result result) {
    return static_cast<std::size_t>(&resultInfo(result) - kResults.data());
}

// The stretches of a two-list result.
inline std::vector<Stretch> stretchesOf(Result result) {
    const ResultInfo& info = resultInfo(result);
    return stretchesOf(info.kind, 2, info.input);
}

constexpr bool isBuilt(const RunOptions& options, Result result) {
    return isBuilt(options, resultInfo(result).kind);
}

// Whether a run with `options` builds the results shown on `page`.
constexpr bool isBuilt(const RunOptions& options, Page page) {
    for (const ResultInfo& info : kResults) {
        if (info.page == page) return isBuilt(options, info.result);
    }
    return true;
}

}  // namespace twinlex
