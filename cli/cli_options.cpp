#include "cli/cli_options.h"

#include "cli/cli_bounded.h"
#include "documents/FileAccess.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

namespace twinlex::cli {

namespace {

using Action = Parsed::Action;

std::optional<Result> resultByName(std::string_view name) {
    for (const auto& info : kResults)
        if (info.cliName == name || info.cliShortName == name) return info.result;
    return std::nullopt;
}

std::string resultNames() {
    std::string names;
    for (const auto& info : kResults) {
        if (!names.empty()) names += &info == &kResults.back() ? " or " : ", ";
        names += info.cliName;
    }
    return names;
}

// fileK-excluded for a K past the second file (file1- and file2-excluded are in kResults).
std::optional<std::size_t> excludedNumber(std::string_view name) {
    constexpr std::string_view head = "file";
    constexpr std::string_view tail = "-excluded";
    if (!name.starts_with(head) || !name.ends_with(tail)) return std::nullopt;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return std::nullopt;
    std::size_t k = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + static_cast<std::size_t>(c - '0');
    }
    return k > 2 ? std::optional(k) : std::nullopt;
}

enum class Long {
    Items, Words, Trim, IgnoreCase, IgnoreSpaceChange, Normalize, Counts, KeepInternalDuplicates,
    NoExcluded, NoJoined, FinalEmptyLine, Utf8, OutputDir, Print, Verbose, Quiet, Help, Version,
    MemoryLimit, TempDir, Field, Chars, KeyPattern, Delimiter, Csv, Header, Threads
};

constexpr std::array<std::pair<std::string_view, Long>, 27> kLongOptions{{
    {"items", Long::Items},
    {"words", Long::Words},
    {"trim", Long::Trim},
    {"ignore-case", Long::IgnoreCase},
    {"ignore-space-change", Long::IgnoreSpaceChange},
    {"normalize", Long::Normalize},
    {"counts", Long::Counts},
    {"keep-internal-duplicates", Long::KeepInternalDuplicates},
    {"no-excluded", Long::NoExcluded},
    {"no-joined", Long::NoJoined},
    {"final-empty-line", Long::FinalEmptyLine},
    {"utf8", Long::Utf8},
    {"output-dir", Long::OutputDir},
    {"print", Long::Print},
    {"verbose", Long::Verbose},
    {"quiet", Long::Quiet},
    {"help", Long::Help},
    {"version", Long::Version},
    {"memory-limit", Long::MemoryLimit},
    {"temp-dir", Long::TempDir},
    {"field", Long::Field},
    {"chars", Long::Chars},
    {"key-pattern", Long::KeyPattern},
    {"delimiter", Long::Delimiter},
    {"csv", Long::Csv},
    {"header", Long::Header},
    {"threads", Long::Threads},
}};

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known long option a mistyped one most likely meant: the only one it begins, or one a few
// edits away (more allowed for longer names). None when nothing is that close.
std::optional<std::string> nearestLongOption(std::string_view typed) {
    const auto begun = [&](std::string_view name) {
        return typed.size() >= 3 && name.size() > typed.size() && name.starts_with(typed);
    };
    const auto begunCount = std::count_if(kLongOptions.begin(), kLongOptions.end(),
                                          [&](const auto& option) { return begun(option.first); });
    std::optional<std::string> nearest;
    std::size_t best = 1 + typed.size() / 5;  // the most edits still called close
    for (const auto& [name, _] : kLongOptions) {
        if (begunCount == 1 && begun(name)) return std::string(name);
        const std::size_t distance = editDistance(typed, name);
        if (distance <= best && (!nearest || distance < best)) {
            nearest = std::string(name);
            best = distance;
        }
    }
    return nearest;
}

class Parser {
public:
    explicit Parser(const std::vector<std::string_view>& args) : args_(args) {}

    Parsed parse() {
        bool optionsEnded = false;
        for (next_ = 0; next_ < args_.size() && !done();) {
            const std::string_view arg = args_[next_++];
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
        if (!done()) checkFiles();
        return std::move(parsed_);
    }

private:
    bool done() const { return parsed_.action != Action::Run; }

    void fail(std::string message) {
        if (done()) return;
        parsed_.action = Action::UsageError;
        parsed_.error = std::move(message);
    }

    void addFile(std::string_view file) { files_.emplace_back(file); }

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
        if (k && *k > files_.size()) {
            fail("unknown result 'file" + std::to_string(*k) + "-excluded' with " +
                 std::to_string(files_.size()) + " files (use duplicates, file1-excluded to file" +
                 std::to_string(files_.size()) +
                 "-excluded, joined-with-duplicates-once or joined-without-duplicates)");
            return;
        }
        // The run in limited memory compares two files, without counts.
        const auto& limit = parsed_.options.memoryLimit;
        if (limit && *limit > 0 && (files_.size() > 2 || parsed_.options.counts || parsed_.options.run.header)) {
            fail(files_.size() > 2            ? "option '--memory-limit' takes two files"
                 : parsed_.options.counts ? "option '--memory-limit' cannot be given with '--counts'"
                                          : "option '--memory-limit' cannot be given with '--header'");
            return;
        }
        if (!checkKey()) return;
        parsed_.options.files = files_;
    }

    // The record key's options, read once all are known (--header and --csv may come after).
    bool checkKey() {
        RunOptions& run = parsed_.options.run;
        const std::pair<const char*, const std::optional<std::string>*> kinds[] = {
            {"--field", &field_}, {"--chars", &chars_}, {"--key-pattern", &pattern_}};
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
        const char* mode = run.mode == ItemMode::Words ? "--words" : run.mode == ItemMode::CommaItems ? "--items=comma" : nullptr;
        if (mode && (kind || run.header)) {
            fail(std::string("option '") + (kind ? kind : "--header") + "' cannot be given with '" + mode +
                 "' (a key or header is taken from lines)");
            return false;
        }
        const auto delimiter = parseDelimiter(delimiter_.value_or(""), run.recordKey.csv);
        if (!delimiter.ok()) return failWith("--delimiter", delimiter.error);
        run.recordKey.delimiter = delimiter.value;
        if (field_) {
            auto lists = parseFieldLists(*field_, run.header);
            if (!lists.ok()) return failWith("--field", lists.error);
            run.recordKey.kind = RecordKeyKind::Fields;
            parsed_.options.fields = std::move(lists.value);
            // Without names, the LISTs stand as they are; with them, they are resolved per file.
            for (const FieldRefs& refs : parsed_.options.fields) {
                auto list = unnamedFieldList(refs);
                if (!list.ok()) break;
                run.recordKey.lists.push_back(std::move(list.value));
            }
        } else if (chars_) {
            auto lists = parseCharLists(*chars_);
            if (!lists.ok()) return failWith("--chars", lists.error);
            run.recordKey.kind = RecordKeyKind::Chars;
            run.recordKey.lists = std::move(lists.value);
        } else if (pattern_) {
            auto pattern = compileKeyPattern(*pattern_);
            if (!pattern.ok()) return failWith("--key-pattern", pattern.error);
            run.recordKey.kind = RecordKeyKind::Pattern;
            run.recordKey.pattern = std::move(pattern.value);
        }
        return true;
    }

    bool failWith(const char* option, const std::string& error) {
        fail(std::string("option '") + option + "': " + error);
        return false;
    }

    void setOnce(std::optional<std::string>& to, std::string_view shown,
                 std::optional<std::string_view> attached) {
        const auto text = value(shown, attached);
        if (!text) return;
        if (to) return fail("option '" + std::string(shown) + "' given twice");
        to = std::string(*text);
    }

    // Takes the value of an option: attached (--print=x, -px) or the next argument.
    std::optional<std::string_view> value(std::string_view shown,
                                          std::optional<std::string_view> attached) {
        if (attached) {
            if (!attached->empty()) return attached;
            fail("option '" + std::string(shown) + "' needs a value");
            return std::nullopt;
        }
        if (next_ >= args_.size() || args_[next_].empty()) {
            fail("option '" + std::string(shown) + "' needs a value");
            return std::nullopt;
        }
        return args_[next_++];
    }

    void setOutputDir(std::string_view shown, std::optional<std::string_view> attached) {
        const auto dir = value(shown, attached);
        if (!dir) return;
        if (parsed_.options.outputDir) return fail("option '-o, --output-dir' given twice");
        parsed_.options.outputDir = std::string(*dir);
    }

    void setPrint(std::string_view shown, std::optional<std::string_view> attached) {
        const auto name = value(shown, attached);
        if (!name) return;
        if (parsed_.options.print || parsed_.options.printExcluded) {
            return fail("option '-p, --print' given twice");
        }
        if (const auto k = excludedNumber(*name)) {
            parsed_.options.printExcluded = k;
            return;
        }
        const auto result = resultByName(*name);
        if (!result) {
            return fail("unknown result '" + documents::shownName(*name) + "' (use " + resultNames() +
                        ", or fileK-excluded for a K-th file)");
        }
        parsed_.options.print = result;
    }

    // --ignore-case=ansi is plain --ignore-case; =unicode folds every letter.
    void setCaseFold(std::string_view shown, std::string_view name) {
        if (name != "ansi" && name != "unicode") {
            return fail("unknown value '" + documents::shownName(name) + "' for '" + std::string(shown) +
                        "' (use unicode or ansi)");
        }
        parsed_.options.run.ignoreCase = true;
        parsed_.options.run.unicodeCase = name == "unicode";
    }

    void setNormalForm(std::string_view shown, std::optional<std::string_view> attached) {
        const auto name = value(shown, attached);
        if (!name) return;
        if (*name != "nfc" && *name != "nfkc") {
            return fail("unknown value '" + documents::shownName(*name) + "' for '" + std::string(shown) +
                        "' (use nfc or nfkc)");
        }
        parsed_.options.run.normalForm = *name == "nfc" ? NormalForm::Nfc : NormalForm::Nfkc;
    }

    void setItemMode(std::string_view shown, std::optional<std::string_view> attached) {
        const auto name = value(shown, attached);
        if (!name) return;
        ItemMode& mode = parsed_.options.run.mode;
        if (*name == "lines") {
            mode = ItemMode::Lines;
        } else if (*name == "words") {
            mode = ItemMode::Words;
        } else if (*name == "comma") {
            mode = ItemMode::CommaItems;
        } else {
            fail("unknown value '" + std::string(*name) + "' for '" + std::string(shown) +
                 "' (use lines, words or comma)");
        }
    }

    void setMemoryLimit(std::string_view shown, std::optional<std::string_view> attached) {
        const auto text = value(shown, attached);
        if (!text) return;
        if (parsed_.options.memoryLimit) return fail("option '--memory-limit' given twice");
        const ParsedSize size = parseMemorySize(*text);
        if (!size.bytes) return fail("option '--memory-limit': " + size.error);
        parsed_.options.memoryLimit = size.bytes;
    }

    void setTempDir(std::string_view shown, std::optional<std::string_view> attached) {
        const auto dir = value(shown, attached);
        if (!dir) return;
        if (parsed_.options.tempDir) return fail("option '--temp-dir' given twice");
        parsed_.options.tempDir = std::string(*dir);
    }

    // --threads N: a whole number from 1 to kMaxThreads.
    void setThreads(std::string_view shown, std::optional<std::string_view> attached) {
        constexpr std::size_t kMaxThreads = 1024;
        const auto text = value(shown, attached);
        if (!text) return;
        std::size_t n = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), n);
        if (error != std::errc() || end != text->data() + text->size() || n < 1 || n > kMaxThreads) {
            return fail("option '--threads' takes a number of threads from 1 to " + std::to_string(kMaxThreads) +
                        " (as --threads 4), not '" + documents::shownName(*text) + "'");
        }
        parsed_.options.threads = n;
    }

    void longOption(std::string_view body) {
        std::optional<std::string_view> attached;
        if (const auto eq = body.find('='); eq != std::string_view::npos) {
            attached = body.substr(eq + 1);
            body = body.substr(0, eq);
        }
        const std::string shown = "--" + std::string(body);
        const auto known = std::find_if(kLongOptions.begin(), kLongOptions.end(),
                                        [&](const auto& option) { return option.first == body; });
        if (known == kLongOptions.end()) {
            std::string message = "unknown option '" + documents::shownName(shown) + "'";
            if (const auto near = nearestLongOption(body)) message += "; did you mean --" + *near + "?";
            return fail(std::move(message));
        }
        if (known->second == Long::OutputDir) return setOutputDir(shown, attached);
        if (known->second == Long::Print) return setPrint(shown, attached);
        if (known->second == Long::Normalize) return setNormalForm(shown, attached);
        if (known->second == Long::Items) return setItemMode(shown, attached);
        if (known->second == Long::IgnoreCase && attached) return setCaseFold(shown, *attached);
        if (known->second == Long::MemoryLimit) return setMemoryLimit(shown, attached);
        if (known->second == Long::TempDir) return setTempDir(shown, attached);
        if (known->second == Long::Field) return setOnce(field_, shown, attached);
        if (known->second == Long::Chars) return setOnce(chars_, shown, attached);
        if (known->second == Long::KeyPattern) return setOnce(pattern_, shown, attached);
        if (known->second == Long::Delimiter) return setOnce(delimiter_, shown, attached);
        if (known->second == Long::Threads) return setThreads(shown, attached);
        if (attached) return fail("option '" + shown + "' takes no value");

        Options& options = parsed_.options;
        switch (known->second) {
            case Long::Words: options.run.mode = ItemMode::Words; break;
            case Long::Trim: options.run.trim = true; break;
            case Long::IgnoreCase:
                options.run.ignoreCase = true;
                options.run.unicodeCase = false;
                break;
            case Long::IgnoreSpaceChange: options.run.ignoreSpaceChanges = true; break;
            case Long::Counts: options.counts = true; break;
            case Long::KeepInternalDuplicates: options.run.stripInternalDuplicates = false; break;
            case Long::NoExcluded: options.run.buildExcluded = false; break;
            case Long::NoJoined: options.run.buildJoined = false; break;
            case Long::FinalEmptyLine: options.finalEmptyLine = true; break;
            case Long::Utf8: options.utf8 = true; break;
            case Long::Verbose: options.verbose = true; break;
            case Long::Quiet: options.quiet = true; break;
            case Long::Csv: options.run.recordKey.csv = true; break;
            case Long::Header: options.run.header = true; break;
            case Long::Help: parsed_.action = Action::Help; break;
            case Long::Version: parsed_.action = Action::Version; break;
            case Long::Items:
            case Long::OutputDir:
            case Long::Print:
            case Long::Normalize:
            case Long::MemoryLimit:
            case Long::TempDir:
            case Long::Field:
            case Long::Chars:
            case Long::KeyPattern:
            case Long::Delimiter:
            case Long::Threads: break;
        }
    }

    // A group of short options such as -q, -qh, -oDIR or -qp duplicates.
    void shortOptions(std::string_view group) {
        for (std::size_t i = 0; i < group.size() && !done(); ++i) {
            const char c = group[i];
            const std::string shown = std::string("-") + c;
            const std::string_view rest = group.substr(i + 1);
            const auto attached = rest.empty() ? std::nullopt : std::optional(rest);
            switch (c) {
                case 'q': parsed_.options.quiet = true; break;
                case 'v': parsed_.options.verbose = true; break;
                case 'h': parsed_.action = Action::Help; break;
                case 'o': return setOutputDir(shown, attached);
                case 'p': return setPrint(shown, attached);
                default: return fail("unknown option '" + documents::shownName(shown) + "'");
            }
        }
    }

    const std::vector<std::string_view>& args_;
    std::size_t next_ = 0;
    std::vector<std::string> files_;
    std::optional<std::string> field_, chars_, pattern_, delimiter_;
    Parsed parsed_;
};

}  // namespace

Parsed parseArguments(const std::vector<std::string_view>& args) { return Parser(args).parse(); }

std::string_view helpText() {
    return R"(Usage: twinlex-cli [OPTIONS] FILE1 FILE2 [FILE3 ...]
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

  --items=lines|words|comma   what an item is: a whole line (lines, the
                              default), a word (words), or a comma-separated
                              value (comma: the values between commas and line
                              ends, trimmed, empty ones dropped; a value in
                              double quotes may hold commas, and "" stands for
                              one quote in it; text after the closing quote is
                              kept, so "ab"cd is abcd)
  --words                     the same as --items=words
  --trim                      trim spaces at both ends of each line (lines mode;
                              no effect on words or comma items)
  --ignore-case[=ansi|unicode]
                              compare ignoring case: of ASCII letters (ansi, the
                              default), or of every letter by Unicode full case
                              folding (unicode: 'straße' matches 'STRASSE', no
                              locale rules). With a normal form, ansi folds
                              after composing, so D + U+0307 and d + U+0307
                              stop matching (alone they match); unicode
                              matches them, as the Unicode Standard's
                              caseless matching does
  --normalize=nfc|nfkc        compare items in Unicode normal form NFC (an
                              accent typed as a combining mark matches the
                              precomposed letter) or NFKC (also compatibility
                              forms, such as the 'fi' ligature)
  --ignore-space-change       compare treating each run of white space as one
                              space and ignoring white space at both ends
                              (results still show each item as it is written)
  --counts                    start each printed or written item with its
                              number of occurrences in each file, then a tab
                              per count ('2<TAB>1<TAB>apple'); counted before
                              internal duplicates are stripped, by the compare
                              options above
  --field LIST                compare lines by fields: LIST is N, N-M, N- or -M
                              joined by commas, counted from 1 ('2', '1,3-4');
                              one LIST per file joined by '/' ('2/1'), the
                              last repeating for the files after it. With
                              headers a field may be named by its header
                              text, matched exactly ('email/e-mail').
                              The key steps (the compare options above) apply
                              to each field; results show whole lines. A line without the
                              field equals only a line of the same whole text
                              that lacks it too; the log counts such lines
  --delimiter CHAR            the one character between fields (default tab;
                              comma for CSV)
  --csv                       fields as CSV: a field in double quotes may hold
                              the delimiter, and "" stands for one quote in it
                              (a line break inside quotes is not supported:
                              each line is a record; a quote left open runs to
                              the line's end, and the log counts such lines)
  --chars LIST                compare lines by characters, LIST as for fields
  --key-pattern REGEX         compare lines by the first group of REGEX (RE2
                              syntax, in time linear in the line), or by its
                              whole match without groups; a line it does not
                              match is a line without its key
                              (one key option a run; lines mode only; trimmed
                              lines give their keys trimmed)
  --header                    the first line of each file is its header: not
                              compared nor counted, written once at the top of
                              each result built (file 1's, and file K's on
                              fileK-excluded), without counts. An empty file
                              has no header
  --keep-internal-duplicates  do not strip repeats inside each text first
                              (stripping keeps the last occurrence of an item)
  --no-excluded               do not build the two excluded versions
  --no-joined                 do not build the two joined versions
  --final-empty-line          a line break at the very end of a text starts an
                              empty last item, as the window reads files
  -o, --output-dir DIR        write all five results into DIR (created if
                              missing) in the window's saved format, UTF-16 LE
                              with signature and CR LF between items:
                              duplicates.txt, file1-excluded.txt,
                              file2-excluded.txt,
                              joined-with-duplicates-once.txt,
                              joined-without-duplicates.txt (with N files,
                              N + 3 files: one fileK-excluded.txt per file); a
                              result that was not built is written empty (the
                              two bytes FF FE)
      --utf8                  with -o, write UTF-8 without signature instead,
                              each item followed by LF (the last one too); a
                              result that was not built is an empty file
  -p, --print RESULT          write one result to standard output as UTF-8, each
                              item followed by LF; RESULT is the name of its
                              -o file without '.txt': duplicates,
                              file1-excluded, file2-excluded,
                              joined-with-duplicates-once or
                              joined-without-duplicates (the older names
                              excluded1, excluded2 and joined still work); with
                              more files, fileK-excluded for file K
      --memory-limit SIZE     keep the run's memory under SIZE (a number with K,
                              M or G, as 512M or 2G) by comparing through
                              temporary files: the results are the same, in
                              the same order. Without it, a run whose inputs
                              would need more memory than the system has
                              available does so by itself and says so in the
                              log; 0 turns that off. The temporary files take
                              about twice the inputs' size plus 12 bytes per
                              item (standard input is kept there too), are
                              never visible in the folder, and are gone when
                              the run ends, however it ends
      --temp-dir DIR          where a run in limited memory puts its temporary
                              files
                              (default: $TMPDIR, else /tmp)
      --threads N             read and split the inputs on N threads (default:
                              as many as the cores this process may use; 1:
                              each input on one thread)
  -v, --verbose               show the log even where standard error is not a
                              terminal
  -q, --quiet                 no log and no progress, even on a terminal (wins
                              over -v)
  -h, --help                  show this help and exit
      --version               show the version and exit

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
}

}  // namespace twinlex::cli
