#pragma once

#include <QString>
#include <QTextFormat>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "ItemList.h"

class QTextCursor;
class QTextDocument;

// How a pane's lines live in its QTextDocument: block i holds line i, code unit for code unit.
// QTextCursor::insertText turns CR, LF, U+2029, U+FDD0 and U+FDD1 into block breaks, so each of
// those is stored as a stand-in character whose char format carries the original code unit; the
// format travels with the character through edits, undo and redo. Everything else (U+0000, lone
// surrogates, U+00A0, U+2028) is kept as it is by QTextBlock::text().
namespace pane_text {

inline constexpr char16_t kStandIn = u'\uFFFD';
inline constexpr int kOriginalUnitProperty = QTextFormat::UserProperty + 0x7A1;

constexpr bool breaksBlock(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u2029' || unit == u'\uFDD0' ||
           unit == u'\uFDD1';
}

// Lines joined with block breaks, ready for one insertText call.
class Insertion {
public:
    void reserve(qsizetype chars) { text_.reserve(chars); }
    void appendLine(std::u16string_view line);
    void appendBreak() { text_.append(QChar(u'\n')); }
    const QString& text() const { return text_; }
    bool empty() const { return text_.isEmpty(); }

    // Inserts at `cursor` in the plain format (never the format of the character before), then
    // marks the stand-ins; the cursor ends after the inserted text.
    void insertAt(QTextCursor& cursor) const;

private:
    QString text_;
    std::vector<std::pair<qsizetype, char16_t>> standIns_;  // offset in text_, original unit
};

// The lines as an insertion: lines separated by breaks.
Insertion joinLines(const twinlex::ItemList& lines);

// Every block's line. An empty document gives no lines.
twinlex::ItemList documentLines(QTextDocument& doc);

// The text between two document positions, lines joined by `separator`.
QString textBetween(QTextDocument& doc, int from, int to, QStringView separator);

}  // namespace pane_text
