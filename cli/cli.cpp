// twinlex-cli: the comparison without a window, for scripts and big lists.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "documents/FileAccess.h"
#include "engine/MultiComparison.h"
#include "engine/ProcessingRun.h"
#include "engine/Results.h"
#include "documents/TextDocuments.h"
#include "memory/Threads.h"
#include "cli/cli.h"
#include "cli/cli_bounded.h"
#include "cli/cli_folder.h"
#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_system.h"

namespace twinlex::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kExitDone = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;
// How long a test hook waits for its signal before going on by itself.
constexpr auto kTestPauseLimit = std::chrono::seconds(60);

void printTo(int fd, std::string_view text) {
    (void)sys::writeAll(fd, text, sys::OnInterrupt::Continue);
}

void printError(std::string_view message) {
    std::string line = "twinlex-cli: ";
    line += message;
    line += '\n';
    printTo(sys::kStderr, line);
}

documents::Lines loadStandardInput(std::size_t threads) {
    std::string bytes;
    const sys::IoResult read = sys::readAll(sys::kStdin, bytes);
    if (read.status == sys::IoStatus::Interrupted) throw documents::Stopped{};
    if (read.status != sys::IoStatus::Ok)
        throw documents::DocumentError("Cannot read standard input. " + read.reason);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return documents::linesFromBytes(std::span(data, bytes.size()), {.threads = threads});
}

// Lets the file code see Ctrl-C, also on a thread that takes no signals.
bool stopRequested() { return sys::interrupted(); }

// `threads`: this source's share of --threads.
documents::Lines loadSource(const std::string& file, bool finalEmptyLine, std::size_t threads) {
    documents::Lines lines =
        file == "-" ? loadStandardInput(threads)
                    : documents::loadLines(documents::pathFromUtf8(file),
                                           {.stop = stopRequested, .spread = {.threads = threads}});
    if (!finalEmptyLine) documents::endLastLineAtFinalBreak(lines);
    return lines;
}

// The threads a run reads its inputs on.
std::size_t loadThreads(const Options& options) {
    return options.threads != 0 ? options.threads : memory::usableCores();
}

// A source's share of the threads when two are read at once: half each, the first the larger.
std::size_t besideShare(std::size_t threads, std::size_t source) {
    return std::max<std::size_t>(source == 0 ? threads - threads / 2 : threads / 2, 1);
}

// Both files at once. With standard input among them they are read in turn, so a file that
// fails is reported without waiting for the end of the input. Either way the first source that
// failed is the one reported.
void loadSources(const Options& options, Workspace& ws, std::size_t threads) {
    std::array<documents::Lines, 2> lines;
    if (options.files[0] == "-" || options.files[1] == "-") {
        for (std::size_t i = 0; i < 2; ++i) {
            lines[i] = loadSource(options.files[i], options.finalEmptyLine, threads);
            if (sys::interrupted()) throw documents::Stopped{};
        }
    } else {
        const auto load = [&](std::size_t i) {
            lines[i] = loadSource(options.files[i], options.finalEmptyLine, besideShare(threads, i));
        };
        const auto thrown = sys::runBeside([&] { load(0); }, [&] { load(1); });
        for (const auto& error : thrown) {
            if (error) std::rethrow_exception(error);
        }
    }
    if (sys::interrupted()) throw documents::Stopped{};
    ws.SynEdit1 = ItemList::adopt(std::move(lines[0].text), std::move(lines[0].lines));
    ws.SynEdit2 = ItemList::adopt(std::move(lines[1].text), std::move(lines[1].lines));
}

// Two or more files, two at a time (in turn with standard input among them). The first file in
// order that failed is the one reported.
std::vector<ItemList> loadAllSources(const Options& options, std::size_t threads) {
    const std::size_t n = options.files.size();
    std::vector<documents::Lines> lines(n);
    std::vector<std::exception_ptr> errors(n);
    std::atomic<std::size_t> next{0};
    const auto load = [&](std::size_t share) {
        for (std::size_t i; (i = next++) < n && !sys::interrupted();) {
            try {
                lines[i] = loadSource(options.files[i], options.finalEmptyLine, share);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
        load(threads);
    } else {
        for (const auto& error : sys::runBeside([&] { load(besideShare(threads, 0)); },
                                                [&] { load(besideShare(threads, 1)); })) {
            if (error) std::rethrow_exception(error);
        }
    }
    for (const auto& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    if (sys::interrupted()) throw documents::Stopped{};
    std::vector<ItemList> sources;
    sources.reserve(n);
    for (documents::Lines& source : lines) {
        sources.push_back(ItemList::adopt(std::move(source.text), std::move(source.lines)));
    }
    return sources;
}

const ItemList& resultList(const Workspace& ws, Result result) { return ws.*resultInfo(result).list; }

std::string shownFileName(const std::string& file) { return file == "-" ? "standard input" : file; }

// The run's options for these sources: the log's names, and --field's LISTs with each name
// looked up in its file's header (the first line of `sources[k]`). An unknown name is a file
// error naming the file and its fields.
RunOptions runOptionsFor(const Options& options, std::span<const ItemList* const> sources) {
    RunOptions run = options.run;
    for (const std::string& file : options.files) run.sourceNames.push_back(shownFileName(file));
    const bool named = std::any_of(options.fields.begin(), options.fields.end(), [](const FieldRefs& refs) {
        return std::any_of(refs.begin(), refs.end(), [](const FieldRef& ref) { return ref.named(); });
    });
    if (run.recordKey.kind != RecordKeyKind::Fields || !named) return run;
    run.recordKey.lists.clear();
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const Item header = sources[k]->empty() ? Item() : sources[k]->get(0);
        auto list = resolveFieldList(listFor(options.fields, k), header, run.recordKey.delimiter,
                                     run.recordKey.csv, run.sourceNames[k]);
        if (!list.ok()) throw documents::DocumentError(list.error);
        run.recordKey.lists.push_back(std::move(list.value));
    }
    return run;
}

// The five result files, each written as soon as the run has completed it, by two threads beside
// the run: the disk starts while the run finishes its last steps, and later takes what one thread
// wrote while the other encodes. All five are created before the run and put in place together
// only when all were written, so a failure replaces none of them; it is reported for the first
// file in the usual order.
class ResultFiles {
public:
    ResultFiles(const fs::path& dir, documents::TextFormat format, const documents::CommitFolder& commit) {
        files_.reserve(kResults.size());
        // Never written in place: that could not be undone if another file then failed.
        const documents::SaveOptions options{
            .format = format, .inPlaceFallback = false, .stop = stopRequested, .commitFolder = &commit};
        for (const auto& info : kResults) {
            files_.emplace_back(dir / (std::string(info.cliName) + ".txt"), options);
        }
        writers_.reserve(kWriters);  // so that no started thread is lost to a failed push_back
        for (int i = 0; i < kWriters; ++i) {
            try {
                writers_.push_back(sys::signallessThread([this] { work(); }));
            } catch (const std::system_error&) {
                break;  // then stop() writes what is queued on this thread
            }
        }
    }
    ResultFiles(const ResultFiles&) = delete;
    ResultFiles& operator=(const ResultFiles&) = delete;
    // Unfinished: what is queued is dropped, and the temporary files go with files_.
    ~ResultFiles() { stop(true); }

    // The run has selected this page of the window: the results final with it are complete.
    void pageCompleted(const Workspace& ws, Page page) {
        for (const auto& info : kResults) {
            if (info.page == page && info.finalWithPage) add(ws, info.result);
        }
    }

    // After a completed run: writes the rest, waits for all and puts them in place, after any
    // other run that is putting its results into the same folder (`waiting` is told so).
    void finish(const Workspace& ws, const std::function<void()>& waiting) {
        // A result not built is an empty list: the bare signature, or no bytes in UTF-8.
        for (const auto& info : kResults) add(ws, info.result);
        stop(false);
        for (const auto& error : thrown_) {
            if (error) std::rethrow_exception(error);
        }
        if (sys::interrupted()) throw documents::Stopped{};
        documents::PendingSave::commitTogether(files_, [] {
            pauseBeforeReplacing();
            // An interrupt during the syncs still stops the commit before anything is replaced.
            if (sys::interrupted()) throw documents::Stopped{};
        }, waiting);
    }

private:
    struct Job {
        std::size_t file;
        ItemList list;
    };
    static constexpr int kWriters = 2;

    // TWINLEX_CLI_TEST_PAUSE_BEFORE_REPLACING=FILE is a test hook: with every result written,
    // every target checked and the commit recorded, it waits until FILE exists, so a test can
    // change a target then, or kill the run.
    static void pauseBeforeReplacing() {
        const char* go = std::getenv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REPLACING");
        if (go == nullptr) return;
        printTo(sys::kStderr, "twinlex-cli: test pause before replacing\n");
        sys::waitUntilExists(go, kTestPauseLimit);
    }

    void add(const Workspace& ws, Result result) {
        const std::size_t k = resultIndex(result);
        if (added_[k]) return;
        added_[k] = true;
        // A copy shares the items, which the run changes no more, and stays valid after it.
        Job job{k, resultList(ws, result)};
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty() || closing_; });
            if (jobs_.empty()) return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            if (failed_) continue;
            lock.unlock();
            write(job);
            lock.lock();
        }
    }

    void write(Job& job) {
        try {
            if (sys::interrupted()) throw documents::Stopped{};
            files_[job.file].write(job.list.items());
            files_[job.file].finishWriting();
        } catch (...) {
            thrown_[job.file] = std::current_exception();
            failed_ = true;
        }
    }

    void stop(bool abandon) {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            if (abandon) failed_ = true;
        }
        wake_.notify_all();
        for (auto& writer : writers_) writer.join();
        writers_.clear();
        for (Job& job : jobs_) {
            if (!failed_) write(job);
        }
        jobs_.clear();
    }

    std::vector<documents::PendingSave> files_;
    std::array<bool, kResults.size()> added_{};
    std::array<std::exception_ptr, kResults.size()> thrown_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    std::atomic<bool> failed_{false};
    std::vector<std::thread> writers_;
};

// Standard output failing is reported like a file that cannot be written; a reader that has gone
// (as `head` goes) ends the program quietly by SIGPIPE, so a script tells it from a failure.
int stdoutStatus(const sys::IoResult& result) {
    switch (result.status) {
        case sys::IoStatus::Ok: return kExitDone;
        case sys::IoStatus::Interrupted: throw documents::Stopped{};
        case sys::IoStatus::BrokenPipe:
            sys::endByBrokenPipe();
            return kExitFileError;
        case sys::IoStatus::Failed: break;
    }
    printError("Cannot write to standard output. " + result.reason);
    return kExitFileError;
}

int printResult(const ItemList& list) {
    return stdoutStatus(writeUtf8Lines(sys::kStdout, list.items()));
}

int printCounts(const std::array<std::size_t, kResults.size()>& counts, const RunOptions& run) {
    std::string text;
    char line[128];
    for (const auto& info : kResults) {
        std::snprintf(line, sizeof line, "%-25.*s %zu%s\n",
                      static_cast<int>(info.cliShortName.size()), info.cliShortName.data(),
                      counts[resultIndex(info.result)], isBuilt(run, info.result) ? "" : " (not built)");
        text += line;
    }
    return stdoutStatus(sys::writeAll(sys::kStdout, text));
}

// A result of a run over several files, by the names -p, -o and the counts give it.
struct NamedResult {
    std::string name;       // -p's name and the -o file's stem
    std::string shortName;  // the count label
    const MultiResult* result;
    bool built;
    const ItemList* header;  // written on top as it stands, when built; null: none
};

std::vector<NamedResult> namedResults(const MultiResults& results, const RunOptions& run) {
    std::vector<NamedResult> named;
    const auto header = [&](std::size_t k, bool built) {
        return built && k < results.headers.size() && !results.headers[k].empty() ? &results.headers[k] : nullptr;
    };
    for (const ResultInfo& info : kResults) {
        const bool built = isBuilt(run, info.kind);
        if (info.kind != ResultKind::Excluded) {
            named.push_back({std::string(info.cliName), std::string(info.cliShortName),
                             &results.of(info.kind), built, header(0, built)});
        } else if (info.input == 0) {
            // The two files' excluded rows stand for one per file.
            for (std::size_t k = 0; k < results.excluded.size(); ++k) {
                const std::string number = std::to_string(k + 1);
                named.push_back({"file" + number + "-excluded", "excluded" + number, &results.excluded[k], built,
                                 header(k, built)});
            }
        }
    }
    return named;
}

// The items of a result from `next` on with their counts: each item after its count in every
// file, a tab after each count. Stops after the item that brings the text to `room` characters
// and leaves `next` at the item after it.
ItemList withCounts(const MultiResult& result, const MultiResults& results, std::size_t& next,
                    std::size_t room) {
    auto text = std::make_shared<AdoptedText>();
    if (room != std::u16string::npos) text->units.reserve(room + room / 4);
    std::vector<std::size_t> ends;
    for (; next < result.items.count() && text->units.size() < room; ++next) {
        for (const std::uint32_t count : results.countsOf(result.classes[next])) {
            char digits[16];
            const char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
            for (const char* c = digits; c != end; ++c) {
                text->units.push_back(static_cast<char16_t>(*c));
            }
            text->units.push_back(u'\t');
        }
        result.items.get(next).appendTo(text->units);
        ends.push_back(text->units.size());
    }
    std::vector<Item> items;
    items.reserve(ends.size());
    for (std::size_t i = 0, begin = 0; i < ends.size(); begin = ends[i++]) {
        items.emplace_back(text->units.data() + begin, ends[i] - begin);
    }
    return ItemList::adopt(std::move(text), std::move(items));
}

// The result as it is written: with --counts, each item after its counts; the header first, as
// it stands.
ItemList outputList(const NamedResult& named, const MultiResults& results, bool counts) {
    const MultiResult& result = *named.result;
    ItemList list = result.items;
    if (counts) {
        std::size_t next = 0;
        list = withCounts(result, results, next, std::u16string::npos);
    }
    if (named.header) putHeader(list, *named.header);
    return list;
}

// The result as it is printed. With --counts a stretch at a time: past a few files the lines are
// much longer than their items.
int printSeveral(const NamedResult& named, const MultiResults& results, bool counts) {
    const MultiResult& result = *named.result;
    if (!counts) {
        if (!named.header) return printResult(result.items);
        ItemList list = result.items;
        putHeader(list, *named.header);
        return printResult(list);
    }
    constexpr std::size_t kStretch = std::size_t{1} << 20;  // characters
    sys::IoResult status;
    if (named.header) status = writeUtf8Lines(sys::kStdout, named.header->items());
    for (std::size_t next = 0; next < result.items.count() && status.status == sys::IoStatus::Ok;) {
        status = writeUtf8Lines(sys::kStdout, withCounts(result, results, next, kStretch).items());
    }
    return stdoutStatus(status);
}

// The results of two or more files, by name, with --counts or past two files: written into the
// output folder together, printed, or counted.
int writeSeveral(const Options& options, const MultiResults& results, TerminalHost& host,
                 std::optional<OutputFolder>& folder) {
    const std::vector<NamedResult> named = namedResults(results, options.run);
    if (folder) {
        const documents::SaveOptions save{
            .format = options.utf8 ? documents::TextFormat::Utf8Lines : documents::TextFormat::Saved,
            .inPlaceFallback = false,
            .stop = stopRequested,
            .commitFolder = &folder->commitFolder()};
        // A batch at a time, each closed once written, so a run over thousands of files holds
        // no descriptor for each until the commit. Batches, because creating a file right after
        // another was synced costs most of a millisecond on ext4.
        constexpr std::size_t kBatch = 64;
        std::vector<documents::PendingSave> files;
        files.reserve(named.size());
        for (std::size_t start = 0; start < named.size(); start += kBatch) {
            const std::size_t end = std::min(named.size(), start + kBatch);
            for (std::size_t i = start; i < end; ++i) {
                if (sys::interrupted()) throw documents::Stopped{};
                files.emplace_back(documents::pathFromUtf8(*options.outputDir) / (named[i].name + ".txt"), save);
                files.back().write(outputList(named[i], results, options.counts).items());
            }
            for (std::size_t i = start; i < end; ++i) files[i].finishWriting();
        }
        documents::PendingSave::commitTogether(
            files,
            [] {
                if (sys::interrupted()) throw documents::Stopped{};
            },
            [&] {
                host.appendLog("Waiting for another run writing into \"" +
                               documents::displayPath(documents::pathFromUtf8(*options.outputDir)) + "\"...");
            });
        folder->keep();
    }
    const NamedResult* print = nullptr;
    if (options.printExcluded) print = &named[*options.printExcluded];
    if (options.print) {
        switch (*options.print) {
            case Result::Duplicates: print = &named[0]; break;
            case Result::Excluded1: print = &named[1]; break;
            case Result::Excluded2: print = &named[2]; break;
            case Result::Joined: print = &named[named.size() - 2]; break;
            case Result::JoinedWithoutDuplicates: print = &named.back(); break;
        }
    }
    if (print) return printSeveral(*print, results, options.counts);
    if (options.outputDir) return kExitDone;
    std::string text;
    char line[128];
    for (const NamedResult& result : named) {
        std::snprintf(line, sizeof line, "%-25s %zu%s\n", result.shortName.c_str(),
                      result.result->items.count(), result.built ? "" : " (not built)");
        text += line;
    }
    return stdoutStatus(sys::writeAll(sys::kStdout, text));
}

// The output folder, made, after what a killed run left there was finished or removed; the log
// says which.
void openOutputFolder(const Options& options, TerminalHost& host, const std::function<void()>& waiting,
                      std::optional<OutputFolder>& folder) {
    const fs::path dir = documents::pathFromUtf8(*options.outputDir);
    folder.emplace(dir, waiting, stopRequested);
    const std::string shown = documents::displayPath(dir);
    for (const auto& leftover : folder->commitFolder().leftovers()) {
        host.appendLog(leftover.finished ? "Finished an interrupted commit of " + std::to_string(leftover.files) +
                                               " results in \"" + shown + "\"."
                                         : "Removed an incomplete set of results left in \"" + shown + "\".");
    }
}

std::string threadsLine(std::size_t threads) {
    return "Using " + std::to_string(threads) + (threads == 1 ? " thread." : " threads.");
}

// What was not committed is gone by now (the result files unwind first).
int interruptedExit(TerminalHost& host) {
    host.clearProgress();
    host.appendLog("Operation Canceled.");
    sys::endByInterruptSignal();  // ends here for a signal whose status tells it apart
    return kExitInterrupted;
}

int runComparison(const Options& options) {
    sys::installInterruptHandler();
    sys::returnLargeBlocksToSystem();
    // A script that redirects standard error gets only the errors there, unless it asks.
    const bool terminal = sys::isTerminal(sys::kStderr);
    const bool log = !options.quiet && (options.verbose || terminal);
    using Progress = TerminalHost::Progress;
    const Progress progress = !log ? Progress::None
                              : terminal && sys::terminalTakesEscapes() ? Progress::Bar
                                                                        : Progress::Lines;
    // TWINLEX_CLI_TEST_PAUSE, TWINLEX_CLI_TEST_DRAW_ALWAYS and TWINLEX_CLI_TEST_FAIL are test
    // hooks: see TerminalHost.
    TerminalHost host({.log = log,
                       .progress = progress,
                       .pauseForTest = std::getenv("TWINLEX_CLI_TEST_PAUSE") != nullptr,
                       .drawAlwaysForTest = std::getenv("TWINLEX_CLI_TEST_DRAW_ALWAYS") != nullptr,
                       .failForTest = std::getenv("TWINLEX_CLI_TEST_FAIL") != nullptr});
    try {
        const auto waitingForFolder = [&] {
            host.appendLog("Waiting for another run writing into \"" +
                           documents::displayPath(documents::pathFromUtf8(*options.outputDir)) + "\"...");
        };
        const std::size_t threads = loadThreads(options);
        if (options.files.size() > 2 || options.counts) {
            host.appendLog(threadsLine(threads));
            const std::vector<ItemList> sources = loadAllSources(options, threads);
            // Made before the run, as for two files.
            std::optional<OutputFolder> folder;
            if (options.outputDir) openOutputFolder(options, host, waitingForFolder, folder);
            MultiResults results;
            std::vector<const ItemList*> all;
            for (const ItemList& source : sources) all.push_back(&source);
            const RunOptions run = runOptionsFor(options, all);
            const RunOutcome outcome =
                MultiComparison(sources, run, options.counts, host).execute(results);
            host.clearProgress();
            if (outcome == RunOutcome::Cancelled || sys::interrupted()) throw documents::Stopped{};
            return writeSeveral(options, results, host, folder);
        }
        std::string why;
        if (const auto bounded = boundedSettings(options, why)) {
            if (!why.empty()) host.appendLog(why);
            std::optional<OutputFolder> folder;
            if (options.outputDir) openOutputFolder(options, host, waitingForFolder, folder);
            const BoundedOutcome outcome = runBounded(options, *bounded, host, waitingForFolder,
                                                      folder ? &folder->commitFolder() : nullptr);
            if (folder) folder->keep();
            if (options.print) return stdoutStatus(outcome.printed);
            if (!options.outputDir) return printCounts(outcome.counts, options.run);
            return kExitDone;
        }
        Workspace ws;
        host.appendLog(threadsLine(threads));
        loadSources(options, ws, threads);
        // Made before the run, so a long run is not lost to a bad folder afterwards. Unwinding
        // removes the result files first, then the folders made for them.
        std::optional<OutputFolder> folder;
        std::optional<ResultFiles> files;
        if (options.outputDir) {
            openOutputFolder(options, host, waitingForFolder, folder);
            files.emplace(documents::pathFromUtf8(*options.outputDir),
                          options.utf8 ? documents::TextFormat::Utf8Lines : documents::TextFormat::Saved,
                          folder->commitFolder());
            host.setPageListener([&](Page page) { files->pageCompleted(ws, page); });
        }

        const ItemList* both[] = {&ws.SynEdit1, &ws.SynEdit2};
        RunOptions run = runOptionsFor(options, both);
        // Whether the results of each file start with its header, which the counts leave out.
        const bool headers[] = {run.header && !ws.SynEdit1.empty(), run.header && !ws.SynEdit2.empty()};
        prepareLists(ws, run);
        run.keepSources = false;  // no pane shows them here
        const RunOutcome outcome = ProcessingRun(ws, run, host).execute();
        host.clearProgress();
        if (outcome == RunOutcome::Cancelled || sys::interrupted()) throw documents::Stopped{};

        if (files) {
            files->finish(ws, waitingForFolder);
            folder->keep();
        }
        if (options.print) return printResult(resultList(ws, *options.print));
        if (!options.outputDir) {
            std::array<std::size_t, kResults.size()> counts{};
            for (const auto& info : kResults) {
                const bool header = headers[info.result == Result::Excluded2 ? 1 : 0] && isBuilt(run, info.result);
                counts[resultIndex(info.result)] = (ws.*info.list).count() - (header ? 1 : 0);
            }
            return printCounts(counts, options.run);
        }
        return kExitDone;
    } catch (const documents::Stopped&) {
        // Every stop (Ctrl-C, SIGTERM, SIGHUP) seen while loading, running or writing.
        return interruptedExit(host);
    } catch (const LimitTooSmall& error) {
        host.clearProgress();
        printError(error.what());
        return kExitUsage;
    } catch (const std::exception& error) {
        // Files, memory, and anything else (a list grown past its limit, say): reported like a
        // file error rather than ending in std::terminate.
        host.clearProgress();
        printError(dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "Out of memory." : error.what());
        return kExitFileError;
    }
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    sys::ignoreWriteSignals();
    const std::vector<std::string> utf8 = sys::utf8Arguments(argc, argv);
    const std::vector<std::string_view> args(utf8.begin(), utf8.end());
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
