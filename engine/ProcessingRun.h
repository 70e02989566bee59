#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CompareKeys.h"
#include "engine/ItemEquality.h"
#include "engine/NumberingPlan.h"
#include "engine/RecordKey.h"
#include "engine/RunHost.h"
#include "engine/Workspace.h"

namespace twinlex {

enum class ItemMode { Lines, Words, CommaItems };

// The settings as a run reads them, snapshotted when the run is started.
struct RunOptions {
    ItemMode mode = ItemMode::Lines;
    bool trim = false;                     // lines mode only
    bool stripInternalDuplicates = true;
    bool buildExcluded = true;
    bool buildJoined = true;
    bool ignoreCase = false;
    // False where no pane shows the sources (twinlex-cli): each source is emptied once its list
    // is made, its text staying as long as the list's items point into it.
    bool keepSources = true;
    // Key options beyond the defaults; unicodeCase only counts with ignoreCase.
    bool unicodeCase = false;
    NormalForm normalForm = NormalForm::None;
    bool ignoreSpaceChanges = false;
    // Lines mode only: a line compared by a part of it, its key (the key steps then apply to
    // that part); every result still shows whole lines. Whole by default.
    RecordKeySpec recordKey{};
    // The first line of each source is its header: not compared, and written once at the top of
    // each result made from that source.
    bool header = false;
    // The name of each source as the log shows it (a file's name, say); "file K" where missing.
    std::vector<std::string> sourceNames{};
};

// The keys that decide equality in a run with `options`.
constexpr KeyOptions keyOptions(const RunOptions& options) noexcept {
    return {.fold = !options.ignoreCase ? CaseFold::None
                    : options.unicodeCase ? CaseFold::Unicode
                                          : CaseFold::Ascii,
            .form = options.normalForm,
            .spaceChanges = options.ignoreSpaceChanges};
}

// The log line naming the key options beyond the defaults that are on, by their settings'
// captions; empty when none is.
std::string keyOptionsLog(const RunOptions& options);
// The log line naming a record key as "Comparing by field 2 (comma, CSV)...": its fields per
// file (the last LIST for the rest of `files`), characters or pattern; empty for whole lines.
std::string recordKeyLog(const RecordKeySpec& recordKey, std::size_t files = 2);
// The log lines about the records of source `file` (counted from 0), shown as `name`, that lack
// their key or leave a quote open, as "12 lines of b.csv have no field 5"; none when none do.
std::vector<std::string> recordTallyLog(const RecordKeySpec& recordKey, const RecordKeyTally& tally,
                                        std::size_t file, std::string_view name);
// The name the log gives source `file` (counted from 0).
std::string sourceName(const RunOptions& options, std::size_t file);
// The first line of `list` taken out as its header, into `header` (left empty for an empty list).
void takeHeader(ItemList& list, ItemList& header);
// `list` with `header`'s line before its items, even when it has none; without a header (an empty
// source) it stays as it is. Only results that were built are given one.
void putHeader(ItemList& list, const ItemList& header);

// How the run's options compare items: every way of running a comparison takes it from here.
ItemEquality equalityFor(const RunOptions& options);

// The log line before the items of source `file` (counted from 1) are taken, in words or comma
// mode.
std::string extractionLog(ItemMode mode, std::size_t file);

enum class RunOutcome { Completed, Cancelled };

// The log's last line of a completed run.
inline constexpr std::string_view kDoneLog = "Done.";

// What the process button does before the progress window opens: clear list 1 and 2 and, in
// lines mode without trim, fill them with the source lines.
void prepareLists(Workspace& ws, const RunOptions& options);

// One execution of the whole comparison over a workspace, reporting to its host. It clears the
// five result lists, then extracts, strips and compares, logging one line per step; after a
// cancel every list stays as the run left it.
class ProcessingRun {
public:
    // `plan` is for tests, which make small lists take the big lists' paths.
    ProcessingRun(Workspace& ws, const RunOptions& options, RunHost& host, NumberingPlan plan = {});
    RunOutcome execute();

private:
    // Takes the words or comma-separated items of source 1 or 2 into its list, the source pane
    // hidden meanwhile; true when cancelled.
    bool extractItems(Source source);

    // Selects `page`, or with headers, once they are placed at the end.
    void completePage(Page page);

    Workspace& ws_;
    RunOptions options_;
    ItemList header1_;
    ItemList header2_;
    // With headers, the pages completed, selected once the headers are in place.
    std::vector<Page> pagesDone_;
    RunHost& host_;
    NumberingPlan plan_;
};

}  // namespace twinlex
