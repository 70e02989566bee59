// twinlex-cli: the comparison without a window, for scripts and big lists.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ProcessingRun.h"
#include "TextDocuments.h"
#include "cli_host.h"
#include "cli_options.h"
#include "cli_output.h"
#include "cli_system.h"

namespace twinlex::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kExitDone = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Ctrl-C seen while loading or writing: unwinds to main like a file error.
struct Interrupted {};

void printTo(int fd, std::string_view text) {
    (void)sys::writeAll(fd, text, sys::OnInterrupt::Continue);
}

void printError(std::string_view message) {
    std::string line = "twinlex-cli: ";
    line += message;
    line += '\n';
    printTo(sys::kStderr, line);
}

documents::Lines loadStandardInput() {
    std::string bytes;
    const sys::IoResult read = sys::readAll(sys::kStdin, bytes);
    if (read.status == sys::IoStatus::Interrupted) throw Interrupted{};
    if (read.status != sys::IoStatus::Ok)
        throw documents::DocumentError("Cannot read standard input. " + read.reason);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return documents::linesFromBytes(std::span(data, bytes.size()));
}

documents::Lines loadSource(const std::string& file) {
    return file == "-" ? loadStandardInput() : documents::loadLines(fs::path(file));
}

// Both files at once. With standard input among them they are read in turn, so a file that
// fails is reported without waiting for the end of the input. Either way the first source that
// failed is the one reported.
void loadSources(const Options& options, Workspace& ws) {
    std::array<documents::Lines, 2> lines;
    if (options.files[0] == "-" || options.files[1] == "-") {
        for (std::size_t i = 0; i < 2; ++i) {
            lines[i] = loadSource(options.files[i]);
            if (sys::interrupted()) throw Interrupted{};
        }
    } else {
        const auto thrown = sys::runBeside([&] { lines[0] = loadSource(options.files[0]); },
                                           [&] { lines[1] = loadSource(options.files[1]); });
        for (const auto& error : thrown) {
            if (error) std::rethrow_exception(error);
        }
    }
    if (sys::interrupted()) throw Interrupted{};
    ws.SynEdit1 = ItemList::adopt(std::move(lines[0].text), std::move(lines[0].lines));
    ws.SynEdit2 = ItemList::adopt(std::move(lines[1].text), std::move(lines[1].lines));
}

void createOutputDir(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (!error && !fs::is_directory(dir, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        throw documents::DocumentError("Cannot create folder \"" +
                                       fs::absolute(dir).lexically_normal().string() + "\". " +
                                       error.message());
    }
}

const ItemList& resultList(const Workspace& ws, Result result) {
    switch (result) {
        case Result::Duplicates: return ws.SynEditDuplicates;
        case Result::Excluded1: return ws.SynEditfile1noDuplicates;
        case Result::Excluded2: return ws.SynEditfile2noDuplicates;
        case Result::Joined: return ws.SynEditJoinedWithDupes;
        case Result::JoinedWithoutDuplicates: return ws.SynEditJoinedWithNoDupes;
    }
    return ws.SynEditDuplicates;
}

bool isBuilt(const RunOptions& run, Result result) {
    switch (result) {
        case Result::Excluded1:
        case Result::Excluded2: return run.buildExcluded;
        case Result::Joined:
        case Result::JoinedWithoutDuplicates: return run.buildJoined;
        default: return true;
    }
}

// All five are created first and put in place only when all were written, so a failure
// replaces none of them. Two threads write them, the biggest first: one encodes while the disk
// takes what the other wrote. A failure is reported for the first file in the usual order.
void writeResultFiles(const Workspace& ws, const fs::path& dir) {
    std::vector<documents::PendingSave> files;
    for (const auto& info : kResults) files.emplace_back(dir / info.fileName);

    std::array<std::size_t, kResults.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return resultList(ws, kResults[a].result).count() > resultList(ws, kResults[b].result).count();
    });
    std::array<std::exception_ptr, kResults.size()> thrown;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto writeFiles = [&] {
        for (std::size_t k; !failed && (k = next.fetch_add(1)) < order.size();) {
            try {
                if (sys::interrupted()) throw Interrupted{};
                // A result not built is an empty list, which saves as the bare signature.
                files[order[k]].write(resultList(ws, kResults[order[k]].result).items());
            } catch (...) {
                thrown[order[k]] = std::current_exception();
                failed = true;
            }
        }
    };
    sys::runBeside(writeFiles, writeFiles);  // writeFiles keeps what it throws in `thrown`
    for (const auto& error : thrown) {
        if (error) std::rethrow_exception(error);
    }
    if (sys::interrupted()) throw Interrupted{};
    for (auto& file : files) file.commit();
}

// Standard output failing is reported like a file that cannot be written.
int stdoutStatus(const sys::IoResult& result) {
    switch (result.status) {
        case sys::IoStatus::Ok: return kExitDone;
        case sys::IoStatus::Interrupted: throw Interrupted{};
        case sys::IoStatus::BrokenPipe: return kExitFileError;  // the reader has gone; say nothing
        case sys::IoStatus::Failed: break;
    }
    printError("Cannot write to standard output. " + result.reason);
    return kExitFileError;
}

int printResult(const ItemList& list) {
    Utf8LineWriter writer(sys::kStdout);
    writer.write(list.items());
    return stdoutStatus(writer.finish());
}

int printCounts(const Workspace& ws, const RunOptions& run) {
    std::string text;
    char line[128];
    for (const auto& info : kResults) {
        std::snprintf(line, sizeof line, "%-25.*s %zu%s\n", static_cast<int>(info.printName.size()),
                      info.printName.data(), resultList(ws, info.result).count(),
                      isBuilt(run, info.result) ? "" : " (not built)");
        text += line;
    }
    return stdoutStatus(sys::writeAll(sys::kStdout, text));
}

int runComparison(const Options& options) {
    sys::installInterruptHandler();
    sys::returnLargeBlocksToSystem();
    // TWINLEX_CLI_TEST_PAUSE is a test hook: see TerminalHost::cancellationPoint.
    TerminalHost host({.log = !options.quiet,
                       .progressBar = !options.quiet && sys::isTerminal(sys::kStderr),
                       .pauseForTest = std::getenv("TWINLEX_CLI_TEST_PAUSE") != nullptr});
    try {
        Workspace ws;
        loadSources(options, ws);
        // Checked before the run, so a long run is not lost to a bad folder afterwards.
        if (options.outputDir) createOutputDir(*options.outputDir);

        prepareLists(ws, options.run);
        if (options.run.mode == ItemMode::Lines && !options.run.trim) {
            // Such a run reads only the two lists, and no pane shows the sources here.
            ws.SynEdit1.clear();
            ws.SynEdit2.clear();
        }
        const RunOutcome outcome = ProcessingRun(ws, options.run, host).execute();
        host.clearProgress();
        if (outcome == RunOutcome::Cancelled || sys::interrupted()) throw Interrupted{};

        if (options.outputDir) writeResultFiles(ws, *options.outputDir);
        if (options.print) return printResult(resultList(ws, *options.print));
        if (!options.outputDir) return printCounts(ws, options.run);
        return kExitDone;
    } catch (const Interrupted&) {
        host.clearProgress();
        host.appendLog("Operation Canceled.");
        return kExitInterrupted;
    } catch (const documents::DocumentError& error) {
        host.clearProgress();
        printError(error.what());
        return kExitFileError;
    } catch (const std::bad_alloc&) {
        host.clearProgress();
        printError("Out of memory.");
        return kExitFileError;
    }
}

}  // namespace

int main(int argc, char** argv) {
    sys::ignoreWriteSignals();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const Parsed parsed = parseArguments(args);
    switch (parsed.action) {
        case Parsed::Action::Help: printTo(sys::kStdout, helpText()); return kExitDone;
        case Parsed::Action::Version:
            printTo(sys::kStdout, "twinlex-cli " TWINLEX_VERSION "\n");
            return kExitDone;
        case Parsed::Action::UsageError:
            printError(parsed.error);
            printTo(sys::kStderr, "Try 'twinlex-cli --help'.\n");
            return kExitUsage;
        case Parsed::Action::Run: break;
    }
    return runComparison(parsed.options);
}

}  // namespace twinlex::cli

int main(int argc, char** argv) { return twinlex::cli::main(argc, argv); }
