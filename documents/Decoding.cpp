#include "documents/Decoding.h"

#include "documents/WideSteps.h"
#include "memory/Memory.h"
#include "memory/Threads.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace twinlex::documents {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

using wide::asciiStep;
using wide::kAsciiStep;
using wide::kUnitStep;
using wide::unitStep;

// Decoders append to a string reserved for the largest possible result, through a small block
// that stays in cache: resize() would first write zeros over the whole text, a pass over memory
// as costly as the decoding itself, and reserved pages never written are never touched.
constexpr std::size_t kBlock = 4096;

// What a byte of 80..FF starts: the sequence length (0: none) and the range allowed for the
// second byte, which is what excludes overlongs, surrogates and values above U+10FFFF.
struct Lead {
    std::uint8_t length = 0;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

constexpr std::array<Lead, 128> kLeads = [] {
    std::array<Lead, 128> table{};
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        Lead lead;
        if (b >= 0xC2 && b <= 0xDF) lead = {2, 0x80, 0xBF};
        else if (b == 0xE0) lead = {3, 0xA0, 0xBF};
        else if (b == 0xED) lead = {3, 0x80, 0x9F};
        else if (b >= 0xE1 && b <= 0xEF) lead = {3, 0x80, 0xBF};
        else if (b == 0xF0) lead = {4, 0x90, 0xBF};
        else if (b >= 0xF1 && b <= 0xF3) lead = {4, 0x80, 0xBF};
        else if (b == 0xF4) lead = {4, 0x80, 0x8F};
        table[b - 0x80] = lead;
    }
    return table;
}();

// Appends the text of bytes whose ASCII bytes stand for themselves. Runs of ASCII are widened a
// step at a time; `other(p, end, o)` decodes what starts at any other byte, moving p and o on,
// or returns false to stop there. Returns where it stopped.
// `Out` takes the text a block at a time: append(units, n), as a std::u16string does.
template <class Out, class Other>
const unsigned char* decodeAsciiBasedInto(Bytes bytes, Out& out, Other other) {
    char16_t block[kBlock];
    char16_t* o = block;
    char16_t* const full = block + kBlock - 2 * kAsciiStep;  // room for the most one round writes
    const unsigned char* p = bytes.data();
    const unsigned char* const end = p + bytes.size();
    while (p != end) {
        if (o >= full) {
            out.append(block, static_cast<std::size_t>(o - block));
            o = block;
        }
        if (static_cast<std::size_t>(end - p) >= kAsciiStep) {
            const std::size_t ascii = asciiStep(p, o);
            p += ascii;
            o += ascii;
            if (ascii == kAsciiStep) continue;
        } else if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        if (!other(p, end, o)) break;
    }
    out.append(block, static_cast<std::size_t>(o - block));
    return p;
}

// How far a decoder got: to the end; to a sequence the end cut off, when more bytes are to come;
// or, strict, to the first ill-formed subpart.
enum class Reached { End, CutSequence, IllFormed };

struct Progress {
    std::size_t used;  // bytes decoded
    Reached reached;
};

// Appends the text. Strict: stops at the first ill-formed subpart. With `more`, a sequence cut off
// by the end is left for the bytes to come.
template <bool Strict, class Out>
Progress decodeUtf8Into(Bytes bytes, Out& out, bool more = false) {
    Reached reached = Reached::End;
    const unsigned char* stop = decodeAsciiBasedInto(bytes, out, [&reached, more](const unsigned char*& p,
                                                                                  const unsigned char* end,
                                                                                  char16_t*& o) {
        // p is at a byte of 80..FF. Two-byte sequences (Latin, Greek, Cyrillic...) go first.
        const unsigned b = *p;
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>((b & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
            return true;
        }
        const Lead lead = kLeads[b - 0x80];
        char32_t cp = b & (0x7Fu >> lead.length);
        std::size_t k = 1;
        for (; k < lead.length && p + k != end; ++k) {
            const unsigned c = p[k];
            const unsigned low = k == 1 ? lead.low : 0x80u;
            const unsigned high = k == 1 ? lead.high : 0xBFu;
            if (c < low || c > high) break;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (k < lead.length || lead.length == 0) {
            if (more && lead.length != 0 && p + k == end) {
                reached = Reached::CutSequence;
                return false;
            }
            if constexpr (Strict) {
                reached = Reached::IllFormed;
                return false;
            }
            *o++ = kReplacement;
            p += k;  // the lead and the continuation bytes that fitted: one maximal subpart
            return true;
        }
        p += k;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        return true;
    });
    return {static_cast<std::size_t>(stop - bytes.data()), reached};
}

// Bytes 80..9F; every other byte is the code unit of its value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> kWindows1252 = [] {
    std::array<char16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = (b & 0xE0) == 0x80 ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return table;
}();

template <class Out>
void decodeWindows1252Into(Bytes bytes, Out& out) {
    decodeAsciiBasedInto(bytes, out, [](const unsigned char*& p, const unsigned char*, char16_t*& o) {
        *o++ = kWindows1252[*p++];
        return true;
    });
}

template <class Out>
void decodeUtf16Into(Bytes bytes, std::endian order, Out& out) {
    char16_t block[kBlock];
    const bool swap = order != std::endian::native;
    const int high = order == std::endian::big ? 0 : 1;
    bytes = bytes.first(bytes.size() / 2 * 2);
    while (!bytes.empty()) {
        const std::size_t units = std::min(bytes.size() / 2, kBlock);
        const unsigned char* p = bytes.data();
        std::size_t i = 0;
        for (; i + kUnitStep <= units; i += kUnitStep, p += 2 * kUnitStep) unitStep(p, block + i, swap);
        for (; i < units; ++i, p += 2) block[i] = static_cast<char16_t>(p[high] << 8 | p[1 - high]);
        out.append(block, units);
        bytes = bytes.subspan(2 * units);
    }
}

// Units that fit in bytes, one byte each. Restrict: a byte written could otherwise be a part of
// a unit still to be read, which keeps the loop from being done several units at a time.
void narrowInto(const char16_t* __restrict from, unsigned char* __restrict to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(from[i]);
}

// Reserved, not filled: see kBlock. Big texts get huge pages before their first touch.
void reserveText(std::u16string& text, std::size_t units) {
    text.clear();
    text.reserve(units);
    memory::adviseHugePages(text.data(), units * sizeof(char16_t));
}

bool startsWith(Bytes bytes, std::initializer_list<unsigned char> signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin());
}

bool isUtf16(Bytes bytes) { return startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF}); }
// The byte order a UTF-16 signature names.
std::endian utf16Order(Bytes bytes) { return bytes[0] == 0xFF ? std::endian::little : std::endian::big; }

// A decoded text gives back the room reserved for it when much is left unused (UTF-8 with many
// multibyte characters).
void fitText(std::u16string& text) {
    if (text.size() < text.capacity() - text.capacity() / 4) text.shrink_to_fit();
}

}  // namespace

std::u16string decodeFileText(Bytes bytes) {
    std::u16string text;
    if (isUtf16(bytes)) {
        reserveText(text, (bytes.size() - 2) / 2);
        decodeUtf16Into(bytes.subspan(2), utf16Order(bytes), text);
    } else if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        reserveText(text, bytes.size() - 3);  // no sequence gives more code units than bytes
        decodeUtf8Into<false>(bytes.subspan(3), text);
        fitText(text);
    } else {
        // UTF-8 if well-formed throughout, else Windows-1252 into the same room.
        reserveText(text, bytes.size());
        if (decodeUtf8Into<true>(bytes, text).reached == Reached::End) {
            fitText(text);
        } else {
            text.clear();
            decodeWindows1252Into(bytes, text);
        }
    }
    return text;
}

std::size_t breakBound(Bytes bytes) {
    if (isUtf16(bytes)) {
        return wide::countBreakUnits(bytes.data() + 2, (bytes.size() - 2) / 2,
                                     utf16Order(bytes) != std::endian::native);
    }
    return wide::countBreakBytes(bytes.data(), bytes.size());
}

DecodedText compacted(std::u16string text) {
    DecodedText out;
    if (!fitsNarrow(text.data(), text.size())) {
        out.wide = std::move(text);
        return out;
    }
    out.isNarrow = true;
    out.narrow.resize(text.size());
    std::copy(text.begin(), text.end(), out.narrow.begin());
    return out;
}

std::size_t Spread::threadCount() const noexcept {
    return std::min<std::size_t>(threads != 0 ? threads : memory::usableCores(), kMaxThreads);
}

Spread Spread::resolved() const noexcept {
    Spread out = *this;
    out.threads = threadCount();
    out.chunk = std::max<std::size_t>(chunk, 1);
    return out;
}

namespace {

// How many bytes past a chunk a task's share may reach: cuts move back, and a batch ends a few
// bytes past its chunks.
constexpr std::size_t kCutSlack = 64;

// A UTF-8 sequence never takes a byte that is no continuation byte (80..BF), nor one more than
// three bytes after its lead: a cut before such a byte, or after three continuation bytes, gives
// each side the text it has in the whole. The nearest such cut at or before `at`.
std::size_t utf8Cut(Bytes bytes, std::size_t at) {
    for (std::size_t back = 0; back <= 3 && back <= at; ++back) {
        if ((bytes[at - back] & 0xC0) != 0x80) return at - back;
    }
    return at;  // three continuation bytes before it (or all there is): no lead reaches it
}

}  // namespace

// A spread task's text, kept apart until the batch's tasks are done: one byte a unit while its
// units allow, else UTF-16. Reused from batch to batch, and of a chunk's size, so it stays in
// cache until it is copied to its place.
struct PieceDecoder::TaskText {
    std::string narrow;
    std::u16string wide;
    bool isNarrow = true;
    // Wide, it had no room: the room is made on the calling thread, and the task run again.
    bool wantsRoom = false;

    void clear() {
        narrow.clear();
        wide.clear();
        isNarrow = true;
        wantsRoom = false;
    }
    std::size_t size() const noexcept { return isNarrow ? narrow.size() : wide.size(); }
    void append(const char16_t* block, std::size_t n) {
        if (wantsRoom) return;
        if (isNarrow && !fitsNarrow(block, n)) {
            if (wide.capacity() < narrow.capacity()) {
                wantsRoom = true;
                return;
            }
            isNarrow = false;
            wide.assign(narrow.begin(), narrow.end());
        }
        if (!isNarrow) {
            wide.append(block, n);
            return;
        }
        const std::size_t at = narrow.size();
        narrow.resize(at + n);
        narrowInto(block, reinterpret_cast<unsigned char*>(narrow.data()) + at, n);
    }
};

PieceDecoder::~PieceDecoder() = default;
PieceDecoder::PieceDecoder(PieceDecoder&&) noexcept = default;
PieceDecoder& PieceDecoder::operator=(PieceDecoder&&) noexcept = default;

PieceDecoder::PieceDecoder(std::size_t expectedBytes, bool compact, const Spread& spread)
    : expected_(expectedBytes), compact_(compact), narrow_(compact) {
    spread_ = spread.resolved();
    if (spread_.spreads(expectedBytes)) {
        threads_ = spread_.threads;
        // A few tasks a thread, so that one slow task does not hold the others up; not more, so
        // that the batch stays small beside the text.
        batch_ = std::clamp<std::size_t>(threads_ * 2, 8, 64) * spread_.chunk;
        // Room for the tasks' texts made here: made on the tasks' threads, it would stay behind in
        // their heap arenas.
        taskText_.resize(batch_ / spread_.chunk);
        for (TaskText& text : taskText_) text.narrow.reserve(spread_.chunk + kCutSlack);
    }
    buffer_.resize(std::max(kPiece, batch_) + 4);
}

// Moves the piece just decoded into scratch_ to the narrow text, or, with a unit above U+00FF in
// it, widens the text for good.
void PieceDecoder::store() {
    if (!narrow_) return;
    if (fitsNarrow(scratch_.data(), scratch_.size())) {
        const std::size_t at = narrowText_.size();
        narrowText_.resize(at + scratch_.size());
        std::copy(scratch_.begin(), scratch_.end(), narrowText_.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        narrow_ = false;
        reserveText(text_, std::max(expected_, narrowText_.size() + scratch_.size()));
        const auto* bytes = reinterpret_cast<const unsigned char*>(narrowText_.data());
        text_.append(bytes, bytes + narrowText_.size());
        narrowText_ = std::string();
        text_.append(scratch_);
        scratch_ = std::u16string();
    }
    scratch_.clear();
}

DecodedText PieceDecoder::takeText() {
    DecodedText out;
    out.isNarrow = narrow_;
    if (narrow_) {
        out.narrow = std::move(narrowText_);
    } else {
        out.wide = std::move(text_);
    }
    return out;
}

std::span<unsigned char> PieceDecoder::room() noexcept {
    return {buffer_.data() + held_, threads_ > 1 ? buffer_.size() - held_ : kPiece};
}

bool PieceDecoder::take(std::size_t n) {
    held_ += n;
    if (threads_ > 1 && held_ < batch_) return true;  // gathering a batch
    return decode(false);
}

bool PieceDecoder::finish() {
    if (!decode(true)) return false;
    if (kind_ == Kind::Utf8 || kind_ == Kind::Utf8Strict) {
        fitText(text_);
        if (narrowText_.size() < narrowText_.capacity() - narrowText_.capacity() / 4) narrowText_.shrink_to_fit();
    }
    return true;
}

void PieceDecoder::restart() {
    kind_ = Kind::Windows1252;
    held_ = 0;
    breaks_ = 0;
    text_.clear();
    narrow_ = compact_;
    narrowText_.clear();
    scratch_.clear();
    if (narrow_) narrowText_.reserve(expected_);
}

// Decodes the held bytes, all of them when `last`, and keeps back what must wait for more.
bool PieceDecoder::decode(bool last) {
    Bytes bytes(buffer_.data(), held_);
    if (kind_ == Kind::Undecided) {
        // The longest signature has three bytes.
        if (bytes.size() < 3 && !last) return true;
        std::size_t units = expected_;
        if (isUtf16(bytes)) {
            kind_ = Kind::Utf16;
            order_ = utf16Order(bytes);
            bytes = bytes.subspan(2);
            units = expected_ / 2;
        } else if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
            kind_ = Kind::Utf8;
            bytes = bytes.subspan(3);
        } else {
            kind_ = Kind::Utf8Strict;
        }
        if (narrow_) {
            narrowText_.reserve(units);
            memory::adviseHugePages(narrowText_.data(), units);
        } else {
            reserveText(text_, units);
        }
        // Spread, the first touch of the text's room is shared out too: one thread faulting it
        // in as it fills would take as long as all the decoding.
        if (threads_ > 1) {
            if (narrow_) {
                memory::populateOnThreads(narrowText_.data(), narrowText_.capacity(), threads_);
            } else {
                memory::populateOnThreads(text_.data(), text_.capacity() * sizeof(char16_t), threads_);
            }
        }
    }
    if (threads_ > 1) return decodeSpread(bytes, last);
    std::size_t used = bytes.size();
    switch (kind_) {
        case Kind::Utf16: {
            const std::size_t even = bytes.size() / 2 * 2;
            decodeUtf16Into(bytes.first(even), order_, target());
            breaks_ += wide::countBreakUnits(bytes.data(), even / 2, order_ != std::endian::native);
            if (!last) used = even;  // a last odd byte is ignored
            break;
        }
        case Kind::Utf8Strict:
        case Kind::Utf8: {
            const Progress progress = kind_ == Kind::Utf8Strict ? decodeUtf8Into<true>(bytes, target(), !last)
                                                                : decodeUtf8Into<false>(bytes, target(), !last);
            if (progress.reached == Reached::IllFormed) return false;
            used = progress.used;
            breaks_ += wide::countBreakBytes(bytes.data(), used);
            break;
        }
        case Kind::Windows1252:
            decodeWindows1252Into(bytes, target());
            breaks_ += wide::countBreakBytes(bytes.data(), used);
            break;
        case Kind::Undecided: break;
    }
    store();
    held_ = bytes.size() - used;
    std::memmove(buffer_.data(), bytes.data() + used, held_);
    return true;
}

// The batch in tasks, each from a cut that splits no sequence into a text of its own, then the
// texts joined in order onto the text so far: the text of the bytes decoded whole.
bool PieceDecoder::decodeSpread(Bytes bytes, bool last) {
    // What this batch decodes: the whole, but a last odd byte of UTF-16 (ignored at the end, else
    // kept for the next unit), and, before the end, a UTF-8 sequence the batch cuts off (the
    // last task leaves it).
    const bool utf16 = kind_ == Kind::Utf16;
    const bool utf8 = kind_ == Kind::Utf8 || kind_ == Kind::Utf8Strict;
    const std::size_t reach = utf16 ? bytes.size() / 2 * 2 : bytes.size();
    const std::size_t tasks = std::clamp<std::size_t>((reach + spread_.chunk - 1) / spread_.chunk, 1, taskText_.size());
    std::vector<std::size_t> cuts(tasks + 1, reach);
    cuts[0] = 0;
    for (std::size_t k = 1; k < tasks; ++k) {
        std::size_t at = reach / tasks * k;
        if (utf16) at &= ~std::size_t{1};
        if (utf8) at = utf8Cut(bytes, at);
        cuts[k] = std::max(at, cuts[k - 1]);
    }
    struct Done {
        std::size_t used = 0;
        std::size_t breaks = 0;
        bool illFormed = false;
    };
    std::vector<Done> done(tasks);
    const auto decodeTask = [&](std::size_t k) {
        const Bytes part = bytes.subspan(cuts[k], cuts[k + 1] - cuts[k]);
        const bool more = !last && k + 1 == tasks;
        TaskText& out = taskText_[k];
        out.clear();
        out.narrow.reserve(part.size());
        Done& d = done[k];
        d.used = part.size();
        switch (kind_) {
            case Kind::Utf16: decodeUtf16Into(part, order_, out); break;
            case Kind::Utf8Strict:
            case Kind::Utf8: {
                const Progress progress = kind_ == Kind::Utf8Strict ? decodeUtf8Into<true>(part, out, more)
                                                                    : decodeUtf8Into<false>(part, out, more);
                d.illFormed = progress.reached == Reached::IllFormed;
                d.used = progress.used;
                break;
            }
            case Kind::Windows1252: decodeWindows1252Into(part, out); break;
            case Kind::Undecided: break;
        }
        d.breaks = utf16 ? wide::countBreakUnits(part.data(), d.used / 2, order_ != std::endian::native)
                         : wide::countBreakBytes(part.data(), d.used);
    };
    memory::runTasks(threads_, tasks, decodeTask);
    // The tasks that found units above U+00FF and had no room for them, once per decoder.
    std::vector<std::size_t> again;
    for (std::size_t k = 0; k < tasks; ++k) {
        if (!taskText_[k].wantsRoom) continue;
        taskText_[k].wide.reserve(taskText_[k].narrow.capacity());
        again.push_back(k);
    }
    memory::runTasks(threads_, again.size(), [&](std::size_t i) { decodeTask(again[i]); });
    std::size_t units = 0;
    bool narrow = narrow_;
    std::vector<std::size_t> at(tasks);
    for (std::size_t k = 0; k < tasks; ++k) {
        if (done[k].illFormed) return false;
        at[k] = units;
        units += taskText_[k].size();
        narrow = narrow && taskText_[k].isNarrow;
        breaks_ += done[k].breaks;
    }
    if (narrow_ && !narrow) {
        // A unit above U+00FF: the text is wide from now on.
        narrow_ = false;
        reserveText(text_, std::max(expected_, narrowText_.size() + units));
        memory::populateOnThreads(text_.data(), text_.capacity() * sizeof(char16_t), threads_);
        const auto* old = reinterpret_cast<const unsigned char*>(narrowText_.data());
        text_.append(old, old + narrowText_.size());
        narrowText_ = std::string();
    }
    // Each task's text to its place, on the tasks' threads.
    const std::size_t start = narrow_ ? narrowText_.size() : text_.size();
    if (narrow_) {
        narrowText_.resize(start + units);
    } else {
        text_.resize(start + units);
    }
    memory::runTasks(threads_, tasks, [&](std::size_t k) {
        const TaskText& from = taskText_[k];
        if (narrow_) {
            std::memcpy(narrowText_.data() + start + at[k], from.narrow.data(), from.narrow.size());
        } else if (from.isNarrow) {
            const auto* first = reinterpret_cast<const unsigned char*>(from.narrow.data());
            std::copy(first, first + from.narrow.size(), text_.data() + start + at[k]);
        } else {
            std::memcpy(text_.data() + start + at[k], from.wide.data(), from.wide.size() * sizeof(char16_t));
        }
    });
    const std::size_t used = last ? bytes.size() : cuts[tasks - 1] + done[tasks - 1].used;
    held_ = bytes.size() - used;
    std::memmove(buffer_.data(), bytes.data() + used, held_);
    return true;
}

DecodedText decodeFileBytes(Bytes bytes, const Spread& spread, std::size_t& breaks) {
    const Spread resolved = spread.resolved();
    if (!resolved.spreads(bytes.size())) {
        breaks = breakBound(bytes);
        return compacted(decodeFileText(bytes));
    }
    PieceDecoder decoder(bytes.size(), true, resolved);
    const auto decodeAll = [&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const std::span<unsigned char> room = decoder.room();
            const std::size_t n = std::min(room.size(), bytes.size() - at);
            std::memcpy(room.data(), bytes.data() + at, n);
            at += n;
            if (!decoder.take(n)) return false;
        }
        return decoder.finish();
    };
    if (!decodeAll()) {
        decoder.restart();
        decodeAll();
    }
    breaks = decoder.breaks();
    return decoder.takeText();
}

std::u16string decodeUtf8(Bytes bytes) {
    std::u16string text;
    reserveText(text, bytes.size());
    decodeUtf8Into<false>(bytes, text);
    fitText(text);
    return text;
}

std::optional<std::u16string> decodeUtf8Strict(Bytes bytes) {
    std::u16string text;
    reserveText(text, bytes.size());
    if (decodeUtf8Into<true>(bytes, text).reached != Reached::End) return std::nullopt;
    fitText(text);
    return text;
}

std::u16string decodeWindows1252(Bytes bytes) {
    std::u16string text;
    reserveText(text, bytes.size());
    decodeWindows1252Into(bytes, text);
    return text;
}

std::u16string decodeUtf16(Bytes bytes, std::endian order) {
    std::u16string text;
    reserveText(text, bytes.size() / 2);
    decodeUtf16Into(bytes, order, text);
    return text;
}

}  // namespace twinlex::documents
