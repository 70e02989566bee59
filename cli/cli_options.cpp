/*
 * Turns the command line into a Parsed value, and builds the help text and the bash completion
 * script from the same option table. Parser walks the arguments, gathers file names, finds the
 * table row of an option and calls that row's apply function, which writes into Parsed and returns
 * an error text, empty on success. Checks that depend on several options or on the number of files
 * wait until the line has been read, because options may come in any order and after the files.
 * The first error, or a request for help or version, moves the action off Run, and the rest of the
 * line is then skipped.
 */
#include "cli/cli_options.h"

#include "cli/cli_bounded.h"
#include "documents/FileAccess.h"
#include "engine/Results.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

namespace twinlex::cli {

namespace {

using Action = Parsed::Action;

// Accepts the full name of a result or its short one, by exact match. An unknown name gives
// nullopt, and setPrint words the error.
std::optional<Result> resultByName(std::string_view name) {
    for (const auto& info : kResults)
        if (info.cliName == name || info.cliShortName == name) return info.result;
    return std::nullopt;
}

std::string resultNames() {
    std::string names;
    for (const auto& info : kResults) {
        // Compares addresses to spot the last entry, so the loop must take its entries by
        // reference; a copy would not match and " or " would be lost.
        if (!names.empty()) names += &info == &kResults.back() ? " or " : ", ";
        names += info.cliName;
    }
    return names;
}

// fileK-excluded for a K past the second file (file1- and file2-excluded are in kResults).
std::optional<std::size_t> excludedNumber(std::string_view name) {
    constexpr std::string_view head = "file";
    constexpr std::string_view tail = "-excluded";
    // The two parts cannot overlap, as "file" has no '-', so a name that passes has at least 13
    // characters and the length worked out below cannot wrap. "file-excluded" passes here with no
    // digits and is refused by the next check.
    if (!name.starts_with(head) || !name.ends_with(tail)) return std::nullopt;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // At most nine digits keeps k at 999999999 or less, which fits even a 32-bit size_t, so the
    // loop needs no overflow check. Refusing a leading zero leaves each number one spelling:
    // file3-excluded is taken, file03-excluded is not.
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return std::nullopt;
    std::size_t k = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + static_cast<std::size_t>(c - '0');
    }
    // Numbers 1 and 2 give nullopt so that setPrint goes on to look them up by name in kResults.
    return k > 2 ? std::optional(k) : std::nullopt;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
    // row and column stand for empty prefixes, reached by deletions or insertions alone, so the
    // recurrence can start at 1 and empty input needs no special case.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours counts as one edit: "hepl" to "help" costs 1 here, where two
            // replacements would cost 2. It reads two rows and two columns back, hence the bounds
            // on i and j.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known long option a mistyped one most likely meant: the only one it begins, or one a few
// edits away (more allowed for longer names). None when nothing is that close.
std::optional<std::string> nearestLongOption(std::string_view typed) {
    // A prefix counts from three characters on and must be shorter than the name. "mem" begins
    // only memory-limit and so suggests it, though nine edits apart; "ignore" begins two names, so
    // the prefix rule does not decide and edit distance is left to.
    const auto begun = [&](std::string_view name) {
        return typed.size() >= 3 && name.size() > typed.size() && name.starts_with(typed);
    };
    const auto& rows = optionTable();
    const auto begunCount =
        std::count_if(rows.begin(), rows.end(), [&](const OptionRow& row) { return begun(row.longName); });
    std::optional<std::string> nearest;
    // Five typed letters allow 2 edits, ten allow 3; fewer than five allow 1. Once a name is
    // found, best shrinks to its distance.
    std::size_t best = 1 + typed.size() / 5;  // the most edits still called close
    for (const OptionRow& row : rows) {
        const std::string_view name = row.longName;
        if (begunCount == 1 && begun(name)) return std::string(name);
        const std::size_t distance = editDistance(typed, name);
        // The first name may use up the whole allowance, but a later one must be strictly closer,
        // so the earlier table row wins a tie.
        if (distance <= best && (!nearest || distance < best)) {
            nearest = std::string(name);
            best = distance;
        }
    }
    return nearest;
}

// Holds the state of one pass over the arguments. Methods report problems through fail() and
// return, with no exceptions of their own; callers look at done() to know whether to go on.
class Parser {
public:
    // Keeps a reference, so the argument vector must outlive the parser. parseArguments meets this
    // by using the parser within a single expression.
    explicit Parser(const std::vector<std::string_view>& args) : args_(args) {}

    // Main loop. next_ is moved here and also by value(), which consumes the argument after an
    // option that needs one. The result is moved out at the end, so a parser serves one call.
    Parsed parse() {
        bool optionsEnded = false;
        for (next_ = 0; next_ < args_.size() && !done();) {
            const std::string_view arg = args_[next_++];
            // A lone "-" means standard input and is kept as a file name. This test comes first so
            // that after "--" even names such as "-q" are files.
            if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
                addFile(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg.starts_with("--")) {
                longOption(arg.substr(2));
            } else {
                shortOptions(arg.substr(1));
            }
        }
        // Skipped after --help or --version, which therefore work without any file names, and
        // after an error that has already been reported.
        if (!done()) checkFiles();
        return std::move(parsed_);
    }

private:
    // Any action other than Run ends the parse, whether it came from fail() or from a row's act
    // function.
    bool done() const { return parsed_.action != Action::Run; }

    // Keeps the first error: once the action has left Run, later messages are dropped. It also
    // means a failure cannot replace a help request seen earlier on the line.
    void fail(std::string message) {
        if (done()) return;
        parsed_.action = Action::UsageError;
        parsed_.error = std::move(message);
    }

    void addFile(std::string_view file) { files_.emplace_back(file); }

    // Holds the checks that need the final list of files. They run from the most basic to the most
    // specific, each returning at once, so the user sees one message.
    void checkFiles() {
        if (files_.size() < 2) {
            fail(files_.empty() ? "missing FILE1 and FILE2" : "missing FILE2");
            return;
        }
        if (std::count(files_.begin(), files_.end(), "-") > 1) {
            fail(files_.size() == 2 ? "standard input ('-') can be only one of the two files"
                                    : "standard input ('-') can be only one of the files");
            return;
        }
        const auto& k = parsed_.options.printExcluded;
        // setPrint could not bound the number, since files may follow the option. With three
        // files, file3-excluded passes and file4-excluded is refused here.
        if (k && *k > files_.size()) {
            fail("unknown result 'file" + std::to_string(*k) + "-excluded' with " +
                 std::to_string(files_.size()) + " files (use duplicates, file1-excluded to file" +
                 std::to_string(files_.size()) +
                 "-excluded, joined-with-duplicates-once or joined-without-duplicates)");
            return;
        }
        // The run in limited memory compares two files, without counts.
        const auto& limit = parsed_.options.memoryLimit;
        // A limit of 0 passes, because it turns limiting off and so restricts neither the number
        // of files nor the other options. The message below tests the conditions in the same order
        // as this line.
        if (limit && *limit > 0 && (files_.size() > 2 || parsed_.options.counts || parsed_.options.run.header)) {
            fail(files_.size() > 2            ? "option '--memory-limit' takes two files"
                 : parsed_.options.counts ? "option '--memory-limit' cannot be given with '--counts'"
                                          : "option '--memory-limit' cannot be given with '--header'");
            return;
        }
        // Comes before the files are handed over, so options.files is filled only when every check
        // has passed.
        if (!checkKey()) return;
        parsed_.options.files = files_;
    }

    // The record key's options, read once all are known (--header and --csv may come after).
    bool checkKey() {
        // Reads the texts stored by keepKeyText and fills run.recordKey and, for --field,
        // options.fields. Returns false after reporting an error through fail().
        RunOptions& run = parsed_.options.run;
        const Parsed::KeyTexts& texts = parsed_.keyTexts;
        const std::pair<const char*, const std::optional<std::string>*> kinds[] = {
            {"--field", &texts.field}, {"--chars", &texts.chars}, {"--key-pattern", &texts.pattern}};
        // Remembers the first key option found, so that a second one can be reported with both
        // names. It stays null when no key option was given, which the mode check below relies on.
        const char* kind = nullptr;
        for (const auto& [name, text] : kinds) {
            if (!*text) continue;
            if (kind) {
                fail(std::string("options '") + kind + "' and '" + name +
                     "' cannot be given together (one key kind per run)");
                return false;
            }
            kind = name;
        }
        // Null for whole lines, the only mode that goes with a key or a header. The final mode
        // counts, so where --words stood on the line does not matter.
        const char* mode = run.mode == ItemMode::Words ? "--words" : run.mode == ItemMode::CommaItems ? "--items=comma" : nullptr;
        if (mode && (kind || run.header)) {
            fail(std::string("option '") + (kind ? kind : "--header") + "' cannot be given with '" + mode +
                 "' (a key or header is taken from lines)");
            return false;
        }
        // Done whatever the key kind, so a delimiter that parseDelimiter refuses is an error even
        // without --field. The csv flag is passed along because the default delimiter depends on
        // it.
        const auto delimiter = parseDelimiter(texts.delimiter.value_or(""), run.recordKey.csv);
        if (!delimiter.ok()) return failWith("--delimiter", delimiter.error);
        run.recordKey.delimiter = delimiter.value;
        if (texts.field) {
            // The header flag is passed because fields may be named only when there are headers,
            // one reason why this text cannot be parsed when --field is met.
            auto lists = parseFieldLists(*texts.field, run.header);
            if (!lists.ok()) return failWith("--field", lists.error);
            run.recordKey.kind = RecordKeyKind::Fields;
            parsed_.options.fields = std::move(lists.value);
            // Without names, the LISTs stand as they are; with them, they are resolved per file.
            for (const FieldRefs& refs : parsed_.options.fields) {
                auto list = unnamedFieldList(refs);
                // A LIST that cannot be turned into plain numbers ends the loop without an error;
                // the parsed references stay complete in options.fields.
                if (!list.ok()) break;
                run.recordKey.lists.push_back(std::move(list.value));
            }
        } else if (texts.chars) {
            auto lists = parseCharLists(*texts.chars);
            if (!lists.ok()) return failWith("--chars", lists.error);
            run.recordKey.kind = RecordKeyKind::Chars;
            run.recordKey.lists = std::move(lists.value);
        } else if (texts.pattern) {
            // Compiling here makes a faulty expression a usage error, found before the run starts.
            auto pattern = compileKeyPattern(*texts.pattern);
            if (!pattern.ok()) return failWith("--key-pattern", pattern.error);
            run.recordKey.kind = RecordKeyKind::Pattern;
            run.recordKey.pattern = std::move(pattern.value);
        }
        return true;
    }

    // Returns false so that checkKey can report an error and leave in one statement.
    bool failWith(const char* option, const std::string& error) {
        fail(std::string("option '") + option + "': " + error);
        return false;
    }

    // Takes the value of an option: attached (--print=x, -px) or the next argument.
    std::optional<std::string_view> value(std::string_view shown,
                                          std::optional<std::string_view> attached) {
        // An attached but empty value, as in --print=, is an error and does not fall back to the
        // next argument.
        if (attached) {
            if (!attached->empty()) return attached;
            fail("option '" + std::string(shown) + "' needs a value");
            return std::nullopt;
        }
        if (next_ >= args_.size() || args_[next_].empty()) {
            fail("option '" + std::string(shown) + "' needs a value");
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like, so "-o -q" names a folder "-q" and
        // does not set quiet. Moving next_ past it keeps parse() from reading it again as a file
        // or option.
        return args_[next_++];
    }

    // The names an error message gives an option: "-o, --output-dir" or "--temp-dir".
    static std::string names(const OptionRow& row) {
        // Names both forms from the table, whereas shown elsewhere is the form the user typed. An
        // option given once as -o and once as --output-dir is thus reported under a name that
        // covers both.
        std::string shown;
        if (row.shortName != 0) shown = std::string("-") + row.shortName + ", ";
        return shown + "--" + std::string(row.longName);
    }

    // Common end of long and short options. It settles the value first, then the check for
    // repeats, then runs the row's function, so a repeated option that also lacks its value is
    // reported for the value.
    void apply(const OptionRow& row, std::string_view shown, std::optional<std::string_view> attached) {
        std::optional<std::string_view> given;
        if (row.takesValue()) {
            given = value(shown, attached);
            if (!given) return;
        } else if (row.takesOptionalValue()) {
            // An optional value counts only when attached; the next argument is left to be read as
            // a file or an option of its own.
            given = attached;
        } else if (attached) {
            return fail("option '" + std::string(shown) + "' takes no value");
        }
        // The index comes from the row's address, so row must refer to an element of optionTable()
        // itself; a copy would give a meaningless index into seen_.
        const auto index = static_cast<std::size_t>(&row - optionTable().data());
        // Only rows marked once are refused a second time. For the others the function runs again,
        // so of --items=comma followed by --words the later one decides the mode.
        if (row.once && seen_[index]) return fail("option '" + names(row) + "' given twice");
        seen_[index] = true;
        // An empty string means success. A function may also change the action itself, as act
        // does, which ends the parse without an error.
        std::string error = row.apply(parsed_, shown, given);
        if (!error.empty()) fail(std::move(error));
    }

    void longOption(std::string_view body) {
        std::optional<std::string_view> attached;
        // Splits at the first '=', so a value may contain more of them: --key-pattern=a=b gives
        // the value "a=b". A body without '=' leaves attached empty, which value() tells apart
        // from an attached empty text.
        if (const auto eq = body.find('='); eq != std::string_view::npos) {
            attached = body.substr(eq + 1);
            body = body.substr(0, eq);
        }
        const std::string shown = "--" + std::string(body);
        const auto& rows = optionTable();
        const auto known =
            std::find_if(rows.begin(), rows.end(), [&](const OptionRow& row) { return row.longName == body; });
        // Only the exact name is accepted; a prefix or a misspelling yields a suggestion in the
        // message and is not acted on.
        if (known == rows.end()) {
            std::string message = "unknown option '" + documents::shownName(shown) + "'";
            if (const auto near = nearestLongOption(body)) message += "; did you mean --" + *near + "?";
            return fail(std::move(message));
        }
        apply(*known, shown, attached);
    }

    // A group of short options such as -q, -qh, -oDIR or -qp duplicates.
    void shortOptions(std::string_view group) {
        const auto& rows = optionTable();
        // Stops as soon as the action changes, so in -hx the x is not examined once h has asked
        // for help.
        for (std::size_t i = 0; i < group.size() && !done(); ++i) {
            const char c = group[i];
            const std::string shown = std::string("-") + c;
            const auto known =
                std::find_if(rows.begin(), rows.end(), [&](const OptionRow& row) { return row.shortName == c; });
            if (known == rows.end()) return fail("unknown option '" + documents::shownName(shown) + "'");
            if (known->takesValue()) {
                // An option that needs a value ends the group and takes what is left of it:
                // -qpduplicates sets quiet, then prints duplicates. With nothing left, as in -qp
                // duplicates, the null attached value makes value() use the next argument.
                const std::string_view rest = group.substr(i + 1);
                return apply(*known, shown, rest.empty() ? std::nullopt : std::optional(rest));
            }
            apply(*known, shown, std::nullopt);
        }
    }

    // The views in this vector are copied into strings wherever they are stored, so the parser's
    // result does not depend on them for file names, keys or folders.
    const std::vector<std::string_view>& args_;
    std::size_t next_ = 0;
    std::vector<std::string> files_;
    // One flag per table row, in table order, sized from the same table that apply() indexes.
    std::vector<bool> seen_ = std::vector<bool>(optionTable().size());
    Parsed parsed_;
};

}  // namespace

// The temporary parser lives until the end of this expression, and its result is returned by
// value.
Parsed parseArguments(const std::vector<std::string_view>& args) { return Parser(args).parse(); }

namespace {

// ---- What each option does ----

using Value = std::optional<std::string_view>;

// The row's choice `value` is, or the error listing the choices.
std::optional<std::size_t> choice(const std::vector<std::string_view>& choices, std::string_view value) {
    // Returns the position in the list, not the text, so callers can map it to an enumerator by
    // index.
    const auto found = std::find(choices.begin(), choices.end(), value);
    if (found == choices.end()) return std::nullopt;
    return static_cast<std::size_t>(found - choices.begin());
}
std::string choiceList(const std::vector<std::string_view>& choices) {
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Separates the last choice with " or ", giving "lines, words or comma".
        if (i > 0) list += i + 1 == choices.size() ? " or " : ", ";
        list += choices[i];
    }
    return list;
}
// The order of these lists matters to the functions below, which use a position as the choice.
// They are initialized at program start and makeTable reads them, so optionTable() must not be
// first called from another file's static initializer, which might run earlier.
const std::vector<std::string_view> kItemModes{"lines", "words", "comma"};
const std::vector<std::string_view> kCaseFolds{"unicode", "ansi"};
const std::vector<std::string_view> kNormalForms{"nfc", "nfkc"};

// The value is read without a test: Parser::apply guarantees one only for rows whose takesValue()
// holds. The same goes for the functions below that dereference their Value at once.
std::string setItemMode(Parsed& parsed, std::string_view shown, Value name) {
    const auto k = choice(kItemModes, *name);
    if (!k) {
        return "unknown value '" + std::string(*name) + "' for '" + std::string(shown) + "' (use " +
               choiceList(kItemModes) + ")";
    }
    // Must list the modes in the order of kItemModes, as the index found there is used here.
    constexpr ItemMode kModes[] = {ItemMode::Lines, ItemMode::Words, ItemMode::CommaItems};
    parsed.options.run.mode = kModes[*k];
    return {};
}

// --ignore-case=ansi is plain --ignore-case; =unicode folds every letter.
std::string setCaseFold(Parsed& parsed, std::string_view shown, Value name) {
    if (name && !choice(kCaseFolds, *name)) {
        return "unknown value '" + documents::shownName(*name) + "' for '" + std::string(shown) + "' (use " +
               choiceList(kCaseFolds) + ")";
    }
    parsed.options.run.ignoreCase = true;
    // Without a value the comparison is false, which selects the ASCII folding. It also resets the
    // flag, so --ignore-case after --ignore-case=unicode goes back to ASCII.
    parsed.options.run.unicodeCase = name == "unicode";
    return {};
}

std::string setNormalForm(Parsed& parsed, std::string_view shown, Value name) {
    const auto k = choice(kNormalForms, *name);
    if (!k) {
        return "unknown value '" + documents::shownName(*name) + "' for '" + std::string(shown) + "' (use " +
               choiceList(kNormalForms) + ")";
    }
    // Position 0 is nfc, so a third form added to kNormalForms would need more than this two-way
    // test.
    parsed.options.run.normalForm = *k == 0 ? NormalForm::Nfc : NormalForm::Nfkc;
    return {};
}

std::string setPrint(Parsed& parsed, std::string_view, Value name) {
    // Results of a third or later file go into printExcluded, the named ones into print. The row
    // is marked once, so a command line that parses sets at most one of the two.
    if (const auto k = excludedNumber(*name)) {
        parsed.options.printExcluded = k;
        return {};
    }
    const auto result = resultByName(*name);
    if (!result) {
        return "unknown result '" + documents::shownName(*name) + "' (use " + resultNames() +
               ", or fileK-excluded for a K-th file)";
    }
    parsed.options.print = result;
    return {};
}

std::string setMemoryLimit(Parsed& parsed, std::string_view, Value text) {
    const ParsedSize size = parseMemorySize(*text);
    if (!size.bytes) return "option '--memory-limit': " + size.error;
    // Stores 0 as a limit that was set, distinct from no limit given; checkFiles depends on that
    // difference.
    parsed.options.memoryLimit = size.bytes;
    return {};
}

// --threads N: a whole number from 1 to kMaxThreads.
std::string setThreads(Parsed& parsed, std::string_view, Value text) {
    constexpr std::size_t kMaxThreads = 1024;
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), n);
    // Testing end refuses trailing text: "4x" parses as 4 but stops at the x. An overflowing
    // number or one with no digits sets error, and from_chars accepts neither a sign nor leading
    // spaces here. 1024 passes, 1025 does not.
    if (error != std::errc() || end != text->data() + text->size() || n < 1 || n > kMaxThreads) {
        return "option '--threads' takes a number of threads from 1 to " + std::to_string(kMaxThreads) +
               " (as --threads 4), not '" + documents::shownName(*text) + "'";
    }
    parsed.options.threads = n;
    return {};
}

// A flag that sets one member of Options or of its RunOptions.
template <auto member, auto value>
std::string set(Parsed& parsed, std::string_view, Value) {
    // Picks the target at compile time from the member pointer's class: &Options::counts applies
    // to options, while &RunOptions::trim does not and goes to options.run. The table can thus
    // name either kind the same way.
    if constexpr (requires { parsed.options.*member; }) {
        parsed.options.*member = value;
    } else {
        parsed.options.run.*member = value;
    }
    return {};
}

// Leaves Run, so the parser stops at this option: --help followed by an unknown option shows help,
// while the reverse order reports the unknown option.
template <Parsed::Action action>
std::string act(Parsed& parsed, std::string_view, Value) {
    parsed.action = action;
    return {};
}

template <auto member>
std::string setText(Parsed& parsed, std::string_view, Value text) {
    // Copies the text, so the stored option does not depend on how long the arguments live.
    parsed.options.*member = std::string(*text);
    return {};
}

// A record key option's text: checkKey reads them all once the command line is known.
template <auto member>
std::string keepKeyText(Parsed& parsed, std::string_view, Value text) {
    // Only stores the text, since its meaning may depend on --csv or --header later on the line;
    // an error in it therefore shows up after the errors about files.
    parsed.keyTexts.*member = std::string(*text);
    return {};
}

std::string setCsv(Parsed& parsed, std::string_view, Value) {
    parsed.options.run.recordKey.csv = true;
    return {};
}

// Each row gives the short name (0 for none), long name, value as shown in help, help text,
// completion kind, choices, whether it may be given only once, and the function to run. The
// value's first character also carries meaning: bashCompletion looks for '='. Help lines are
// broken by hand, and helpText adds the indent.
std::vector<OptionRow> makeTable() {
    using enum Completion;
    // In the order --help lists them.
    return {
        {0, "items", "=lines|words|comma", R"(what an item is: a whole line (lines, the
default), a word (words), or a comma-separated
value (comma: the values between commas and line
ends, trimmed, empty ones dropped; a value in
double quotes may hold commas, and "" stands for
one quote in it; text after the closing quote is
kept, so "ab"cd is abcd))", Choices, kItemModes, false, setItemMode},
        {0, "words", "", "the same as --items=words", None, {}, false,
         set<&RunOptions::mode, ItemMode::Words>},
        {0, "trim", "", R"(trim spaces at both ends of each line (lines mode;
no effect on words or comma items))", None, {}, false, set<&RunOptions::trim, true>},
        {0, "ignore-case", "[=ansi|unicode]", R"(compare ignoring case: of ASCII letters (ansi, the
default), or of every letter by Unicode full case
folding (unicode: 'straße' matches 'STRASSE', no
locale rules). With a normal form, ansi folds
after composing, so D + U+0307 and d + U+0307
stop matching (alone they match); unicode
matches them, as the Unicode Standard's
caseless matching does)", Choices, kCaseFolds, false, setCaseFold},
        {0, "normalize", "=nfc|nfkc", R"(compare items in Unicode normal form NFC (an
accent typed as a combining mark matches the
precomposed letter) or NFKC (also compatibility
forms, such as the 'fi' ligature))", Choices, kNormalForms, false, setNormalForm},
        {0, "ignore-space-change", "", R"(compare treating each run of white space as one
space and ignoring white space at both ends
(results still show each item as it is written))", None, {}, false,
         set<&RunOptions::ignoreSpaceChanges, true>},
        {0, "counts", "", R"(start each printed or written item with its
number of occurrences in each file, then a tab
per count ('2<TAB>1<TAB>apple'); counted before
internal duplicates are stripped, by the compare
options above)", None, {}, false, set<&Options::counts, true>},
        {0, "field", " LIST", R"(compare lines by fields: LIST is N, N-M, N- or -M
joined by commas, counted from 1 ('2', '1,3-4');
one LIST per file joined by '/' ('2/1'), the
last repeating for the files after it. With
headers a field may be named by its header
text, matched exactly ('email/e-mail').
The key steps (the compare options above) apply
to each field; results show whole lines. A line without the
field equals only a line of the same whole text
that lacks it too; the log counts such lines)", None, {}, true, keepKeyText<&Parsed::KeyTexts::field>},
        {0, "delimiter", " CHAR", R"(the one character between fields (default tab;
comma for CSV))", None, {}, true, keepKeyText<&Parsed::KeyTexts::delimiter>},
        {0, "csv", "", R"(fields as CSV: a field in double quotes may hold
the delimiter, and "" stands for one quote in it
(a line break inside quotes is not supported:
each line is a record; a quote left open runs to
the line's end, and the log counts such lines))", None, {}, false, setCsv},
        {0, "chars", " LIST", "compare lines by characters, LIST as for fields", None, {}, true,
         keepKeyText<&Parsed::KeyTexts::chars>},
        {0, "key-pattern", " REGEX", R"(compare lines by the first group of REGEX (RE2
syntax, in time linear in the line), or by its
whole match without groups; a line it does not
match is a line without its key
(one key option a run; lines mode only; trimmed
lines give their keys trimmed))", None, {}, true, keepKeyText<&Parsed::KeyTexts::pattern>},
        {0, "header", "", R"(the first line of each file is its header: not
compared nor counted, written once at the top of
each result built (file 1's, and file K's on
fileK-excluded), without counts. An empty file
has no header)", None, {}, false, set<&RunOptions::header, true>},
        {0, "keep-internal-duplicates", "", R"(do not strip repeats inside each text first
(stripping keeps the last occurrence of an item))", None, {}, false,
         set<&RunOptions::stripInternalDuplicates, false>},
        {0, "no-excluded", "", "do not build the two excluded versions", None, {}, false,
         set<&RunOptions::buildExcluded, false>},
        {0, "no-joined", "", "do not build the two joined versions", None, {}, false,
         set<&RunOptions::buildJoined, false>},
        {0, "final-empty-line", "", R"(a line break at the very end of a text starts an
empty last item, as the window reads files)", None, {}, false, set<&Options::finalEmptyLine, true>},
        {'o', "output-dir", " DIR", R"(write all five results into DIR (created if
missing) in the window's saved format, UTF-16 LE
with signature and CR LF between items:
duplicates.txt, file1-excluded.txt,
file2-excluded.txt,
joined-with-duplicates-once.txt,
joined-without-duplicates.txt (with N files,
N + 3 files: one fileK-excluded.txt per file); a
result that was not built is written empty (the
two bytes FF FE))", Directory, {}, true, setText<&Options::outputDir>},
        {0, "utf8", "", R"(with -o, write UTF-8 without signature instead,
each item followed by LF (the last one too); a
result that was not built is an empty file)", None, {}, false, set<&Options::utf8, true>},
        {'p', "print", " RESULT", R"(write one result to standard output as UTF-8, each
item followed by LF; RESULT is the name of its
-o file without '.txt': duplicates,
file1-excluded, file2-excluded,
joined-with-duplicates-once or
joined-without-duplicates (the older names
excluded1, excluded2 and joined still work); with
more files, fileK-excluded for file K)", Result, {}, true, setPrint},
        {0, "memory-limit", " SIZE", R"(keep the run's memory under SIZE (a number with K,
M or G, as 512M or 2G) by comparing through
temporary files: the results are the same, in
the same order. Without it, a run whose inputs
would need more memory than the system has
available does so by itself and says so in the
log; 0 turns that off. The temporary files take
about twice the inputs' size plus 12 bytes per
item (standard input is kept there too), are
never visible in the folder, and are gone when
the run ends, however it ends)", None, {}, true, setMemoryLimit},
        {0, "temp-dir", " DIR", R"(where a run in limited memory puts its temporary
files
(default: $TMPDIR, else /tmp))", Directory, {}, true, setText<&Options::tempDir>},
        {0, "threads", " N", R"(read and split the inputs on N threads (default:
as many as the cores this process may use; 1:
each input on one thread))", None, {}, false, setThreads},
        {'v', "verbose", "", R"(show the log even where standard error is not a
terminal)", None, {}, false, set<&Options::verbose, true>},
        {'q', "quiet", "", R"(no log and no progress, even on a terminal (wins
over -v))", None, {}, false, set<&Options::quiet, true>},
        {'h', "help", "", "show this help and exit", None, {}, false, act<Parsed::Action::Help>},
        {0, "version", "", "show the version and exit", None, {}, false, act<Parsed::Action::Version>},
    };
}

// Ends with an empty line, which sets the list of options apart from the text above it.
constexpr std::string_view kHelpHead = R"(Usage: twinlex-cli [OPTIONS] FILE1 FILE2 [FILE3 ...]
Compare two lists of text item by item and build five results: the items found
in both (duplicates), each list without them (file1-excluded, file2-excluded),
both lists joined with the common items once (joined-with-duplicates-once) and
joined without the common items (joined-without-duplicates).

With more than two files the results generalise: duplicates are the items
found in every file (in FILE1's order); fileK-excluded, for each file K, its
items found in no other file; joined-with-duplicates-once every distinct item
once (the duplicates, then each file's items not yet listed, file by file);
joined-without-duplicates the items found in exactly one file, file by file.
Two files give exactly the two-file results.

A file is read whole, unless memory is limited (see below). Its encoding is
taken from its signature (UTF-16 LE or BE, UTF-8); without one it is UTF-8 if
valid, else Windows-1252. Lines end at LF, CR, CR LF or U+2028. A line break at the very end of a text ends its last line,
as in POSIX text files: 'x\ny\n' is two items, and a text that is only a line
break is one empty item. FILE may be '-' for standard input, for one of the
files.

)";

// Starts with a line break of its own: the last option's help already ends its line, so this one
// leaves an empty line between.
constexpr std::string_view kHelpTail = R"(
-o and -p may be given together. Without either, the number of items of each
result is written to standard output, one 'NAME COUNT' line per result (NAME
as short as -p takes it: duplicates, excluded1, excluded2, joined,
joined-without-duplicates; excludedK for each file K), with '(not built)'
after the count of a result that was switched off.
Options may also follow the file names; '--' ends the options.

Log: when standard error is a terminal, or with -v, the run's log lines go
there, with a progress bar during long steps; -q silences them. Where TERM is
dumb or unset, or standard error is not a terminal, no escape sequence is sent
and the bar becomes an occasional plain line. Errors always show. Results and
counts go only to standard output or to files.

Exit status:
  0    done
  1    a file could not be read or written (the reason is on standard error;
       with -o, no result file is replaced unless all five were written)
  2    bad usage (an unknown option or value, '-' given twice, a result
       fileK-excluded past the number of files), or a memory limit too small
       for the inputs (the message names the smallest workable limit)
  130  interrupted (Ctrl-C): a run stopped before its end writes nothing; a
       result file is never left half-written
SIGTERM and SIGHUP stop the program as Ctrl-C does, then end it by that signal
(status 143 or 129 in a shell). A reader that closes standard output early (as
'head' does) ends the program quietly by SIGPIPE, as other shell tools end
(status 141 in a shell).
)";

// Where each option's help begins: past its names, or on the next line when they reach it.
constexpr std::size_t kHelpColumn = 30;

// All that one completion offers, as words for bash's compgen.
std::string words(const std::vector<std::string_view>& list) {
    // Words are parted by single spaces, and the caller puts them between single quotes in the
    // script, so a choice must contain neither a space nor a quote.
    std::string out;
    for (const std::string_view word : list) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Meant for rows that complete from choices or from results; any other kind would get the result
// names. For results, both names are offered where they differ, and those of third and later files
// are not among them.
std::string valueWords(const OptionRow& row) {
    if (row.completion == Completion::Choices) return words(row.choices);
    std::vector<std::string_view> names;
    for (const auto& info : kResults) {
        names.push_back(info.cliName);
        if (info.cliShortName != info.cliName) names.push_back(info.cliShortName);
    }
    return words(names);
}

}  // namespace

const std::vector<OptionRow>& optionTable() {
    // Built on the first call and kept for the program's life, so row addresses stay the same.
    // Parser relies on this when it turns a row's address into an index.
    static const std::vector<OptionRow> table = makeTable();
    return table;
}

// Puts together the head, one block per table row and the tail. Changing a row is enough to change
// its help.
std::string helpText() {
    std::string text(kHelpHead);
    // Long names without a short one line up with the long names beside short ones, once
    // those begin.
    bool shortSeen = false;
    for (const OptionRow& row : optionTable()) {
        shortSeen = shortSeen || row.shortName != 0;
        std::string head = "  ";
        if (row.shortName != 0) {
            head += std::string("-") + row.shortName + ", ";
        } else if (shortSeen) {
            head += "    ";
        }
        head += "--" + std::string(row.longName) + std::string(row.value);
        const std::string indent(kHelpColumn, ' ');
        // At least two spaces must part the names from the help. "  --keep-internal-duplicates" is
        // 28 characters and just fits in 30; "  --ignore-case[=ansi|unicode]" is 30, so its help
        // begins on the next line.
        if (head.size() + 2 <= kHelpColumn) {
            head.resize(kHelpColumn, ' ');
        } else {
            head += '\n' + indent;
        }
        text += head;
        // Copies the help line by line, indenting all but the first, which head has already
        // placed. The last line has no '\n', so find gives npos, min cuts that to the size, and at
        // becomes size + 1, which ends the loop. A help text ending in '\n' would add a line of
        // only spaces.
        for (std::size_t at = 0; at <= row.help.size();) {
            const std::size_t end = std::min(row.help.find('\n', at), row.help.size());
            if (at > 0) text += indent;
            text.append(row.help.substr(at, end - at));
            text += '\n';
            at = end + 1;
        }
    }
    text += kHelpTail;
    return text;
}

// Gathers the long names in longs and one shell case branch per option with a value in valueCases,
// then sets both into a fixed script.
std::string bashCompletion() {
    std::string longs;
    std::string valueCases;
    for (const OptionRow& row : optionTable()) {
        const std::string name = "--" + std::string(row.longName);
        if (!longs.empty()) longs += ' ';
        longs += name;
        // The '=' is part of the offered word, and the script looks for it to leave out the space
        // after the completed name, so the value can be typed right on.
        if (!row.value.empty() && row.value.front() == '=') longs += '=';
        // An option without a value gets no branch, so the word after it is completed like any
        // other.
        if (row.value.empty()) continue;
        std::string names = name;
        if (row.shortName != 0) names = std::string("-") + row.shortName + '|' + names;
        std::string offer;
        switch (row.completion) {
            // Returns without offers, so that free text such as a number or an expression does not
            // bring up file names.
            case Completion::None: offer = "return"; break;
            case Completion::Directory: offer = "_filedir -d; return"; break;
            case Completion::Choices:
            case Completion::Result:
                offer = "COMPREPLY=($(compgen -W '" + valueWords(row) + "' -- \"$cur\")); return";
                break;
        }
        // A value that is only ever attached is completed only after '='.
        if (row.takesOptionalValue()) offer = "if $split; then " + offer + "; fi";
        valueCases += "        " + names + ") " + offer + " ;;\n";
    }
    // The branches for values run first and return. A split word that no branch handled then gets
    // no offers, a word starting with '-' gets the long options, and the rest file names.
    return "# bash completion for twinlex-cli, made from its option table by the build.\n"
           "_twinlex_cli() {\n"
           "    local cur prev words cword split\n"
           "    _init_completion -s || return\n"
           "    case $prev in\n" +
           valueCases +
           "    esac\n"
           "    $split && return\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" + longs + "' -- \"$cur\"))\n"
           "        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
           "        return\n"
           "    fi\n"
           "    _filedir\n"
           "} &&\n"
           "    complete -F _twinlex_cli twinlex-cli\n";
}

}  // namespace twinlex::cli
