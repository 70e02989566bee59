/*
 * Carries out a two-source comparison from start to finish and words the log lines that go with
 * it. Items travel from the source texts into SynEditTemp1 and SynEditTemp2, and a Comparison over
 * the same workspace then works towards the result lists. In lines mode without trim, execute()
 * expects prepareLists() to have filled those two lists already; in the other cases it fills them
 * itself. Header lines are taken off before comparing and put back after the last step. A step
 * that returns true was cancelled, and execute() stops there.
 */
#include "engine/ProcessingRun.h"

#include <algorithm>

#include "engine/Comparison.h"
#include "engine/Extraction.h"
#include "engine/ItemEquality.h"

namespace twinlex {

// The record key is handed on only in lines mode, so one still set in the options has no effect on
// words or comma items.
ItemEquality equalityFor(const RunOptions& options) {
    if (options.mode != ItemMode::Lines) return ItemEquality(keyOptions(options));
    return ItemEquality(keyOptions(options), options.recordKey);
}

// With trim, or in words and comma mode, both lists are left empty on purpose: execute() fills
// them after logging the step.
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
    // The first caption finds `names` empty and brings the opening words, later ones a comma. NFC
    // with space changes gives "Comparing with Unicode Normal Form (NFC), Ignore Space
    // Changes...".
    const auto name = [&names](const char* caption) {
        names += names.empty() ? "Comparing with " : ", ";
        names += caption;
    };
    // Asks keyOptions() rather than options.unicodeCase, which may be set while ignoreCase is off;
    // the log would then name an option that is not in effect.
    if (keyOptions(options).fold == CaseFold::Unicode) name("Unicode Case");
    if (options.normalForm == NormalForm::Nfc) name("Unicode Normal Form (NFC)");
    if (options.normalForm == NormalForm::Nfkc) name("Unicode Normal Form (NFKC)");
    if (options.ignoreSpaceChanges) name("Ignore Space Changes");
    return names.empty() ? names : names + "...";
}

namespace {

// Gives "2-" for a range open from 2, "3" for 3 to 3 and "3-4" for 3 to 4. Openness is tested
// first, so `last` is never read for an open range.
std::string rangeText(const FieldRange& r) {
    if (r.open()) return std::to_string(r.first) + "-";
    if (r.first == r.last) return std::to_string(r.first);
    return std::to_string(r.first) + "-" + std::to_string(r.last);
}

// "field 2", "fields 1,3-4": one field unless the list holds a range or more.
std::string listText(const FieldList& list, const char* one, const char* many) {
    std::string text;
    for (const FieldRange& r : list) {
        if (!text.empty()) text += ',';
        text += rangeText(r);
    }
    // The size is tested first, so list[0] is not read from an empty list. An open range such as
    // "2-" takes the plural, as it can cover several fields.
    const bool single = list.size() == 1 && !list[0].open() && list[0].first == list[0].last;
    return std::string(single ? one : many) + " " + text;
}

// Delimiters that are invisible or easily lost among the log's own punctuation are spelled out;
// others are quoted, as '|'.
std::string delimiterName(char32_t c) {
    switch (c) {
        case U'\t': return "tab";
        case U',': return "comma";
        case U';': return "semicolon";
        case U' ': return "space";
        default: break;
    }
    std::string utf8;
    appendUtf8(c, utf8);
    return "'" + utf8 + "'";
}

// What a record of `file` lacks without its key: "field 5", "a match of the pattern"...
std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// An empty result means there is nothing to log, and execute() then writes no line.
std::string recordKeyLog(const RecordKeySpec& recordKey, std::size_t files) {
    std::string text;
    const char* one = recordKey.kind == RecordKeyKind::Fields ? "field" : "character";
    const char* many = recordKey.kind == RecordKeyKind::Fields ? "fields" : "characters";
    switch (recordKey.kind) {
        case RecordKeyKind::Whole: return {};
        case RecordKeyKind::Pattern:
            return "Comparing by the pattern '" + (recordKey.pattern ? keyPatternText(*recordKey.pattern) : "") + "'...";
        case RecordKeyKind::Fields:
        case RecordKeyKind::Chars: break;
    }
    // Needed before the test below: all_of is true for an empty range, so lists[0] would then be
    // read out of bounds.
    if (recordKey.lists.empty()) return {};
    // A lone list equals itself, so it is logged without "of file", as are several identical
    // lists.
    const bool same = std::all_of(recordKey.lists.begin(), recordKey.lists.end(),
                                  [&](const FieldList& l) { return l == recordKey.lists[0]; });
    if (same) {
        text = listText(recordKey.lists[0], one, many);
    } else {
        // With lists 2 and 1,3-4 for three files this builds "field 2 of file 1, fields 1,3-4 of
        // file 2 on": the closing "on" says that the last list also serves the files after it.
        for (std::size_t k = 0; k < recordKey.lists.size(); ++k) {
            if (k > 0) text += ", ";
            text += listText(recordKey.lists[k], one, many) + " of file " + std::to_string(k + 1);
            if (k + 1 == recordKey.lists.size() && files > recordKey.lists.size()) text += " on";
        }
    }
    if (recordKey.kind == RecordKeyKind::Fields) {
        text += " (" + delimiterName(recordKey.delimiter) + (recordKey.csv ? ", CSV)" : ")");
    }
    return "Comparing by " + text + "...";
}

// Gives up to two lines, the keyless count before the open quotes. The two counts are tested
// separately, so a file can get both.
std::vector<std::string> recordTallyLog(const RecordKeySpec& recordKey, const RecordKeyTally& tally,
                                        std::size_t file, std::string_view name) {
    std::vector<std::string> lines;
    const std::string of = " of " + std::string(name);
    if (tally.keyless > 0) {
        const bool one = tally.keyless == 1;
        std::string line = plural(tally.keyless, "line", "lines") + of;
        switch (recordKey.kind) {
            case RecordKeyKind::Whole: break;
            case RecordKeyKind::Fields:
                line += (one ? " has no " : " have no ") + listText(listFor(recordKey.lists, file), "field", "fields");
                break;
            case RecordKeyKind::Chars: {
                // A record lacks its key when it is shorter than the last character needed.
                std::size_t needed = 0;
                // An open range needs only its first character, a closed one its last. Ranges 2-5
                // and 8- give max(5, 8) = 8, logged as "are shorter than 8 characters".
                for (const FieldRange& r : listFor(recordKey.lists, file)) {
                    needed = std::max(needed, r.open() ? r.first : r.last);
                }
                line += (one ? " is shorter than " : " are shorter than ") +
                        plural(needed, "character", "characters");
                break;
            }
            case RecordKeyKind::Pattern:
                line += one ? " does not match the pattern" : " do not match the pattern";
                break;
        }
        lines.push_back(std::move(line));
    }
    if (tally.malformed > 0) {
        lines.push_back(plural(tally.malformed, "line", "lines") + of +
                        (tally.malformed == 1 ? " has" : " have") + " a quote left open");
    }
    return lines;
}

// The index is checked before the name is read, so a short or empty list of names is fine. `file`
// counts from 0 but is shown from 1: index 1 without a name becomes "file 2".
std::string sourceName(const RunOptions& options, std::size_t file) {
    if (file < options.sourceNames.size() && !options.sourceNames[file].empty()) return options.sourceNames[file];
    return "file " + std::to_string(file + 1);
}

// The header is cleared first, so an empty source leaves it empty, which putHeader() takes as no
// header. The line must be copied before it is removed from the list.
void takeHeader(ItemList& list, ItemList& header) {
    header.clear();
    if (list.empty()) return;
    header.appendFrom(list, 0);
    list.removeAt(0);
}

// Builds a second list one item longer and replaces the old one only after its items have been
// read, so both exist for a moment.
void putHeader(ItemList& list, const ItemList& header) {
    if (header.empty()) return;
    ItemList with;
    with.reserve(list.count() + 1);
    with.appendFrom(header, 0);
    for (std::size_t i = 0; i < list.count(); ++i) with.appendFrom(list, i);
    list = std::move(with);
}

ProcessingRun::ProcessingRun(Workspace& ws, const RunOptions& options, RunHost& host, NumberingPlan plan)
    : ws_(ws), options_(options), host_(host), plan_(plan) {}

// Words and comma items are both taken from a source before the run, under the words' line.
std::string extractionLog(ItemMode, std::size_t file) {
    // `file` counts from 1 here, unlike in sourceName() and recordTallyLog(), which count from 0.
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
        // Runs as soon as the items are taken, even after a cancel: without keepSources, a
        // cancelled run can leave its source emptied.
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
        // A cancelled walk skips the removal of blanks, but the caret is still set and the source
        // is shown again below.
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
    const bool lines = options_.mode == ItemMode::Lines;
    const bool header = lines && options_.header;
    // Taken off before the comparison is made, so that a header is neither matched with other
    // lines nor counted as a record without its key.
    if (header) {
        takeHeader(ws_.SynEditTemp1, header1_);
        takeHeader(ws_.SynEditTemp2, header2_);
    }
    if (lines) {
        if (const std::string key = recordKeyLog(options_.recordKey); !key.empty()) host_.appendLog(key);
    }
    if (const std::string keys = keyOptionsLog(options_); !keys.empty()) host_.appendLog(keys);
    host_.appendLog("Checking for duplicates...");
    Comparison comparison(ws_, equalityFor(options_), host_, plan_);
    if (lines && options_.recordKey.kind != RecordKeyKind::Whole) {
        // Numbered now, so the log tells of records without their key before the steps.
        if (comparison.classify()) return cancelled;
        for (const Source source : {Source::One, Source::Two}) {
            const std::size_t file = source == Source::One ? 0 : 1;
            for (const std::string& line : recordTallyLog(options_.recordKey, comparison.tally(source), file,
                                                          sourceName(options_, file))) {
                host_.appendLog(line);
            }
        }
    }

    if (options_.stripInternalDuplicates) {
        // Cleared before each strip and again before the duplicates are gathered, so nothing left
        // in this list by one step can mix with the next.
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
    completePage(Page::Duplicates);

    if (options_.buildExcluded) {
        host_.appendLog("Preparing file 1 with duplicates excluded...");
        if (comparison.excluded(Source::One)) return cancelled;
        host_.appendLog("Preparing file 2 with duplicates excluded...");
        if (comparison.excluded(Source::Two)) return cancelled;
        completePage(Page::Excluded);
    }

    ws_.SynEditJoinedWithNoDupes.clear();
    ws_.SynEditJoinedWithDupes.clear();
    if (options_.buildJoined) {
        host_.appendLog("Build joined version with duplicates included once...");
        if (comparison.joinedFrom(Source::One)) return cancelled;
        if (comparison.joinedFrom(Source::Two)) return cancelled;
        // The page is completed after the first joined list; a cancel during the second one leaves
        // it completed.
        completePage(Page::Joined);
        host_.appendLog("Build joined version with duplicates excluded...");
        if (comparison.joinedWithoutDuplicates()) {
            return cancelled;
        }
    }

    if (header) {
        // Placed once every step is done: later steps read the earlier results.
        putHeader(ws_.SynEditDuplicates, header1_);
        // Lists that were not built must stay empty, not hold a lone header.
        if (options_.buildExcluded) {
            putHeader(ws_.SynEditfile1noDuplicates, header1_);
            putHeader(ws_.SynEditfile2noDuplicates, header2_);
        }
        if (options_.buildJoined) {
            // The joined lists draw on both sources but carry one header, that of file 1.
            putHeader(ws_.SynEditJoinedWithDupes, header1_);
            putHeader(ws_.SynEditJoinedWithNoDupes, header1_);
        }
        for (const Page page : pagesDone_) host_.selectPage(page);
    }
    host_.appendLog(kDoneLog);
    return RunOutcome::Completed;
}

// This condition must match `header` in execute(): pages held back here are selected only in its
// final header block, and a cancelled run never gets there.
void ProcessingRun::completePage(Page page) {
    if (options_.mode == ItemMode::Lines && options_.header) {
        pagesDone_.push_back(page);
    } else {
        host_.selectPage(page);
    }
}

}  // namespace twinlex
