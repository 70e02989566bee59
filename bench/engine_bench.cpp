// Engine benchmarks: whole runs over generated lists, and the pieces that dominate them.
// Figures move with the load of the shared machine; compare them only within one run.

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Comparison.h"
#include "engine/Extraction.h"
#include "engine/KeyText.h"
#include "engine/ProcessingRun.h"
#include "engine/RecordKey.h"
#include "engine/Unicode.h"
#include "memory/Memory.h"

namespace {

using namespace twinlex;

// The process's resident memory now and at its peak since the last resetPeak(), in bytes
// (Linux only; 0 elsewhere). Big lists live in mapped blocks that heap statistics miss.
double residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) * 1024;
    }
    return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class QuietHost : public RunHost {
public:
    void appendLog(std::string_view) override {}
    bool cancellationPoint(RunStep, std::size_t, std::size_t) override { return false; }
    void setSourceVisible(Source, bool) override {}
    void setSourceCaret(Source, Caret) override {}
    void selectPage(Page) override {}
};

// Two texts of `lines` lines each, 5 to 30 characters a line, cut from runs of mixed-case
// words. A tenth of each text repeats its own earlier lines; half of text 2 comes from text 1.
// Held as a loaded file holds them (one byte a unit), or wide, as a text with units past U+00FF.
struct Texts {
    ItemList text1;
    ItemList text2;
    double bytes = 0;
};

std::u16string randomLine(std::mt19937_64& rng, const std::vector<std::u16string>& vocabulary) {
    std::uniform_int_distribution<std::size_t> word(0, vocabulary.size() - 1);
    const std::size_t length = std::uniform_int_distribution<std::size_t>(5, 30)(rng);
    std::u16string line;
    while (line.size() < length) {
        if (!line.empty()) line.push_back(u' ');
        line.append(vocabulary[word(rng)]);
    }
    line.resize(length);
    return line;
}

// The lines in one block the list keeps, held one byte a unit or wide.
template <class Unit>
ItemList listIn(const std::vector<std::u16string>& lines) {
    auto text = std::make_shared<std::vector<Unit>>();
    for (const auto& line : lines) text->insert(text->end(), line.begin(), line.end());
    std::vector<Item> items;
    const Unit* at = text->data();
    for (const auto& line : lines) {
        if constexpr (sizeof(Unit) == 1) {
            items.push_back(Item::narrow(at, line.size()));
        } else {
            items.emplace_back(at, line.size());
        }
        at += line.size();
    }
    return ItemList::adopt(std::move(text), std::move(items));
}

const Texts& texts(std::size_t lines, bool wide) {
    static std::map<std::pair<std::size_t, bool>, Texts> cache;
    auto found = cache.find({lines, wide});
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
    Texts& t = cache[{lines, wide}];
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
    t.text1 = wide ? listIn<char16_t>(first) : listIn<unsigned char>(first);
    t.text2 = wide ? listIn<char16_t>(second) : listIn<unsigned char>(second);
    for (const auto* text : {&first, &second}) {
        for (const auto& line : *text) t.bytes += static_cast<double>(line.size() * (wide ? 2 : 1));
    }
    return t;
}

void runBenchmark(benchmark::State& state, RunOptions options) {
    const Texts& t = texts(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    QuietHost host;
    // The timed runs reuse the big blocks of the runs before them, as a second run in one
    // process does. One untimed run from a cold start first: what a first run costs, and the
    // memory a run holds at its peak and at its end beyond the source texts.
    twinlex::memory::releaseSpares();
    double coldSeconds = 0;
    double peak = 0;
    double growth = 0;
    {
        Workspace ws;
        ws.SynEdit1 = t.text1;
        ws.SynEdit2 = t.text2;
        resetPeak();
        const double before = residentBytes("VmRSS");
        const double start = cpuSeconds();
        prepareLists(ws, options);
        ProcessingRun(ws, options, host).execute();
        coldSeconds = cpuSeconds() - start;
        peak = residentBytes("VmHWM") - before;
        // The scratch blocks the run kept for the next one are not results.
        twinlex::memory::releaseSpares();
        growth = residentBytes("VmRSS") - before;
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            Workspace ws;
            ws.SynEdit1 = t.text1;
            ws.SynEdit2 = t.text2;
            state.ResumeTiming();
            prepareLists(ws, options);
            benchmark::DoNotOptimize(ProcessingRun(ws, options, host).execute());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
    state.counters["input_MB"] = t.bytes / 1e6;
    state.counters["cold_cpu_ms"] = coldSeconds * 1e3;
    state.counters["results_MB"] = growth / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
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
    const Texts& t = texts(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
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
    const Texts& t = texts(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    QuietHost host;
    for (auto _ : state) {
        Workspace ws;
        ws.SynEditTemp1 = t.text1;
        ws.SynEditTemp2 = t.text2;
        Comparison comparison(ws, ItemEquality(false), host);
        comparison.duplicates();
        benchmark::DoNotOptimize(ws.SynEditDuplicates.count());
    }
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}

// The compare key of one item of `range(0)` marks: 0 acute and grave below in turn (NFC), 1 the
// same under NFKC, 2 halfwidth voiced marks (marks only once decomposed) and grave below in turn
// (NFKC), 3 decomposed text, e and acute in turn (NFC). Third argument: 0 the build's Unicode
// operations, 1 the tables (the Windows build's). Linear: ten times the marks, ten times the time.
void BM_KeyOfLongRun(benchmark::State& state) {
    const auto marks = static_cast<std::size_t>(state.range(0));
    const std::u16string_view pairs[] = {u"\u0301\u0316", u"\u0301\u0316", u"\uff9e\u0316", u"e\u0301"};
    const std::u16string_view pair = pairs[state.range(1)];
    std::u16string item = state.range(1) == 2 ? u"\u30ab" : state.range(1) == 3 ? u"" : u"a";
    for (std::size_t i = 0; i < marks / 2; ++i) item += pair;
    const KeyOptions options{.form = state.range(1) == 1 || state.range(1) == 2 ? NormalForm::Nfkc : NormalForm::Nfc};
    std::u16string key;
    for (auto _ : state) {
        key.clear();
        const bool made = state.range(2) == 0 ? appendKeyText(Item(item), options, key)
                                              : keytext::appendKeyText<TableUnicode>(item, options, key);
        benchmark::DoNotOptimize(made);
        benchmark::DoNotOptimize(key.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(marks));
}

// Records of five fields as a CSV export has them: an id, words, a quoted field holding the
// delimiter (every other record, a doubled quote too), a number and an address.
const ItemList& records(std::size_t lines, bool wide, char16_t delimiter) {
    static std::map<std::tuple<std::size_t, bool, char16_t>, ItemList> cache;
    auto found = cache.find({lines, wide, delimiter});
    if (found != cache.end()) return found->second;
    std::mt19937_64 rng(lines);
    std::uniform_int_distribution<std::uint64_t> id(0, lines);
    const std::u16string d(1, delimiter);
    std::vector<std::u16string> text;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::u16string n = [&] {
            const std::string s = std::to_string(id(rng));
            return std::u16string(s.begin(), s.end());
        }();
        std::u16string line = u"id" + n + d + (wide ? u"W\u00F6rter " : u"some words ") + n + d +
                              (i % 2 ? u"\"Doe" + d + u" Jane\"" : u"\"the \"\"q\"\"" + d + u" x\"") +
                              d + n + n + d + u"user" + n + u"@example.com";
        if (wide) line += u"\u2192";
        text.push_back(std::move(line));
    }
    ItemList& list = cache[{lines, wide, delimiter}];
    list = wide ? listIn<char16_t>(text) : listIn<unsigned char>(text);
    return list;
}

// Finding and encoding each record's key into one reused buffer, against copying each whole
// record into it (what a whole-line key costs at least). Arguments: records, held wide, kind
// (0 the whole record, 1 tab field 4, 2 CSV field 4, 3 CSV field 3 which is quoted, 4 CSV
// fields 5,1, 5 characters 3-8, 6 the pattern @(\w+)).
void BM_RecordKey(benchmark::State& state) {
    const auto kind = state.range(2);
    const bool csv = kind >= 2 && kind <= 4;
    const ItemList& list =
        records(static_cast<std::size_t>(state.range(0)), state.range(1) != 0, csv ? u',' : u'\t');
    RecordKeySpec recordKey;
    recordKey.csv = csv;
    recordKey.delimiter = csv ? U',' : U'\t';
    const char* lists[] = {"1", "4", "4", "3", "5,1", "3-8"};
    if (kind >= 1 && kind <= 4) {
        recordKey.kind = RecordKeyKind::Fields;
        recordKey.lists = {unnamedFieldList(parseFieldLists(lists[kind], false).value[0]).value};
    } else if (kind == 5) {
        recordKey.kind = RecordKeyKind::Chars;
        recordKey.lists = parseCharLists(lists[kind]).value;
    } else if (kind == 6) {
        recordKey.kind = RecordKeyKind::Pattern;
        recordKey.pattern = compileKeyPattern("@(\\w+)").value;
        if (!recordKey.pattern) {
            state.SkipWithError("no key patterns in this build");
            return;
        }
    }
    const KeyOptions options;
    RecordKeyParts parts;
    std::u16string key;
    std::size_t units = 0;
    for (auto _ : state) {
        units = 0;
        for (std::size_t i = 0; i < list.count(); ++i) {
            const Item record = list.get(i);
            key.clear();
            if (kind == 0) {
                record.appendTo(key);
            } else {
                findRecordKey(recordKey, record, 0, parts);
                appendRecordKey(parts, options, key);
            }
            units += key.size();
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.count()));
    state.counters["key_units"] = static_cast<double>(units) / static_cast<double>(list.count());
}

// A pattern that backtracking takes exponential time over, on 100,000 'a's and a 'b': it must
// stay linear (about what an ordinary pattern costs on as long a record).
void BM_RecordKeyHostilePattern(benchmark::State& state) {
    const std::string text = std::string(100'000, 'a') + "b";
    const Item record = Item::narrow(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    RecordKeySpec recordKey;
    recordKey.kind = RecordKeyKind::Pattern;
    recordKey.pattern = compileKeyPattern(state.range(0) ? "(a+)+$" : "(a+)b").value;
    if (!recordKey.pattern) {
        state.SkipWithError("no key patterns in this build");
        return;
    }
    RecordKeyParts parts;
    for (auto _ : state) {
        findRecordKey(recordKey, record, 0, parts);
        benchmark::DoNotOptimize(parts.keyed());
    }
}

// The key texts of a million lines under --ignore-case=unicode, made as the numbering takes
// them: 0 mostly ASCII (held one byte a unit, one line in a hundred with an accented letter),
// 1 all Cyrillic, 2 all Greek (upper and lower case mixed, as bench/compare-keys.sh makes them).
void BM_KeyTexts(benchmark::State& state) {
    const auto kind = state.range(0);
    constexpr std::size_t kLines = 1'000'000;
    const std::u16string_view lower[] = {u"", u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u043a",
                                         u"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9\u03ba"};
    const std::u16string_view word[] = {u"", u" \u0441\u043b\u043e\u0432\u043e", u" \u03bb\u03ad\u03be\u03b7"};
    std::vector<std::u16string> lines;
    for (std::size_t i = 0; i < kLines; ++i) {
        std::u16string line;
        if (kind == 0) {
            for (const char c : "Item " + std::to_string(i) + " of the list") line.push_back(static_cast<char16_t>(c));
            if (i % 100 == 7) line += u" caf\u00e9";
        } else {
            for (std::size_t x = i * 7919; ; x /= 10) {
                const char16_t letter = lower[kind][x % 10];
                line.push_back((x / 10 + i) % 2 ? letter : static_cast<char16_t>(letter - 0x20));
                if (x < 10) break;
            }
            line += word[kind];
        }
        lines.push_back(std::move(line));
    }
    const ItemList list = kind == 0 ? listIn<unsigned char>(lines) : listIn<char16_t>(lines);
    const KeyOptions options{.fold = CaseFold::Unicode};
    for (auto _ : state) {
        const KeyTexts keys(list.items().data(), list.count(), options, [] {});
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLines));
}

}  // namespace

// Marks, kind of run, Unicode operations (see BM_KeyOfLongRun).
BENCHMARK(BM_KeyOfLongRun)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_KeyTexts)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The second argument: 0 the texts held one byte a unit, 1 held wide.
BENCHMARK(BM_RunLines)->Args({100'000, 0})->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLinesIgnoreCase)->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLinesTrimNoStrip)->Args({1'000'000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWords)->Args({100'000, 0})->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWords)->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duplicates)->Args({100'000, 0})->Args({1'000'000, 0})->Args({1'000'000, 1})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RecordKey)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordKeyHostilePattern)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
