#include "engine/ProcessingRun.h"

#include "engine/Comparison.h"
#include "engine/Extraction.h"
#include "engine/ItemEquality.h"

namespace twinlex {

ItemEquality equalityFor(const RunOptions& options) { return ItemEquality(keyOptions(options)); }

void prepareLists(Workspace& ws, const RunOptions& options) {
    ws.SynEditTemp1.clear();
    ws.SynEditTemp2.clear();
    if (options.mode == ItemMode::Lines && !options.trim) {
        extractLineItems(ws.SynEdit1, ws.SynEditTemp1, false);
        extractLineItems(ws.SynEdit2, ws.SynEditTemp2, false);
    }
}

std::string keyOptionsLog(const RunOptions& options) {
    std::string names;
    const auto name = [&names](const char* caption) {
        names += names.empty() ? "Comparing with " : ", ";
        names += caption;
    };
    if (keyOptions(options).fold == CaseFold::Unicode) name("Unicode Case");
    if (options.normalForm == NormalForm::Nfc) name("Unicode Normal Form (NFC)");
    if (options.normalForm == NormalForm::Nfkc) name("Unicode Normal Form (NFKC)");
    if (options.ignoreSpaceChanges) name("Ignore Space Changes");
    return names.empty() ? names : names + "...";
}

ProcessingRun::ProcessingRun(Workspace& ws, const RunOptions& options, RunHost& host, NumberingPlan plan)
    : ws_(ws), options_(options), host_(host), plan_(plan) {}

// Words and comma items are both taken from a source before the run, under the words' line.
std::string extractionLog(ItemMode, std::size_t file) {
    return "Preprocessing File " + std::to_string(file) + " ...";
}

bool ProcessingRun::extractItems(Source source) {
    const bool first = source == Source::One;
    const std::string log = extractionLog(options_.mode, first ? 1 : 2);
    if (first) {
        host_.setSourceVisible(source, false);
        host_.appendLog(log);
    } else {
        host_.appendLog(log);
        host_.setSourceVisible(source, false);
    }
    ItemList& list = first ? ws_.SynEditTemp1 : ws_.SynEditTemp2;
    ItemList& text = first ? ws_.SynEdit1 : ws_.SynEdit2;
    // Assigned, not cleared: a cleared list keeps the room of its views.
    const auto dropText = [&] {
        if (!options_.keepSources) text = ItemList();
    };
    bool cancelled = false;
    if (options_.mode == ItemMode::CommaItems) {
        cancelled = extractCommaItems(text, list, host_, first ? RunStep::CommaItems1 : RunStep::CommaItems2);
        dropText();
    } else {
        const WalkOutcome walk = walkWords(text, list, host_, first ? RunStep::Walk1 : RunStep::Walk2);
        dropText();
        host_.setSourceCaret(source, walk.caret);
        cancelled = walk.cancelled ||
                    removeBlankWords(list, host_, first ? RunStep::RemoveBlanks1 : RunStep::RemoveBlanks2);
    }
    host_.setSourceVisible(source, true);
    return cancelled;
}

RunOutcome ProcessingRun::execute() {
    constexpr RunOutcome cancelled = RunOutcome::Cancelled;
    ws_.SynEditDuplicates.clear();
    ws_.SynEditfile1noDuplicates.clear();
    ws_.SynEditfile2noDuplicates.clear();
    ws_.SynEditJoinedWithNoDupes.clear();
    ws_.SynEditJoinedWithDupes.clear();

    if (options_.mode != ItemMode::Lines) {
        if (extractItems(Source::One) || extractItems(Source::Two)) return cancelled;
    } else if (options_.trim) {
        host_.appendLog("Trim leadin/end spaces in File 1...");
        extractLineItems(ws_.SynEdit1, ws_.SynEditTemp1, true);
        host_.appendLog("Trim leadin/end spaces in File 2...");
        extractLineItems(ws_.SynEdit2, ws_.SynEditTemp2, true);
    }

    if (!options_.keepSources) {
        ws_.SynEdit1 = ItemList();
        ws_.SynEdit2 = ItemList();
    }
    if (const std::string keys = keyOptionsLog(options_); !keys.empty()) host_.appendLog(keys);
    host_.appendLog("Checking for duplicates...");
    Comparison comparison(ws_, equalityFor(options_), host_, plan_);

    if (options_.stripInternalDuplicates) {
        ws_.SynEditDuplicates.clear();
        host_.appendLog("Strip Internal Duplicates in File 1 (duplicates inside the file itself)...");
        if (comparison.strip(Source::One)) return cancelled;
        ws_.SynEditDuplicates.clear();
        host_.appendLog("Strip Internal Duplicates in File 2 (duplicates inside the file itself)...");
        if (comparison.strip(Source::Two)) return cancelled;
    }

    ws_.SynEditDuplicates.clear();
    ws_.SynEditfile1noDuplicates.clear();
    ws_.SynEditfile2noDuplicates.clear();
    if (comparison.duplicates()) return cancelled;
    host_.selectPage(Page::Duplicates);

    if (options_.buildExcluded) {
        host_.appendLog("Preparing file 1 with duplicates excluded...");
        if (comparison.excluded(Source::One)) return cancelled;
        host_.appendLog("Preparing file 2 with duplicates excluded...");
        if (comparison.excluded(Source::Two)) return cancelled;
        host_.selectPage(Page::Excluded);
    }

    ws_.SynEditJoinedWithNoDupes.clear();
    ws_.SynEditJoinedWithDupes.clear();
    if (options_.buildJoined) {
        host_.appendLog("Build joined version with duplicates included once...");
        if (comparison.joinedFrom(Source::One)) return cancelled;
        if (comparison.joinedFrom(Source::Two)) return cancelled;
        host_.selectPage(Page::Joined);
        host_.appendLog("Build joined version with duplicates excluded...");
        if (comparison.joinedWithoutDuplicates()) {
            return cancelled;
        }
    }

    host_.appendLog(kDoneLog);
    return RunOutcome::Completed;
}

}  // namespace twinlex
