#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ProcessingRun.h"
#include "engine/Results.h"

namespace twinlex::cli {

struct Options {
    RunOptions run;
    bool quiet = false;    // wins over verbose
    bool verbose = false;  // the log also where standard error is not a terminal
    bool utf8 = false;            // -o writes UTF-8 lines instead of the window's saved format
    bool finalEmptyLine = false;  // a final line break starts an empty last line, as in the window
    std::optional<std::string> outputDir;
    std::optional<Result> print;
    // -p fileK-excluded past the second file: K, counted from 1 (print is then empty).
    std::optional<std::size_t> printExcluded;
    bool counts = false;  // each printed or written item starts with its count in every file
    // Bytes of memory the run stays under, comparing through temporary files; 0: never so.
    std::optional<std::uint64_t> memoryLimit;
    std::optional<std::string> tempDir;  // for those files
    std::size_t threads = 0;  // for loading the inputs; 0: every core this process may use
    std::vector<std::string> files;  // two or more; "-" is standard input, for one of them
    // --field's LISTs as written: run.recordKey.lists is made from them once the headers are
    // read, which may name fields.
    std::vector<FieldRefs> fields;
};

// What the command line asks for: a run, help, the version, or a usage error.
struct Parsed {
    enum class Action { Run, Help, Version, UsageError } action = Action::Run;
    Options options;
    std::string error;  // for UsageError: one line, without the program name
    // The record key's options as written, read once all are known (--header and --csv may come
    // after them).
    struct KeyTexts {
        std::optional<std::string> field, chars, pattern, delimiter;
    } keyTexts;
};

Parsed parseArguments(const std::vector<std::string_view>& args);

// What a shell offers after an option that takes a value.
enum class Completion { None, Choices, Directory, Result };

// One option, defined once: how it parses, what --help says of it and how a shell completes it.
// --help, the manual page (made from --help) and the bash completion are made from these rows.
struct OptionRow {
    char shortName;              // 0: none
    std::string_view longName;
    // The value as --help shows it: "=X" or " X" (attached or the next argument), "[=X]" (only
    // attached, and optional), or nothing for a flag.
    std::string_view value;
    std::string_view help;       // its lines, as --help wraps them
    Completion completion = Completion::None;
    std::vector<std::string_view> choices = {};  // for Choices: the values taken, in the order errors list them
    // Once only: a second time is a usage error.
    bool once = false;
    // Applies the option; `value` is empty for a flag, and for "[=X]" when none is attached.
    // Returns the usage error, or nothing.
    std::string (*apply)(Parsed& parsed, std::string_view shown, std::optional<std::string_view> value) = nullptr;

    bool takesValue() const noexcept { return !value.empty() && value.front() != '['; }
    bool takesOptionalValue() const noexcept { return !value.empty() && value.front() == '['; }
};

const std::vector<OptionRow>& optionTable();

std::string helpText();

// The bash completion script for twinlex-cli.
std::string bashCompletion();

}  // namespace twinlex::cli
