/*
 * Translates key events into motions, edits and find commands, mostly through Qt's standard key
 * sequences, which follow the platform, with a few tests of the key itself. The functions hold no
 * state and leave the event as it is; an empty optional means the key has no meaning in that
 * group. The shortcut filter reuses the tests for Esc, typed text and find, so a key added to one
 * of those is kept from shortcuts as well.
 */
#include "ui/pane/PaneKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

using pane::Motion;

namespace pane_keys {

bool isPlainEscape(const QKeyEvent* event) {
    // The keypad flag is masked out before the comparison; Esc with Shift, Ctrl or Alt is not
    // plain.
    return event->key() == Qt::Key_Escape &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isTypedText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    // Ctrl or Alt alone make a shortcut; both together are AltGr on some systems.
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    // Equal flags pass: neither key is held, or both are. Ctrl+Alt+E giving a euro sign is typed
    // text, Ctrl+E is not.
    if (ctrl != alt || (mods & Qt::MetaModifier)) return false;
    // Enter, Tab and Backspace can carry a control character as their text. One such character
    // rejects the whole text, which leaves these keys to the other tests.
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

bool isKeptFromShortcuts(const QKeyEvent* event) {
    return isPlainEscape(event) || isTypedText(event) || event->matches(QKeySequence::Copy) ||
           event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
           event->matches(QKeySequence::SelectAll) || findFor(event).has_value();
}

std::optional<Move> moveFor(const QKeyEvent* event) {
    struct Key {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    static const Key keys[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::LineDown},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::LineUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PageUp},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         Motion::DocumentStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
         Motion::DocumentEnd},
    };
    // Rows are tried from the top and the first match wins; within a row the selecting sequence
    // goes before the plain one.
    for (const Key& key : keys) {
        if (event->matches(key.select)) return Move{key.motion, true};
        if (event->matches(key.move)) return Move{key.motion, false};
    }
    return std::nullopt;
}

// The order sets the priority: standard sequences are tested before typed text, so a bound key is
// never inserted as a character.
std::optional<Edit> editFor(const QKeyEvent* event) {
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    if (is(QKeySequence::SelectAll)) return Edit::SelectAll;
    if (is(QKeySequence::Copy)) return Edit::Copy;
    if (is(QKeySequence::Cut)) return Edit::Cut;
    if (is(QKeySequence::Paste)) return Edit::Paste;
    if (is(QKeySequence::Undo)) return Edit::Undo;
    if (is(QKeySequence::Redo)) return Edit::Redo;
    if (is(QKeySequence::InsertParagraphSeparator) || is(QKeySequence::InsertLineSeparator))
        return Edit::NewLine;
    if (is(QKeySequence::DeleteStartOfWord)) return Edit::DeleteWordBefore;
    if (is(QKeySequence::DeleteEndOfWord)) return Edit::DeleteWordAfter;
    // The key itself sets the direction of the deletion, whichever sequence matched. Backspace
    // bound to a word deletion has already returned above.
    const bool backspace = event->key() == Qt::Key_Backspace;
    // Backspace with Shift deletes as well.
    if (is(QKeySequence::Delete) ||
        (backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))))
        return backspace ? Edit::DeleteBefore : Edit::DeleteAfter;
    if (isTypedText(event)) return Edit::Type;
    return std::nullopt;
}

std::optional<Find> findFor(const QKeyEvent* event) {
    // Modifiers are compared exactly once the keypad flag is gone, so Ctrl+F3 or Ctrl+Shift+G
    // finds nothing here.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_G && mods == Qt::ControlModifier) return Find::GoToLine;
    if (event->matches(QKeySequence::Find)) return Find::Open;
    if (event->key() == Qt::Key_F3 && mods == Qt::NoModifier) return Find::Next;
    if (event->key() == Qt::Key_F3 && mods == Qt::ShiftModifier) return Find::Previous;
    return std::nullopt;
}

}  // namespace pane_keys
