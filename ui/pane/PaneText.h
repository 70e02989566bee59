#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/ItemList.h"

// A pane's lines: the list it was given, plus the user's edits as a piece table over line
// ranges. Pieces point into that list, into pasted lists, or into the lines the user composed,
// so no edit copies the list's views, and an edit costs the same wherever it is made. Undo and
// redo swap the pieces of an edit with those it replaced.
//
// A pane always shows at least one line: with no lines it shows one empty row.
namespace pane {

// A place in the text, both parts from 0; the column counts UTF-16 code units.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
};

// What an edit was, so that a run of typing, or of deleting, undoes in one step.
enum class EditKind { Other, Typing, Backspace, Delete };

class PaneText {
public:
    PaneText();

    // The lines become exactly `lines`; the history is emptied and the text counts as unmodified.
    void reset(twinlex::ItemList lines);

    // Lines in the list: 0 for an empty pane.
    std::size_t count() const noexcept { return count_; }
    // Rows shown: the lines, and never fewer than one.
    std::size_t rows() const noexcept { return count_ == 0 ? 1 : count_; }
    // Row `row` < rows(); valid until the next edit, reset or undo.
    twinlex::Item line(std::size_t row) const;
    std::size_t lineLength(std::size_t row) const { return line(row).size(); }
    // Lines from `row` < count() to the end of the piece holding it, to read in order without a
    // lookup per line; valid as line() is.
    std::span<const twinlex::Item> linesFrom(std::size_t row) const;
    // The list of lines; shares the given list when nothing was edited, and never copies
    // characters.
    twinlex::ItemList lines() const;
    // The text from `from` to `to` (ordered), as lines; shares characters where it can.
    twinlex::ItemList linesBetween(Position from, Position to) const;

    Position clamp(Position p) const;
    Position end() const { return {rows() - 1, lineLength(rows() - 1)}; }

    // Replaces the text from `from` to `to` (ordered, clamped) with `insert`: its first line
    // continues `from`'s line, its last is followed by the rest of `to`'s line, so n lines add
    // n - 1 line breaks (none, one empty line, deletes only). Lines from `owner`, when given,
    // are shared with it; otherwise they are copied. Returns where the inserted text ends.
    //
    // An edit that leaves a single empty line leaves no lines, as an emptied editor does.
    // `caretBefore` is where the caret stood, for undo; a kind other than Other continues the
    // last undo step when it goes on from where that one ended.
    Position replace(Position from, Position to, std::span<const twinlex::Item> insert,
                     const twinlex::ItemList* owner, EditKind kind, Position caretBefore);

    // Ends the current undo step: the next edit starts a new one even if it continues this one.
    void closeStep() noexcept { open_ = false; }

    bool isUndoAvailable() const noexcept { return !undo_.empty(); }
    bool isRedoAvailable() const noexcept { return !redo_.empty(); }
    // Changed since reset(): an undo back to the start counts as unchanged.
    bool isModified() const noexcept { return !undo_.empty(); }
    // Undo and redo give the caret's place afterwards, and the edit's start.
    struct Restored {
        Position caret;
        std::size_t firstLine = 0;
    };
    Restored undo();
    Restored redo();

    // Grows whenever a line may have changed.
    std::uint64_t revision() const noexcept { return revision_; }
    // Grows whenever storage of lines may have been freed (reset, or a paste released): until
    // then a line's address and length tell its content, so views may keep what they cached.
    std::uint64_t generation() const noexcept { return generation_; }

private:
    struct Piece {
        std::uint32_t source = 0;  // index into sources_
        std::size_t start = 0;
        std::size_t count = 0;
    };
    struct Step {
        std::size_t first = 0;     // first line of the edit
        std::size_t count = 0;     // lines the edit put there
        std::vector<Piece> other;  // what it replaced (before undo) or removed (after undo)
        Position caretBefore;
        Position caretAfter;
        EditKind kind = EditKind::Other;
    };

    std::size_t pieceAt(std::size_t line) const;  // index of the piece holding `line`
    std::size_t splitAt(std::size_t line);        // index of the piece that starts at `line`
    std::vector<Piece> swapLines(std::size_t first, std::size_t count, std::vector<Piece> with);
    void rebuildEnds();
    Piece compose(twinlex::Item a, twinlex::Item b, twinlex::Item c);
    void appendPart(twinlex::ItemList& out, std::size_t row, std::size_t from,
                    std::size_t to) const;
    bool continues(EditKind kind, Position from, Position to, std::size_t lines,
                   Position caretBefore) const;
    Restored replay(std::vector<Step>& from, std::vector<Step>& to, Position Step::*caret);
    void releaseUnusedSources();

    std::vector<twinlex::ItemList> sources_;  // [0] the lines composed by edits
    std::vector<Piece> pieces_;
    std::vector<std::size_t> ends_;  // ends_[i]: lines in pieces_[0..i]
    std::size_t count_ = 0;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool open_ = false;
    std::uint64_t revision_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace pane
