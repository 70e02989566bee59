// Engine benchmarks: whole runs over generated lists, and the pieces that dominate them.
// Figures move with the load of the shared machine; compare them only within one run.

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Comparison.h"
#include "Extraction.h"
#include "ProcessingRun.h"

namespace {

using namespace twinlex;

// Bytes the heap holds now (glibc only; 0 elsewhere).
double heapBytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
#else
    return 0;
#endif
}

class QuietHost : public RunHost {
public:
    void appendLog(std::string_view) override {}
    bool cancellationPoint(RunStep, std::size_t, std::size_t) override { return false; }
    void setSourceVisible(int, bool) override {}
    void setSourceCaret(int, Caret) override {}
    void selectPage(int) override {}
};

// Two texts of `lines` lines each, 3 to 6 words a line from a vocabulary of mixed-case words.
// A tenth of each text repeats its own earlier lines; half of text 2 comes from text 1.
struct Texts {
    ItemList text1;
    ItemList text2;
    double bytes = 0;
};

std::u16string randomLine(std::mt19937_64& rng, const std::vector<std::u16string>& vocabulary) {
    std::uniform_int_distribution<std::size_t> word(0, vocabulary.size() - 1);
    std::uniform_int_distribution<int> count(3, 6);
    std::u16string line;
    for (int n = count(rng); n > 0; --n) {
        if (!line.empty()) line.push_back(u' ');
        line.append(vocabulary[word(rng)]);
    }
    return line;
}

const Texts& texts(std::size_t lines) {
    static std::map<std::size_t, Texts> cache;
    auto found = cache.find(lines);
    if (found != cache.end()) return found->second;

    std::mt19937_64 rng(lines);
    std::vector<std::u16string> vocabulary;
    const std::u16string letters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    std::uniform_int_distribution<int> length(2, 9);
    for (int i = 0; i < 20000; ++i) {
        std::u16string w;
        for (int n = length(rng); n > 0; --n) w.push_back(letters[letter(rng)]);
        vocabulary.push_back(w);
    }
    std::uniform_int_distribution<int> percent(0, 99);
    Texts& t = cache[lines];
    std::vector<std::u16string> first;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i > 0 && percent(rng) < 10) {
            first.push_back(first[std::uniform_int_distribution<std::size_t>(0, i - 1)(rng)]);
        } else {
            first.push_back(randomLine(rng, vocabulary));
        }
    }
    std::vector<std::u16string> second;
    for (std::size_t i = 0; i < lines; ++i) {
        const int p = percent(rng);
        if (p < 50) {
            second.push_back(first[std::uniform_int_distribution<std::size_t>(0, lines - 1)(rng)]);
        } else if (i > 0 && p < 60) {
            second.push_back(second[std::uniform_int_distribution<std::size_t>(0, i - 1)(rng)]);
        } else {
            second.push_back(randomLine(rng, vocabulary));
        }
    }
    t.text1 = ItemList::copyOf(first);
    t.text2 = ItemList::copyOf(second);
    for (const auto* text : {&first, &second}) {
        for (const auto& line : *text) t.bytes += static_cast<double>(line.size() * 2);
    }
    return t;
}

void runBenchmark(benchmark::State& state, RunOptions options) {
    const Texts& t = texts(static_cast<std::size_t>(state.range(0)));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Workspace ws;
            ws.SynEdit1 = t.text1;
            ws.SynEdit2 = t.text2;
            const double before = heapBytes();
            state.ResumeTiming();
            prepareLists(ws, options);
            QuietHost host;
            benchmark::DoNotOptimize(ProcessingRun(ws, options, host).execute());
            state.PauseTiming();
            growth = heapBytes() - before;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
    state.counters["input_MB"] = t.bytes / 1e6;
    // What the lists of a finished run hold beyond the source texts.
    state.counters["results_MB"] = growth / 1e6;
}

void BM_RunLines(benchmark::State& state) { runBenchmark(state, RunOptions{}); }

void BM_RunLinesIgnoreCase(benchmark::State& state) {
    RunOptions options;
    options.ignoreCase = true;
    runBenchmark(state, options);
}

void BM_RunLinesTrimNoStrip(benchmark::State& state) {
    RunOptions options;
    options.trim = true;
    options.stripInternalDuplicates = false;
    runBenchmark(state, options);
}

void BM_RunWords(benchmark::State& state) {
    RunOptions options;
    options.mode = ItemMode::Words;
    runBenchmark(state, options);
}

// The word walk and blank removal of one text.
void BM_WalkWords(benchmark::State& state) {
    const Texts& t = texts(static_cast<std::size_t>(state.range(0)));
    const CancellationPoint never = [](std::size_t, std::size_t) { return false; };
    std::size_t words = 0;
    for (auto _ : state) {
        ItemList list;
        walkWords(t.text1, list, never);
        removeBlankItems(list, never);
        words = list.count();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words));
}

// Sorting both lists into classes of equal items, which every comparison step relies on.
void BM_Duplicates(benchmark::State& state) {
    const Texts& t = texts(static_cast<std::size_t>(state.range(0)));
    const CancellationPoint never = [](std::size_t, std::size_t) { return false; };
    for (auto _ : state) {
        Workspace ws;
        ws.SynEditTemp1 = t.text1;
        ws.SynEditTemp2 = t.text2;
        Comparison comparison(ws, ItemEquality(false));
        comparison.duplicates(never);
        benchmark::DoNotOptimize(ws.SynEditDuplicates.count());
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

}  // namespace

BENCHMARK(BM_RunLines)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLinesIgnoreCase)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLinesTrimNoStrip)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWords)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWords)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duplicates)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
