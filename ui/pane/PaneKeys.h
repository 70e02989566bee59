#pragma once

#include <optional>

#include "ui/pane/PaneCursor.h"

class QKeyEvent;

// What a key does in a pane: the key map, apart from what the pane then does with it.
namespace pane_keys {

struct Move {
    pane::Motion motion;
    bool select;  // Shift: the anchor stays
};

enum class Edit {
    SelectAll, Copy, Cut, Paste, Undo, Redo, NewLine, DeleteWordBefore, DeleteWordAfter,
    DeleteBefore, DeleteAfter, Type,
};

// Find and go to line: Ctrl+F, Ctrl+G, F3 and Shift+F3.
enum class Find { Open, GoToLine, Next, Previous };

// Plain Esc: the pane takes it, so that the window's cancel button never does.
bool isPlainEscape(const QKeyEvent* event);
// Text the user typed: printable, not a shortcut.
bool isTypedText(const QKeyEvent* event);
// Keys the pane keeps from the window's shortcuts: Esc and the editing keys.
bool isKeptFromShortcuts(const QKeyEvent* event);

std::optional<Move> moveFor(const QKeyEvent* event);
std::optional<Edit> editFor(const QKeyEvent* event);
std::optional<Find> findFor(const QKeyEvent* event);

}  // namespace pane_keys
