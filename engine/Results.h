#pragma once

#include <array>
#include <string_view>

#include "engine/ProcessingRun.h"
#include "engine/RunHost.h"
#include "engine/Workspace.h"

namespace twinlex {

// The five results of a run, in the order they are listed everywhere.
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
};

inline constexpr std::array<ResultInfo, 5> kResults{{
    {Result::Duplicates, &Workspace::SynEditDuplicates, Page::Duplicates, true, "duplicates",
     "duplicates"},
    {Result::Excluded1, &Workspace::SynEditfile1noDuplicates, Page::Excluded, true,
     "file1-excluded", "excluded1"},
    {Result::Excluded2, &Workspace::SynEditfile2noDuplicates, Page::Excluded, true,
     "file2-excluded", "excluded2"},
    {Result::Joined, &Workspace::SynEditJoinedWithDupes, Page::Joined, true,
     "joined-with-duplicates-once", "joined"},
    {Result::JoinedWithoutDuplicates, &Workspace::SynEditJoinedWithNoDupes, Page::Joined, false,
     "joined-without-duplicates", "joined-without-duplicates"},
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

// Whether a run with `options` builds the results shown on `page`.
constexpr bool isBuilt(const RunOptions& options, Page page) {
    switch (page) {
        case Page::Excluded: return options.buildExcluded;
        case Page::Joined: return options.buildJoined;
        default: return true;
    }
}

}  // namespace twinlex
