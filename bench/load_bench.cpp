// The load alone: each file read, decoded and split into lines as twinlex-cli and the window do,
// on each thread count asked, several times; prints the best and the median time of each.
//
//   bench_load [-r RUNS] [-t 1,2,8] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/TextDocuments.h"
#include "memory/Threads.h"

namespace {

// Cuts the text at each comma, so "1,2,8" gives 1, 2 and 8 in that order; a comma at the very end
// adds no further entry.
std::vector<std::size_t> threadCounts(std::string_view list) {
    std::vector<std::size_t> out;
    while (!list.empty()) {
        // With no comma left, find returns npos, and the minimum turns that into the end of the
        // text, so the last number is taken whole.
        const std::size_t comma = std::min(list.find(','), list.size());
        out.push_back(std::strtoul(std::string(list.substr(0, comma)).c_str(), nullptr, 10));
        // The last number has no comma after it to skip, and remove_prefix must not go past the
        // end.
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::size_t> counts{1, 2, twinlex::memory::usableCores()};
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-r" && i + 1 < argc) {
            // At least one run, as the best and median below are read from a list that must not be
            // empty.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "-t" && i + 1 < argc) {
            counts = threadCounts(argv[++i]);
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: bench_load [-r RUNS] [-t 1,2,8] FILE...\n");
        return 2;
    }
    std::uintmax_t bytes = 0;
    for (const auto& file : files) bytes += std::filesystem::file_size(file);
    std::printf("%zu file(s), %.0f MB; usable cores %zu\n", files.size(), double(bytes) / 1e6,
                twinlex::memory::usableCores());
    for (const std::size_t threads : counts) {
        std::vector<double> ms;
        std::size_t lines = 0;
        for (int r = 0; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            // Starts again in each run, so the printed count is that of one pass over the files.
            lines = 0;
            for (const auto& file : files) {
                // Freed at the end of each turn, so the time includes the freeing and one file's
                // lines are held at a time.
                const twinlex::documents::Lines loaded = twinlex::documents::loadLines(file, {.spread = {.threads = threads}});
                lines += loaded.lines.size();
            }
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        // For 5 runs the median is the third time, for 4 the slower of the middle two; 500 MB in
        // 250 ms prints as 2000 MB/s.
        std::printf("threads %3zu: best %6.0f ms, median %6.0f ms, %5.0f MB/s (%zu lines)\n", threads, ms.front(),
                    ms[ms.size() / 2], double(bytes) / 1e6 / (ms[ms.size() / 2] / 1e3), lines);
    }
}
