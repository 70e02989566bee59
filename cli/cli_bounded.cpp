#include "cli/cli_bounded.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_bounded_input.h"
#include "cli/cli_bounded_spill.h"
#include "cli/cli_output.h"
#include "cli/cli_spill.h"
#include "documents/Decoding.h"
#include "documents/FileAccess.h"
#include "documents/LineSplitting.h"
#include "documents/SavedFormat.h"
#include "documents/TextDocuments.h"
#include "documents/Utf8Lines.h"
#include "engine/MultiComparison.h"
#include "engine/Results.h"
#include "engine/Extraction.h"
#include "engine/ItemEquality.h"

namespace twinlex::cli {

namespace {

namespace fs = std::filesystem;
using namespace bounded;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The process itself, its read and write buffers: what the run needs besides partitions.
constexpr std::uint64_t kBaseBytes = 32 * kMiB;
// What a partition holds per item beside its text: the spill record's head, the item's view and
// position, and the engine's classes, hashes, table and result views.
constexpr std::uint64_t kPartitionBytesPerItem = 112;
// Partitions are sized for this much more than the average, as hashing spreads items unevenly
// and a class that repeats often stays in one partition.
constexpr double kSkew = 1.5;
// Each partition keeps two spill files open.
constexpr std::size_t kMostPartitions = 256;
// The write buffers of one source's partitions together.
constexpr std::size_t kSpillBuffers = std::size_t{8} << 20;

// The fate of each position of two inputs (see Fate) fits in two bits.
static_assert(static_cast<unsigned>(Fate::UnsharedFirst) == 3);

// Two bits per position of both inputs, list 1's first.
class FateMap {
public:
    void resize(std::uint64_t positions) { words_.assign((positions + 31) / 32, 0); }
    void set(std::uint64_t i, Fate fate) noexcept {
        words_[i >> 5] |= std::uint64_t{static_cast<unsigned>(fate)} << ((i & 31) * 2);
    }
    Fate get(std::uint64_t i) const noexcept {
        return static_cast<Fate>((words_[i >> 5] >> ((i & 31) * 2)) & 3);
    }

private:
    std::vector<std::uint64_t> words_;
};

// ---- Classifying a partition with the engine ----

// Asks the engine for the fates of one partition's positions, and writes them into the map.
void classify(const SpilledItems& one, const SpilledItems& two, std::uint64_t offsetOfTwo,
              const RunOptions& run, FateMap& fates) {
    const SpilledItems* sides[2] = {&one, &two};
    std::array<std::vector<Fate>, 2> found;
    std::array<std::span<const Item>, 2> lists;
    std::array<std::span<Fate>, 2> into;
    for (std::size_t s = 0; s < 2; ++s) {
        lists[s] = sides[s]->items();
        found[s].resize(lists[s].size());
        into[s] = found[s];
    }
    auto keepAlive = [] {
        if (sys::interrupted()) throw documents::Stopped{};
    };
    findFates(lists, run, into, keepAlive);
    for (std::size_t s = 0; s < 2; ++s) {
        const std::uint64_t offset = s == 0 ? 0 : offsetOfTwo;
        const std::span<const std::uint64_t> positions = sides[s]->positions();
        for (std::size_t i = 0; i < found[s].size(); ++i) {
            if (found[s][i] != Fate::None) fates.set(offset + positions[i], found[s][i]);
        }
    }
}

// What classifying a partition holds: its records as read back, and per item the rest.
std::uint64_t partitionNeed(std::uint64_t recordBytes, std::uint64_t items) {
    return recordBytes + kPartitionBytesPerItem * items;
}
std::uint64_t partitionNeed(const SpillWriter& one, const SpillWriter& two) {
    return partitionNeed(one.file().size() + two.file().size(), one.count() + two.count());
}
// What reading holds of an item of `units` code units before it is spilled: its text as
// decoded, grown by doubling, and its record.
std::uint64_t readingNeed(std::uint64_t units) { return 8 * units; }

// How deep a partition found too big is split again: a level that splits nothing (one class,
// or one item, that needs more than the room alone) ends it sooner.
constexpr unsigned kDeepest = 4;
constexpr std::size_t kMostSplits = 64;

std::string tooSmall(std::uint64_t limit, std::uint64_t smallest) {
    return "--memory-limit " + formatMemorySize(limit) +
           " is too small for these inputs: the smallest workable limit is " + formatMemorySize(smallest);
}

// Classifies the partitions, one after another, each within `room` bytes: one that turns out to
// need more (the plan goes by samples; a class that repeats often stays in one partition) is
// spread again over smaller ones first, as deep as that helps.
class Classifier {
public:
    struct Room {
        std::uint64_t bytes;   // for one partition
        std::uint64_t limit;   // the whole run's, for a refusal
        bool strict;           // a partition still too big is refused, not classified anyway
    };
    Classifier(const Options& options, const BoundedSettings& settings, TerminalHost& host,
               FateMap& fates, std::uint64_t offsetOfTwo, Room room)
        : run_(options.run), settings_(settings), host_(host), fates_(fates),
          offsetOfTwo_(offsetOfTwo), room_(room),
          equalities_{equalityFor(options.run).forFile(0), equalityFor(options.run).forFile(1)} {}

    void classifyPiece(std::unique_ptr<SpillWriter> one, std::unique_ptr<SpillWriter> two,
                       std::size_t partition, std::size_t partitions, unsigned level) {
        const std::uint64_t need = partitionNeed(*one, *two);
        if (need > room_.bytes && level < kDeepest) {
            split(std::move(one), std::move(two), need, partition, partitions, level);
            return;
        }
        if (need > room_.bytes && room_.strict) {
            throw LimitTooSmall(tooSmall(room_.limit, room_.limit + (need - room_.bytes) + need / 8 + kMiB));
        }
        if (host_.cancellationPoint(RunStep::Duplicates, partition, partitions)) throw documents::Stopped{};
        one_.read(*one);
        two_.read(*two);
        classify(one_, two_, offsetOfTwo_, run_, fates_);
    }

    // Gives every position an alias stands for the fate of the one it is like.
    void applyAliases(Spreader& one, Spreader& two) {
        for (Spreader* spreader : {&one, &two}) {
            const std::uint64_t offset = spreader == &one ? 0 : offsetOfTwo_;
            spreader->aliases().forEach([&](std::uint64_t position, std::uint64_t like) {
                fates_.set(offset + position, fates_.get(offset + like));
            });
        }
    }

private:
    void split(std::unique_ptr<SpillWriter> one, std::unique_ptr<SpillWriter> two, std::uint64_t need,
               std::size_t partition, std::size_t partitions, unsigned level) {
        const auto skewed = static_cast<std::uint64_t>(static_cast<double>(need) * kSkew);
        const std::size_t parts = static_cast<std::size_t>(
            std::clamp<std::uint64_t>((skewed + room_.bytes - 1) / room_.bytes, 2, kMostSplits));
        const std::size_t buffer = std::clamp<std::size_t>(kSpillBuffers / parts, 4096, 1 << 20);
        std::array<std::unique_ptr<Spreader>, 2> spreaders;
        std::array<std::unique_ptr<SpillWriter>, 2> sides{std::move(one), std::move(two)};
        for (std::size_t s = 0; s < 2; ++s) {
            spreaders[s] = std::make_unique<Spreader>(settings_.tempDir, parts, buffer, equalities_[s],
                                                      settings_.cacheSlotsForTest, level + 1);
            RecordReader records(sides[s]->file());
            std::uint64_t position = 0;
            Item item;
            for (std::uint64_t n = 0; records.next(position, item); ++n) {
                spreaders[s]->add(position, item);
                if ((n & 0xFFFF) == 0 && sys::interrupted()) throw documents::Stopped{};
            }
            spreaders[s]->finish();
            sides[s].reset();
        }
        std::uint64_t largest = 0;
        for (std::size_t q = 0; q < parts; ++q) {
            largest = std::max(largest, partitionNeed(*spreaders[0]->partition(q), *spreaders[1]->partition(q)));
        }
        // Nothing came apart: deeper levels would not part it either.
        const unsigned next = largest < need ? level + 1 : kDeepest;
        for (std::size_t q = 0; q < parts; ++q) {
            classifyPiece(std::move(spreaders[0]->partition(q)), std::move(spreaders[1]->partition(q)),
                          partition, partitions, next);
        }
        applyAliases(*spreaders[0], *spreaders[1]);
    }

    const RunOptions& run_;
    const BoundedSettings& settings_;
    TerminalHost& host_;
    FateMap& fates_;
    std::uint64_t offsetOfTwo_;
    Room room_;
    // Of file 1's records and file 2's, whose keys may be other fields.
    std::array<ItemEquality, 2> equalities_;
    SpilledItems one_;
    SpilledItems two_;
};

// ---- Writing the results ----

// Where one result goes: a file of -o, standard output for -p, or only its count.
class ResultSink {
public:
    void toFile(const fs::path& path, documents::TextFormat format, const documents::CommitFolder* commit) {
        const documents::SaveOptions options{.format = format,
                                             .inPlaceFallback = false,
                                             .stop = [] { return sys::interrupted(); },
                                             .commitFolder = commit};
        file_ = std::make_unique<documents::ReplacingFile>(path, options);
        format_ = format;
        if (format == documents::TextFormat::Saved) {
            static constexpr unsigned char kSignature[] = {0xFF, 0xFE};
            file_->write(kSignature);
        }
    }
    void toStandardOutput() { print_ = true; }
    documents::ReplacingFile* file() { return file_.get(); }
    std::size_t count() const noexcept { return count_; }
    const sys::IoResult& printed() const noexcept { return printed_; }

    void write(std::span<const Item> items) {
        if (items.empty()) return;
        count_ += items.size();
        if (file_) {
            const auto emit = [this](documents::Bytes bytes) { file_->write(bytes); };
            if (format_ == documents::TextFormat::Utf8Lines) {
                documents::encodeUtf8Lines(items, chunk(), emit);
            } else {
                // Each batch encodes as a file of its own: its signature is dropped, and a line
                // break joins it to the batch before.
                static constexpr unsigned char kBreak[] = {'\r', 0, '\n', 0};
                if (count_ > items.size()) file_->write(kBreak);
                std::size_t skip = 2;
                documents::encodeSavedFile(items, chunk(), [&](documents::Bytes bytes) {
                    const std::size_t cut = std::min(skip, bytes.size());
                    skip -= cut;
                    if (bytes.size() > cut) file_->write(bytes.subspan(cut));
                });
            }
        }
        if (print_ && printed_.status == sys::IoStatus::Ok) {
            printed_ = writeUtf8Lines(sys::kStdout, items, std::size_t{256} << 10);
            if (printed_.status == sys::IoStatus::Interrupted) throw documents::Stopped{};
        }
    }

private:
    std::span<unsigned char> chunk() {
        chunk_.resize(std::size_t{256} << 10);
        return chunk_;
    }

    std::unique_ptr<documents::ReplacingFile> file_;
    documents::TextFormat format_ = documents::TextFormat::Saved;
    bool print_ = false;
    sys::IoResult printed_;
    std::size_t count_ = 0;
    std::vector<unsigned char> chunk_;
};

// The items that `bytes` of text hold, counted as breaks (and commas, or starts of words).
std::uint64_t itemsIn(std::span<const unsigned char> bytes, ItemMode mode) {
    std::uint64_t items = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = bytes[i];
        const bool lineEnd = b == '\n' || (b == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
        if (mode == ItemMode::Lines) {
            items += lineEnd;
        } else if (mode == ItemMode::CommaItems) {
            items += lineEnd || b == ',';
        } else {
            const bool word = b >= 0x80 || isWordUnit(static_cast<char16_t>(b));
            items += word && !inWord;
            inWord = word;
        }
    }
    return items;
}

// Sizes a spill from what samples of the input show: items per byte. A file is sampled at
// places spread over it (its start alone may be one long line, or a run of empty ones); what
// can only be read once, from its start.
std::uint64_t estimateItems(const std::string& name, const InputSource& source, ItemMode mode) {
    constexpr std::size_t kSample = std::size_t{1} << 20;
    constexpr std::size_t kPlaces = 16;
    std::vector<unsigned char> sample(kSample);
    std::uint64_t items = 0;
    std::uint64_t sampled = 0;
    std::optional<spill::InputFile> file;
    if (name != "-" && source.size() > kSample) {
        file.emplace(documents::pathFromUtf8(name));
        if (!file->size()) file.reset();
    }
    if (file) {
        const std::size_t window = kSample / kPlaces;
        for (std::size_t k = 0; k < kPlaces; ++k) {
            const std::uint64_t at = (source.size() - window) * k / (kPlaces - 1);
            const std::size_t got = file->readAt(at, std::span(sample).first(window));
            items += itemsIn(std::span(sample).first(got), mode);
            sampled += got;
        }
    } else {
        auto read = source.open();
        std::size_t got = 0;
        while (got < sample.size()) {
            const std::size_t n = read(std::span(sample).subspan(got));
            if (n == 0) break;
            got += n;
        }
        items = itemsIn(std::span(sample).first(got), mode);
        sampled = got;
    }
    if (sampled == 0) return 0;
    items = std::max<std::uint64_t>(items, 1);
    return items * source.size() / sampled + 1;
}

}  // namespace

ParsedSize parseMemorySize(std::string_view text) {
    // Built by append: GCC 12 sees a false overlap in chained operator+ on string temporaries.
    const auto say = [&](std::string_view before, std::string_view after) {
        std::string message(before);
        message.append("'").append(documents::shownName(text)).append("'").append(after);
        return ParsedSize{std::nullopt, message};
    };
    std::uint64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range) return say("", " is too large");
    if (error != std::errc() || rest == begin) return say("", " is no size (use a number with K, M or G)");
    const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
    unsigned shift = 0;
    if (unit == "K" || unit == "k") {
        shift = 10;
    } else if (unit == "M" || unit == "m") {
        shift = 20;
    } else if (unit == "G" || unit == "g") {
        shift = 30;
    } else if (!unit.empty()) {
        std::string before("unknown unit '");
        before.append(documents::shownName(unit)).append("' in ");
        return say(before, " (use K, M or G)");
    }
    if (shift > 0 && value > (~std::uint64_t{0} >> shift)) return say("", " is too large");
    return {value << shift, {}};
}

std::string formatMemorySize(std::uint64_t bytes) {
    constexpr std::pair<unsigned, char> kUnits[] = {{30, 'G'}, {20, 'M'}, {10, 'K'}};
    for (const auto& [shift, unit] : kUnits) {
        const std::uint64_t size = std::uint64_t{1} << shift;
        if (bytes >= size && bytes % size == 0) return std::to_string(bytes >> shift) + unit;
    }
    if (bytes >= kMiB) return std::to_string((bytes + kMiB - 1) / kMiB) + "M";
    return std::to_string(bytes);
}

std::uint64_t estimatedInMemoryNeed(std::uint64_t inputBytes, std::uint64_t items) {
    // Text held wide at worst, and tables per item. Measured on two lists of 10M lines (370 MB):
    // 0.73 GB as they are, 0.94 GB keeping repeats; as 39M words 0.91 GB, and 1.89 GB with
    // --counts, the most per item of any options.
    constexpr std::uint64_t kPerItem = 40;
    return kBaseBytes + 2 * inputBytes + kPerItem * items;
}

BoundedPlan planBounded(std::uint64_t inputBytes, std::uint64_t items, std::uint64_t limit) {
    BoundedPlan plan;
    // Code units are at most the bytes (UTF-16 input: half of them).
    plan.spillBytes = 2 * inputBytes + kRecordHead * items;
    const std::uint64_t fates = items / 4 + 8;
    const std::uint64_t work = plan.spillBytes + kPartitionBytesPerItem * items;
    const auto skewed = static_cast<std::uint64_t>(static_cast<double>(work) * kSkew);
    const std::uint64_t fixed = kBaseBytes + fates;
    plan.smallestLimit = fixed + skewed / kMostPartitions + kMiB;
    if (limit < plan.smallestLimit) return plan;
    const std::uint64_t room = limit - fixed;
    plan.partitions = static_cast<std::size_t>(
        std::clamp<std::uint64_t>((skewed + room - 1) / room, 1, kMostPartitions));
    return plan;
}

namespace {

// TWINLEX_CLI_TEST_* are test hooks: a number from the environment.
std::optional<std::uint64_t> testNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return std::nullopt;
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(text, text + std::strlen(text), value);
    if (error != std::errc() || *rest != '\0') return std::nullopt;
    return value;
}

// TWINLEX_CLI_TEST_PAUSE_BEFORE_REREADING=FILE: with every input read once and classified, waits
// until FILE exists, so a test can change an input between the two reads.
void pauseBeforeRereading() {
    const char* go = std::getenv("TWINLEX_CLI_TEST_PAUSE_BEFORE_REREADING");
    if (go == nullptr) return;
    (void)sys::writeAll(sys::kStderr, "twinlex-cli: test pause before rereading\n");
    sys::waitUntilExists(go, std::chrono::seconds(60));
}

}  // namespace

std::optional<BoundedSettings> boundedSettings(const Options& options, std::string& why) {
    BoundedSettings settings;
    settings.tempDir = options.tempDir ? documents::pathFromUtf8(*options.tempDir) : spill::defaultTempDir();
    // TWINLEX_CLI_TEST_PARTITIONS: that many partitions, so small inputs spread over many.
    settings.partitionsForTest = static_cast<std::size_t>(
        std::min<std::uint64_t>(testNumber("TWINLEX_CLI_TEST_PARTITIONS").value_or(0), kMostPartitions));
    // TWINLEX_CLI_TEST_FREE_SPACE: the free space the temporary folder is taken to have.
    settings.freeSpaceForTest = testNumber("TWINLEX_CLI_TEST_FREE_SPACE");
    // TWINLEX_CLI_TEST_CACHE_SLOTS: so few classes in the cache of repeats that they are evicted.
    settings.cacheSlotsForTest = static_cast<std::size_t>(
        std::min<std::uint64_t>(testNumber("TWINLEX_CLI_TEST_CACHE_SLOTS").value_or(0), 1 << 20));
    // TWINLEX_CLI_TEST_PARTITION_ROOM: partitions of a few items are split again, and again.
    settings.roomForTest = testNumber("TWINLEX_CLI_TEST_PARTITION_ROOM").value_or(0);
    // Headers are kept apart in memory only.
    if (options.run.header) return std::nullopt;
    if (options.memoryLimit) {
        if (*options.memoryLimit == 0) return std::nullopt;
        settings.memoryLimit = *options.memoryLimit;
        return settings;
    }
    // Standard input has no size to go by before it is read: it counts for nothing here.
    std::uint64_t bytes = 0;
    std::uint64_t items = 0;
    // Nor has a pipe, which must not be read here. A file that cannot be read is left for the
    // run to report.
    for (const std::string& file : options.files) {
        if (file == "-") continue;
        try {
            std::error_code error;
            if (!fs::is_regular_file(documents::pathFromUtf8(file), error)) continue;
            const InputSource source(file, settings.tempDir);
            bytes += source.size();
            items += estimateItems(file, source, options.run.mode);
        } catch (const documents::DocumentError&) {
            continue;
        }
    }
    // TWINLEX_CLI_TEST_MEMORY_AVAILABLE: the memory the system is taken to have available.
    std::optional<std::uint64_t> available = testNumber("TWINLEX_CLI_TEST_MEMORY_AVAILABLE");
    // TWINLEX_CLI_TEST_SYSTEM_ROOT: a folder the system's memory files are read from instead.
    const char* root = std::getenv("TWINLEX_CLI_TEST_SYSTEM_ROOT");
    if (!available) available = spill::memoryAvailable(root != nullptr ? fs::path(root) : fs::path("/"));
    const std::uint64_t need = estimatedInMemoryNeed(bytes, items);
    if (!available || need <= *available) return std::nullopt;
    // Leaves room for what else runs meanwhile.
    settings.memoryLimit = *available / 4 * 3;
    settings.automatic = true;
    why = "The inputs need about " + formatMemorySize(need) + " of memory, more than the " +
          formatMemorySize(*available) + " available: comparing in bounded memory instead " +
          "(--memory-limit 0 turns this off).";
    return settings;
}

BoundedOutcome runBounded(const Options& options, const BoundedSettings& settings,
                          TerminalHost& host, const std::function<void()>& waitingForFolder,
                          const documents::CommitFolder* commitFolder) {
    const RunOptions& run = options.run;
    std::vector<std::unique_ptr<InputSource>> sources;
    for (const std::string& file : options.files) {
        sources.push_back(std::make_unique<InputSource>(file, settings.tempDir));
    }
    std::uint64_t bytes = 0;
    std::uint64_t items = 0;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        bytes += sources[s]->size();
        items += estimateItems(options.files[s], *sources[s], run.mode);
    }
    std::uint64_t limit = settings.memoryLimit;
    BoundedPlan plan = planBounded(bytes, items, limit);
    if (limit < plan.smallestLimit && settings.automatic) {
        limit = plan.smallestLimit;
        plan = planBounded(bytes, items, limit);
    }
    if (limit < plan.smallestLimit) {
        throw LimitTooSmall("--memory-limit " + formatMemorySize(limit) +
                            " is too small for these inputs: the smallest workable limit is " +
                            formatMemorySize(plan.smallestLimit));
    }
    if (settings.partitionsForTest > 0) plan.partitions = settings.partitionsForTest;
    const std::optional<std::uint64_t> free =
        settings.freeSpaceForTest ? settings.freeSpaceForTest : spill::freeSpace(settings.tempDir);
    if (free && *free < plan.spillBytes) {
        throw documents::DocumentError(
            "Not enough free space in \"" + documents::displayPath(settings.tempDir) + "\": about " +
            formatMemorySize(plan.spillBytes) + " of temporary files are needed, " +
            formatMemorySize(*free) + " are free. Choose another folder with --temp-dir.");
    }
    host.appendLog("Comparing in bounded memory (" + formatMemorySize(limit) +
                   "): " + std::to_string(plan.partitions) + " partitions, about " +
                   formatMemorySize(plan.spillBytes) + " of temporary files in \"" +
                   documents::displayPath(settings.tempDir) + "\"...");

    // Spread the items of both inputs over the partitions.
    const std::array<ItemEquality, 2> equalities{equalityFor(run).forFile(0), equalityFor(run).forFile(1)};
    const std::size_t partitions = plan.partitions;
    const std::size_t buffer = std::clamp<std::size_t>(kSpillBuffers / partitions, 4096, 1 << 20);
    std::vector<ItemReader> readers;
    std::array<std::uint64_t, 2> counts{};
    std::array<std::unique_ptr<Spreader>, 2> spreaders;
    for (std::size_t s = 0; s < 2; ++s) {
        host.appendLog(s == 0 ? "Spreading File 1 ..." : "Spreading File 2 ...");
        readers.emplace_back(*sources[s], run, options.finalEmptyLine);
        spreaders[s] = std::make_unique<Spreader>(settings.tempDir, partitions, buffer, equalities[s],
                                                  settings.cacheSlotsForTest);
        Spreader& spreader = *spreaders[s];
        const RunStep step = s == 0 ? RunStep::Walk1 : RunStep::Walk2;
        readers[s].read(
            [&](std::span<const Item> batch) {
                for (const Item item : batch) spreader.add(item);
            },
            [&] { spreader.clear(); },
            [&](std::uint64_t done, std::uint64_t total) {
                if (host.cancellationPoint(step, static_cast<std::size_t>(done),
                                           static_cast<std::size_t>(total))) {
                    throw documents::Stopped{};
                }
            });
        spreader.finish();
        counts[s] = spreader.count();
    }

    // Classify each partition, within what the limit leaves beside the fates of all positions.
    const std::uint64_t positions = counts[0] + counts[1];
    const std::uint64_t fixed = kBaseBytes + positions / 4 + 8;
    std::size_t longest = 0;
    for (const auto& spreader : spreaders) {
        for (std::size_t p = 0; p < partitions; ++p) longest = std::max(longest, spreader->partition(p)->longest());
    }
    const bool strict = !settings.automatic && settings.roomForTest == 0;
    // Reading a long item, or the fates of many positions, takes more than the samples showed.
    const std::uint64_t smallest = std::max({planBounded(bytes, positions, limit).smallestLimit,
                                             kBaseBytes + readingNeed(longest) + kMiB, fixed + kMiB});
    if (strict && limit < smallest) throw LimitTooSmall(tooSmall(limit, smallest));
    if (const std::string key = recordKeyLog(run.recordKey); !key.empty()) host.appendLog(key);
    host.appendLog("Checking for duplicates...");
    FateMap fates;
    fates.resize(positions);
    const std::uint64_t room = settings.roomForTest > 0 ? settings.roomForTest
                                                        : std::max(limit, smallest) - fixed;
    Classifier classifier(options, settings, host, fates, counts[0], {room, limit, strict});
    for (std::size_t p = 0; p < partitions; ++p) {
        classifier.classifyPiece(std::move(spreaders[0]->partition(p)), std::move(spreaders[1]->partition(p)),
                                 p, partitions, 0);
    }
    classifier.applyAliases(*spreaders[0], *spreaders[1]);
    for (auto& spreader : spreaders) spreader.reset();

    pauseBeforeRereading();
    // Results are written from a second read, which must find the text the first one did. A file
    // rewritten meanwhile is caught here, before a result is begun; one rewritten while it is
    // read again, when that read ends, before any result is put in place.
    const bool writing = options.outputDir || options.print;
    if (writing) {
        for (const auto& source : sources) source->checkUnchanged();
    }

    // Read the inputs again, in order, writing each result from its parts.
    BoundedOutcome outcome;
    std::array<ResultSink, kResults.size()> sinks;
    std::vector<documents::ReplacingFile*> files;
    for (std::size_t r = 0; r < kResults.size(); ++r) {
        if (options.outputDir) {
            sinks[r].toFile(documents::pathFromUtf8(*options.outputDir) / (std::string(kResults[r].cliName) + ".txt"),
                            options.utf8 ? documents::TextFormat::Utf8Lines
                                         : documents::TextFormat::Saved,
                            commitFolder);
            files.push_back(sinks[r].file());
        }
        if (options.print && *options.print == kResults[r].result) sinks[r].toStandardOutput();
    }
    // Each result from its stretches, as kResultDefinitions defines them: input 1 twice (the
    // joined version takes its common items first, then its additions), then input 2, each
    // read serving every result that takes from it next.
    std::array<std::vector<Stretch>, kResults.size()> stretches;
    for (std::size_t r = 0; r < kResults.size(); ++r) {
        if (isBuilt(run, kResults[r].result)) stretches[r] = stretchesOf(kResults[r].result);
    }
    std::vector<Item> selected;
    forEachRound(std::span<const std::vector<Stretch>>(stretches), [&](std::size_t input, std::span<const Taker> takers) {
        const std::uint64_t offset = input == 0 ? 0 : counts[0];
        if (!writing) {
            for (std::uint64_t i = 0; i < counts[input]; ++i) {
                const unsigned fate = fateBit(fates.get(offset + i));
                for (const Taker& taker : takers) outcome.counts[taker.result] += (fate & taker.fates) != 0;
            }
            return;
        }
        host.appendLog(input == 0 ? "Writing the results of File 1..." : "Writing the results of File 2...");
        std::uint64_t position = 0;
        const RunStep step = input == 0 ? RunStep::Excluded1 : RunStep::Excluded2;
        readers[input].read(
            [&](std::span<const Item> batch) {
                if (position + batch.size() > counts[input]) throw sources[input]->changed();
                for (const Taker& taker : takers) {
                    selected.clear();
                    for (std::size_t i = 0; i < batch.size(); ++i) {
                        if (fateBit(fates.get(offset + position + i)) & taker.fates) selected.push_back(batch[i]);
                    }
                    sinks[taker.result].write(selected);
                }
                position += batch.size();
            },
            [&] { throw sources[input]->changed(); },
            [&](std::uint64_t done, std::uint64_t total) {
                if (host.cancellationPoint(step, static_cast<std::size_t>(done),
                                           static_cast<std::size_t>(total))) {
                    throw documents::Stopped{};
                }
            });
        if (position != counts[input]) throw sources[input]->changed();
    });
    host.clearProgress();
    if (writing) {
        for (std::size_t r = 0; r < kResults.size(); ++r) outcome.counts[r] = sinks[r].count();
        for (std::size_t r = 0; r < kResults.size(); ++r) {
            if (sinks[r].printed().status != sys::IoStatus::Ok) outcome.printed = sinks[r].printed();
        }
    }
    if (!files.empty()) {
        if (sys::interrupted()) throw documents::Stopped{};
        documents::ReplacingFile::commitTogether(files, [] {
            if (sys::interrupted()) throw documents::Stopped{};
        }, waitingForFolder);
    }
    host.appendLog(kDoneLog);
    return outcome;
}

}  // namespace twinlex::cli
