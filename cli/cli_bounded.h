#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/cli_host.h"
#include "documents/TextDocuments.h"
#include "cli/cli_options.h"
#include "cli/cli_system.h"
#include "engine/Results.h"

// Comparing lists bigger than memory, in bounded memory, with the results of the in-memory run:
// the items are spread by the hash of their compare key over partitions spilled to temporary
// files; each partition is classified by the engine's Comparison, which marks every position
// with its fate; then the inputs are read again, in order, and each item goes where its fate says.
namespace twinlex::cli {

// How a bounded run is sized.
struct BoundedSettings {
    std::uint64_t memoryLimit = 0;        // bytes of peak resident memory to stay under
    std::filesystem::path tempDir;        // where the spill files go
    // Chosen by the run, not the user: a limit below the smallest workable one is raised to it.
    bool automatic = false;
    std::size_t partitionsForTest = 0;    // nonzero: this many partitions, whatever the sizes
    std::optional<std::uint64_t> freeSpaceForTest;  // free space to assume in tempDir
    std::size_t cacheSlotsForTest = 0;  // nonzero: the classes the cache of repeats holds
    // Nonzero: the bytes a partition may need before it is split again; one that stays bigger
    // is classified anyway.
    std::uint64_t roomForTest = 0;
};

// The settings of a bounded run when the options ask for one, or, without --memory-limit, when
// the in-memory run is expected to need more than the memory available (`why` then says so for
// the log). Nothing: the run stays in memory.
std::optional<BoundedSettings> boundedSettings(const Options& options, std::string& why);

// A limit too small for the inputs; the message names the smallest one that works.
class LimitTooSmall : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BoundedOutcome {
    std::array<std::size_t, kResults.size()> counts{};
    sys::IoResult printed;  // of -p
};

// Runs the comparison as the options ask, writing -o's files (all or none) and -p's result.
// Throws documents::DocumentError, documents::Stopped when interrupted, LimitTooSmall.
// `commitFolder` is -o's folder.
BoundedOutcome runBounded(const Options& options, const BoundedSettings& settings,
                          TerminalHost& host, const std::function<void()>& waitingForFolder,
                          const documents::CommitFolder* commitFolder);

// Sizes, in bytes, with the suffixes K, M and G (powers of 1024); "0" is zero.
struct ParsedSize {
    std::optional<std::uint64_t> bytes;
    std::string error;  // when no bytes: why, in one line
};
ParsedSize parseMemorySize(std::string_view text);
// "256M" for 256 MiB: the largest suffix that divides the size evenly, rounded up otherwise.
std::string formatMemorySize(std::uint64_t bytes);

// What the in-memory run is expected to need at its peak for inputs of these many bytes and
// about these many items: the text as UTF-16 and the engine's tables per item.
std::uint64_t estimatedInMemoryNeed(std::uint64_t inputBytes, std::uint64_t items);

// The plan of a bounded run from the sizes of its inputs.
struct BoundedPlan {
    std::size_t partitions = 1;
    std::uint64_t spillBytes = 0;     // disk the spill files are expected to take
    std::uint64_t smallestLimit = 0;  // the smallest limit that works for these inputs
};
BoundedPlan planBounded(std::uint64_t inputBytes, std::uint64_t items, std::uint64_t limit);

}  // namespace twinlex::cli
