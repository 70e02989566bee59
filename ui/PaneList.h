#pragma once
// The main window's nine panes, and the five that show results, as lists the window and the
// progress window read instead of naming each pane again.
#include <array>
#include <cstddef>

#include "engine/Results.h"
#include "engine/Workspace.h"

// In the order the panes are made.
enum class PaneId {
    SynEdit1, SynEdit2, SynEditDuplicates, SynEditTemp1, SynEditTemp2,
    SynEditfile1noDuplicates, SynEditfile2noDuplicates, SynEditJoinedWithNoDupes,
    SynEditJoinedWithDupes,
};

struct PaneInfo {
    PaneId id;
    const char* name;                            // the component name
    const char* box;                             // the group box it fills
    twinlex::ItemList twinlex::Workspace::*list;  // its list in a run
    bool runWrites;                              // false for the sources, which a run only reads
};

inline constexpr std::array<PaneInfo, 9> kPanes{{
    {PaneId::SynEdit1, "SynEdit1", "SourceFile1", &twinlex::Workspace::SynEdit1, false},
    {PaneId::SynEdit2, "SynEdit2", "SourceFile2", &twinlex::Workspace::SynEdit2, false},
    {PaneId::SynEditDuplicates, "SynEditDuplicates", "Duplicates",
     &twinlex::Workspace::SynEditDuplicates, true},
    {PaneId::SynEditTemp1, "SynEditTemp1", "ItemsFrom1in2", &twinlex::Workspace::SynEditTemp1, true},
    {PaneId::SynEditTemp2, "SynEditTemp2", "ItemsFrom2in1", &twinlex::Workspace::SynEditTemp2, true},
    {PaneId::SynEditfile1noDuplicates, "SynEditfile1noDuplicates", "file1noDuplicates",
     &twinlex::Workspace::SynEditfile1noDuplicates, true},
    {PaneId::SynEditfile2noDuplicates, "SynEditfile2noDuplicates", "file2noDuplicates",
     &twinlex::Workspace::SynEditfile2noDuplicates, true},
    {PaneId::SynEditJoinedWithNoDupes, "SynEditJoinedWithNoDupes", "JoinedWithNoDupes",
     &twinlex::Workspace::SynEditJoinedWithNoDupes, true},
    {PaneId::SynEditJoinedWithDupes, "SynEditJoinedWithDupes", "JoinedWithDupes",
     &twinlex::Workspace::SynEditJoinedWithDupes, true},
}};

// The window's side of a result: its pane, the fixed caption of the pane's box (none where the
// caption changes at run time), and its line in the progress window's count tooltip.
struct ResultPaneInfo {
    twinlex::Result result;
    PaneId pane;
    const char16_t* boxCaption;
    const char16_t* countLabel;
};

inline constexpr std::array<ResultPaneInfo, 5> kResultPanes{{
    {twinlex::Result::Duplicates, PaneId::SynEditDuplicates, u"Duplicates ( Found in Both Files): ",
     u"Found in both files"},
    {twinlex::Result::Excluded1, PaneId::SynEditfile1noDuplicates, nullptr,
     u"File 1 without duplicates"},
    {twinlex::Result::Excluded2, PaneId::SynEditfile2noDuplicates, nullptr,
     u"File 2 without duplicates"},
    {twinlex::Result::Joined, PaneId::SynEditJoinedWithDupes,
     u"Joined files with duplicates included once (in the firstfile = first part of the joined "
     u"file): ",
     u"Joined, duplicates once"},
    {twinlex::Result::JoinedWithoutDuplicates, PaneId::SynEditJoinedWithNoDupes,
     u" Joined files without duplicates (only items found in both 2 files are removed): ",
     u"Joined, duplicates removed"},
}};

constexpr const ResultPaneInfo& resultPane(twinlex::Result result) {
    return kResultPanes[twinlex::resultIndex(result)];
}

// A page of results as the progress window's count strip names it.
constexpr const char16_t* pageCountLabel(twinlex::Page page) {
    switch (page) {
        case twinlex::Page::Excluded: return u"Excluded";
        case twinlex::Page::Joined: return u"Joined";
        default: return u"Duplicates";
    }
}

// Both lists follow the engine's orders, so an index into one is an index into the other.
static_assert([] {
    for (std::size_t i = 0; i < kPanes.size(); ++i) {
        if (kPanes[i].id != static_cast<PaneId>(i)) return false;
    }
    for (std::size_t i = 0; i < kResultPanes.size(); ++i) {
        if (kResultPanes[i].result != twinlex::kResults[i].result) return false;
    }
    return true;
}());
