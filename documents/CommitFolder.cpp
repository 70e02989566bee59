// The record of a commit and the tidying of a folder after a killed run, once for every
// platform; the system steps are in the file seam's twins.
#include "documents/CommitRecord.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <system_error>

namespace twinlex::documents {

namespace fs = std::filesystem;

namespace {

// Lets a later run finish or clear away a commit that was cut off. A run's temporaries and its
// record share a hex name, and the record lists which temporary belongs at which target, sealed by
// a count and a checksum. Building a CommitFolder locks the folder and calls tidy(), which groups
// other runs' files by name, skips a run whose record it cannot claim, and completes the listed
// moves or removes the remains. The State methods that use record_ share it under mutex_;
// ensureRecord() must succeed before record() can write, and the destructor drops the record.
constexpr std::string_view kPrefix = ".twinlex-";
constexpr std::string_view kRecordSuffix = ".commit";
constexpr std::string_view kFileSuffix = ".tmp";
constexpr std::string_view kHeader = "twinlex commit 1\n";

// FNV-1a, 64 bits: enough to tell a record cut short or garbled from a whole one.
std::uint64_t checksum(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : text) {
        // Through unsigned char, so that a byte such as 0xC3 does not sign-extend and change the
        // upper bits where char is signed.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ULL;
    }
    return h;
}

// A path as one word: UTF-8 with spaces, controls and '%' as %XX.
std::string encodePath(const fs::path& path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char8_t c8 : path.u8string()) {
        const auto c = static_cast<unsigned char>(c8);
        // Spaces separate the words of a record line and newlines end it, so neither may appear
        // raw; '%' is escaped to keep decoding unambiguous. "a b%" becomes "a%20b%25". Bytes from
        // 0x80 up pass unchanged.
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<fs::path> decodePath(std::string_view word) {
    std::u8string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += static_cast<char8_t>(word[i]);
            continue;
        }
        // Both digits must be there: in "a%4" the '%' is at 1, and 1 + 2 reaches the size 3, so
        // the word is refused.
        if (i + 2 >= word.size()) return std::nullopt;
        unsigned value = 0;
        if (std::sscanf(std::string(word.substr(i + 1, 2)).c_str(), "%2x", &value) != 1) return std::nullopt;
        out += static_cast<char8_t>(value);
        i += 2;
    }
    if (out.empty()) return std::nullopt;
    return fs::path(out);
}

// Lower case only, as freshHex() writes it. Refusing an empty text keeps ".twinlex-.commit" from
// counting as a run's record.
bool isHex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// One line per entry after the header: size, id, temporary, target. The checksum covers all the
// text before the "end" line, header included, so parseRecord() must sum exactly the same bytes.
std::string recordText(const std::vector<RecordEntry>& entries) {
    std::string text(kHeader);
    for (const RecordEntry& entry : entries) {
        text += std::to_string(entry.size) + ' ' + std::to_string(entry.id) + ' ' +
                encodePath(entry.temporary) + ' ' + encodePath(entry.target) + '\n';
    }
    char end[64];
    std::snprintf(end, sizeof end, "end %zu %016llx\n", entries.size(),
                  static_cast<unsigned long long>(checksum(text)));
    return text + end;
}

std::optional<std::vector<RecordEntry>> parseRecord(std::string_view text) {
    if (text.size() < 2 || text.back() != '\n') return std::nullopt;
    // Starts before the final newline, so it finds the one that ends the body. The body keeps that
    // newline, which the checksum covers and the line loop below relies on.
    const std::size_t last = text.rfind('\n', text.size() - 2);
    if (last == std::string_view::npos) return std::nullopt;
    const std::string_view body = text.substr(0, last + 1);
    if (!body.starts_with(kHeader)) return std::nullopt;
    std::size_t count = 0;
    unsigned long long sum = 0;
    const std::string end(text.substr(last + 1));
    char tail = 0;
    // The third conversion takes the character after the checksum, which must be the newline;
    // extra text or further digits there make the record invalid.
    if (std::sscanf(end.c_str(), "end %zu %16llx%c", &count, &sum, &tail) != 3 || tail != '\n' ||
        sum != checksum(body)) {
        return std::nullopt;
    }
    std::vector<RecordEntry> entries;
    for (std::size_t at = kHeader.size(); at < body.size();) {
        const std::size_t stop = body.find('\n', at);
        const std::string line(body.substr(at, stop - at));
        at = stop + 1;
        unsigned long long size = 0;
        unsigned long long id = 0;
        int used = 0;
        // %n stores where the paths start and is not counted in the result, hence 2. For "5 7 /d/a
        // /d/b" it gives 4, the offset of the first path.
        if (std::sscanf(line.c_str(), "%llu %llu %n", &size, &id, &used) != 2) return std::nullopt;
        const std::string_view words = std::string_view(line).substr(static_cast<std::size_t>(used));
        const std::size_t space = words.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const auto temporary = decodePath(words.substr(0, space));
        const auto target = decodePath(words.substr(space + 1));
        if (!temporary || !target) return std::nullopt;
        entries.push_back({*temporary, *target, size, id});
    }
    if (entries.size() != count) return std::nullopt;
    return entries;
}

// Reads a run back from the names recordPath() and temporaryBeside() build: ".twinlex-0a1b.commit"
// gives run 0a1b with a record, ".twinlex-0a1b-2c3d.tmp" the same run without. Other names give
// nothing, so tidy() passes over them.
std::optional<RunName> runOfName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    if (name.ends_with(kRecordSuffix)) {
        name.remove_suffix(kRecordSuffix.size());
        if (!isHex(name)) return std::nullopt;
        return RunName{std::string(name), true};
    }
    if (!name.ends_with(kFileSuffix)) return std::nullopt;
    name.remove_suffix(kFileSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !isHex(name.substr(0, dash)) || !isHex(name.substr(dash + 1)))
        return std::nullopt;
    return RunName{std::string(name.substr(0, dash)), false};
}

std::string freshHex() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    // The seed sets processes apart; the counter changes the input even when two calls read the
    // same clock value.
    std::uint64_t x = seed ^ counter.fetch_add(1) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64: neighbouring seeds give unrelated names
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    char hex[16];
    // Keeps the low 48 bits as exactly 12 digits, zero-padded, which with the terminator fit the
    // 16-byte buffer.
    std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFULL));
    return hex;
}

fs::path CommitFolder::State::recordPath(const std::string& of) const {
    return folder / (std::string(kPrefix) + of + std::string(kRecordSuffix));
}

// Placed in the target's own directory, so putting it in place need not move data between file
// systems. That directory may differ from `folder`.
fs::path CommitFolder::State::temporaryBeside(const fs::path& target) const {
    return target.parent_path() /
           (std::string(kPrefix) + run + '-' + freshHex() + std::string(kFileSuffix));
}

int CommitFolder::State::ensureRecord(const StopHook& stop) {
    const std::lock_guard lock(mutex_);
    if (record_) return 0;
    // tidy() runs under this same folder lock, so a record is not created in the middle of another
    // run's tidying. The lock is held until the return.
    const auto folderLock = seam::lockFolders({folder}, {}, stop);
    int error = 0;
    record_ = seam::createRecord(recordPath(run), error);
    return record_ ? 0 : error;
}

// False when no record has been created yet, as well as when the write fails.
bool CommitFolder::State::record(const std::vector<RecordEntry>& entries) {
    const std::lock_guard lock(mutex_);
    return record_ && record_->write(recordText(entries));
}

// Empties the record but keeps it held. parseRecord() refuses an empty text, so if the run dies
// after this, a later tidy() removes its temporaries instead of completing the commit.
void CommitFolder::State::cancelRecord() noexcept {
    const std::lock_guard lock(mutex_);
    if (record_) record_->write({});
}

void CommitFolder::State::dropRecord() noexcept {
    const std::lock_guard lock(mutex_);
    if (!record_) return;
    record_->remove();
    record_.reset();
}

// Under the folder's lock: every dead run's files, grouped by run, then finished or removed.
void CommitFolder::State::tidy() {
    struct Run {
        bool record = false;
        std::vector<fs::path> files;
    };
    std::map<std::string, Run> runs;
    std::error_code error;
    // Only collects names; nothing is renamed or removed until the scan is over, because whether
    // an iterator shows changes made meanwhile is unspecified. An error ends the scan without
    // throwing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        const auto named = runOfName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
        if (!named || named->run == run) continue;
        Run& found = runs[named->run];
        if (named->record) {
            found.record = true;
        } else {
            found.files.push_back(it->path());
        }
    }
    for (auto& [name, found] : runs) {
        std::unique_ptr<seam::HeldRecord> held;
        if (found.record) {
            held = seam::claimRecord(recordPath(name));
            if (!held) continue;  // a live run's, or one that cannot be opened: left alone
        }
        // Files without a record: the record goes last, so these are a dead run's.
        std::optional<std::vector<RecordEntry>> entries;
        // Without a record, or with one that does not parse, `entries` stays empty, no move is
        // attempted and the files found by name are removed.
        if (held) entries = parseRecord(held->read());
        bool finished = false;
        if (entries && !entries->empty()) {
            std::vector<seam::EntryState> states;
            for (const RecordEntry& entry : *entries) states.push_back(seam::entryState(entry));
            // One lost entry rules out finishing, and this is settled before the first file is
            // replaced, so such a commit is not carried any further.
            finished = std::find(states.begin(), states.end(), seam::EntryState::Lost) == states.end();
            if (finished) {
                std::vector<fs::path> folders;
                bool stuck = false;
                for (std::size_t i = 0; i < entries->size(); ++i) {
                    const RecordEntry& entry = (*entries)[i];
                    if (states[i] == seam::EntryState::Pending && !seam::replaceFile(entry.temporary, entry.target))
                        stuck = true;
                    folders.push_back(entry.target.parent_path());
                }
                // A target that refuses its file now: all stays, record and all, for a later run.
                if (stuck) continue;
                std::sort(folders.begin(), folders.end());
                folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
                // The results are in place on disk before the record of them goes.
                for (const auto& at : folders) seam::syncFolder(at);
            }
        }
        // What is left of the run: replaced versions, or the new ones of a commit that cannot
        // be finished. Its files in other folders are known only from its record.
        std::size_t removed = 0;
        // fs::remove gives false for a file already gone, so a temporary that is both found here
        // and listed in the record counts once.
        for (const auto& file : found.files) removed += fs::remove(file, error);
        if (entries) {
            for (const RecordEntry& entry : *entries) removed += fs::remove(entry.temporary, error);
        }
        // Last, so that a run killed during the removals above leaves the record, and with it the
        // paths in other folders, for the next tidy().
        if (held) held->remove();
        if (finished) {
            // A finished commit reports its number of entries, an abandoned one the number of
            // files removed; a run that left nothing to remove is not reported.
            leftovers.push_back({true, entries->size()});
        } else if (removed != 0) {
            leftovers.push_back({false, removed});
        }
    }
    if (!leftovers.empty()) seam::syncFolder(folder);
}

CommitFolder::CommitFolder(const fs::path& folder, const std::function<void()>& waiting, const StopHook& stop)
    : state_(std::make_unique<State>()) {
    std::error_code error;
    state_->folder = fs::absolute(folder, error);
    // If no absolute path can be formed, the folder is used as given rather than failing.
    if (error) state_->folder = folder;
    // Held until the constructor ends, so it covers the whole of tidy(). `waiting` is passed on
    // only here; ensureRecord() locks without it.
    const auto lock = seam::lockFolders({state_->folder}, waiting, stop);
    state_->tidy();
}

CommitFolder::~CommitFolder() { state_->dropRecord(); }

const std::vector<CommitFolder::Leftover>& CommitFolder::leftovers() const { return state_->leftovers; }

}  // namespace twinlex::documents
