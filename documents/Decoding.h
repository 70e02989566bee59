#pragma once

#include <bit>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Item.h"

namespace twinlex::documents {

using Bytes = std::span<const unsigned char>;

// A decoded text. Held one byte a code unit (narrow) when every unit lies below U+0100, as most
// lists' do: half the memory, and the lines made from it hold the same units.
struct DecodedText {
    std::u16string wide;
    std::string narrow;
    bool isNarrow = false;
    // A wide text whose lines were packed apart, each as narrow as its own units allow (see
    // packLines): `wide` is no longer the text, only the room its lines lie in.
    bool packed = false;
    char16_t packedLast = 0;  // the unit the text ended with, when packed

    DecodedText() = default;
    DecodedText(DecodedText&&) noexcept = default;
    DecodedText& operator=(DecodedText&&) noexcept = default;
    // Its lines' long items go with the text.
    ~DecodedText() {
        Item::storageFreed(wide);
        Item::storageFreed(narrow.data(), narrow.capacity());
    }

    // Not for a packed text.
    Item whole() const noexcept {
        return isNarrow ? Item::narrow(reinterpret_cast<const unsigned char*>(narrow.data()), narrow.size())
                        : Item(wide);
    }
    // The unit the text ends with; 0 for an empty text.
    char16_t last() const noexcept {
        if (packed) return packedLast;
        const Item text = whole();
        return text.empty() ? char16_t{0} : text.back();
    }
};

// The text held narrow when it can be.
DecodedText compacted(std::u16string text);

// How a load shares its work among threads. The text and its lines never depend on it.
struct Spread {
    static constexpr std::size_t kMaxThreads = 1024;
    std::size_t threads = 1;  // 0: every core this process may use (memory::usableCores)
    // One task's share: bytes to decode, code units to split, lines to pack. Tests make it tiny
    // to put its edges everywhere.
    std::size_t chunk = std::size_t{1} << 20;
    // Smaller inputs stay on one thread: starting threads would cost more than they save.
    std::size_t minBytes = std::size_t{4} << 20;

    // `threads`, the cores for 0; at least 1.
    std::size_t threadCount() const noexcept;
    // The same spread with its thread count asked once.
    Spread resolved() const noexcept;
    // Whether an input of `bytes` goes on more than one thread.
    bool spreads(std::size_t bytes) const noexcept { return threadCount() > 1 && bytes >= minBytes; }
};

// A loaded file's text. The signature decides: FF FE, then FE FF, then EF BB BF; without one the
// bytes are UTF-8 when they are valid UTF-8 and Windows-1252 otherwise (the code page is UTF-8,
// and the fallback keeps legacy files readable without losing a byte).
std::u16string decodeFileText(Bytes bytes);

// Decodes a file as it is read, a piece at a time, to the text decodeFileText gives for all its
// bytes: the file is never held whole as bytes. A file without a signature is taken for UTF-8
// until its bytes show otherwise; then take() or finish() return false, and after restart() the
// file is given again from its start and decoded as Windows-1252.
class PieceDecoder {
public:
    static constexpr std::size_t kPiece = std::size_t{256} << 10;

    // `expectedBytes`: the file's size as far as known, to reserve room for its text. `compact`:
    // the text is held narrow for as long as it can be (see DecodedText); else always wide.
    // `spread`: a file of at least its minBytes gathers pieces into a batch of a chunk a thread,
    // each decoded by a task of its own.
    explicit PieceDecoder(std::size_t expectedBytes, bool compact = false, const Spread& spread = {});
    PieceDecoder(PieceDecoder&&) noexcept;
    PieceDecoder& operator=(PieceDecoder&&) noexcept;
    ~PieceDecoder();

    // Where the next bytes go: room for up to kPiece of them (more when spread).
    std::span<unsigned char> room() noexcept;
    // The next `n` bytes are in room(). False: restart.
    bool take(std::size_t n);
    // The bytes have ended. False: restart.
    bool finish();
    void restart();

    // The text decoded so far, of a decoder that is not compact.
    std::u16string& text() noexcept { return text_; }
    // The whole text, moved out.
    DecodedText takeText();
    // An upper bound of the CR, LF and U+2028 in text(), as breakBound() gives for all the bytes.
    std::size_t breaks() const noexcept { return breaks_; }

private:
    enum class Kind { Undecided, Utf16, Utf8, Utf8Strict, Windows1252 };
    bool decode(bool last);
    bool decodeSpread(Bytes bytes, bool last);

    // Spread: the tasks' threads (1: not spread), how many bytes a batch gathers and the most
    // tasks it is decoded in.
    Spread spread_;
    std::size_t threads_ = 1;
    std::size_t batch_ = 0;
    struct TaskText;
    std::vector<TaskText> taskText_;

    Kind kind_ = Kind::Undecided;
    std::endian order_ = std::endian::little;
    std::size_t expected_;
    // The bytes held back last time (a sequence cut off, an odd byte, too few to see a
    // signature), then the room for the next ones.
    std::vector<unsigned char> buffer_;
    std::size_t held_ = 0;
    std::size_t breaks_ = 0;
    std::u16string text_;
    // While compact and no unit has been above U+00FF, the text is here, not in text_; each
    // piece is decoded into scratch_ first.
    bool compact_;
    bool narrow_;
    std::string narrowText_;
    std::u16string scratch_;
    // Where the decoders append: text_, or scratch_ while narrow.
    std::u16string& target() noexcept { return narrow_ ? scratch_ : text_; }
    void store();
};

// A whole file's bytes decoded as a PieceDecoder would, narrow when they can be, shared out as
// `spread` allows; `breaks` gets their breakBound().
DecodedText decodeFileBytes(Bytes bytes, const Spread& spread, std::size_t& breaks);

// An upper bound of the CR, LF and U+2028 in the text the bytes decode to, from the bytes alone
// (a cheap count that sizes the list of lines before the text exists).
std::size_t breakBound(Bytes bytes);

// UTF-8 by the standard rules: four-byte sequences become surrogate pairs and every maximal
// ill-formed subpart becomes one U+FFFD.
std::u16string decodeUtf8(Bytes bytes);

// The text when the bytes are well-formed UTF-8, nothing otherwise.
std::optional<std::u16string> decodeUtf8Strict(Bytes bytes);

// Windows-1252; its five unassigned bytes 81, 8D, 8F, 90, 9D become the C1 controls of the same
// value, so every byte maps to one code unit.
std::u16string decodeWindows1252(Bytes bytes);

// 16-bit code units, U+0000 included; a last odd byte is ignored.
std::u16string decodeUtf16(Bytes bytes, std::endian order);

}  // namespace twinlex::documents
