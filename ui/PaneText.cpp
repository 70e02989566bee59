#include "PaneText.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace pane_text {

void Insertion::appendLine(std::u16string_view line) {
    const qsizetype start = text_.size();
    text_.append(QStringView(line.data(), qsizetype(line.size())));
    for (std::size_t i = 0; i < line.size(); ++i) {
        // One cheap test per unit; the exact one only for the rare candidates.
        const char16_t unit = line[i];
        if ((unit <= u'\r' || unit >= u'\u2029') && breaksBlock(unit)) {
            standIns_.emplace_back(start + qsizetype(i), unit);
            text_[start + qsizetype(i)] = QChar(kStandIn);
        }
    }
}

void Insertion::insertAt(QTextCursor& cursor) const {
    // One edit block, so the layout hears of the insert and its stand-ins once.
    cursor.beginEditBlock();
    const int base = cursor.position();
    cursor.insertText(text_, QTextCharFormat());
    const int end = cursor.position();
    QTextCursor mark(cursor.document());
    for (std::size_t i = 0; i < standIns_.size();) {
        // A run of neighbouring stand-ins for the same unit takes one format change.
        std::size_t j = i + 1;
        while (j < standIns_.size() && standIns_[j].first == standIns_[j - 1].first + 1 &&
               standIns_[j].second == standIns_[i].second)
            ++j;
        QTextCharFormat format;
        format.setProperty(kOriginalUnitProperty, int(standIns_[i].second));
        mark.setPosition(base + int(standIns_[i].first));
        mark.setPosition(base + int(standIns_[j - 1].first) + 1, QTextCursor::KeepAnchor);
        mark.setCharFormat(format);
        i = j;
    }
    cursor.setPosition(end);
    cursor.endEditBlock();
}

Insertion joinLines(const twinlex::ItemList& lines) {
    Insertion insertion;
    qsizetype chars = 0;
    for (const twinlex::Item line : lines.items()) chars += qsizetype(line.size()) + 1;
    insertion.reserve(chars);
    for (std::size_t i = 0; i < lines.count(); ++i) {
        if (i > 0) insertion.appendBreak();
        insertion.appendLine(lines.get(i));
    }
    return insertion;
}

namespace {

// The raw text of a document (toRawText, selectedText) separates blocks by U+2029 and holds no
// other U+2029, since insertText never keeps one. Where each line of `text` starts and ends.
std::vector<std::pair<qsizetype, qsizetype>> lineSpans(const QString& text) {
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QChar(u'\u2029'), start);
        spans.emplace_back(start, (end < 0 ? text.size() : end) - start);
        if (end < 0) return spans;
        start = end + 1;
    }
}

// Turns the marked stand-ins in `text`, the document's text from `from` on, back into the
// units they stand for; unmarked ones are real U+FFFD and stay.
void restoreStandIns(QTextDocument& doc, int from, QString& text) {
    QTextCursor at(&doc);
    for (qsizetype i = text.indexOf(QChar(kStandIn)); i >= 0;
         i = text.indexOf(QChar(kStandIn), i + 1)) {
        // The format of the character before the cursor: the stand-in.
        at.setPosition(from + int(i) + 1);
        const QVariant original = at.charFormat().property(kOriginalUnitProperty);
        if (original.isValid()) text[i] = QChar(char16_t(original.toInt()));
    }
}

}  // namespace

twinlex::ItemList documentLines(QTextDocument& doc) {
    if (doc.isEmpty()) return {};
    // One string for all lines; the list's items point into it.
    auto text = std::make_shared<QString>(doc.toRawText());
    const auto spans = lineSpans(*text);
    restoreStandIns(doc, 0, *text);
    const auto* units = reinterpret_cast<const char16_t*>(text->constData());
    std::vector<twinlex::Item> items;
    items.reserve(spans.size());
    for (const auto& [start, length] : spans)
        items.emplace_back(units + start, std::size_t(length));
    return twinlex::ItemList::adopt(std::shared_ptr<const void>(text, units), std::move(items));
}

QString textBetween(QTextDocument& doc, int from, int to, QStringView separator) {
    if (from >= to) return {};
    QString text;
    if (to - from > doc.characterCount() / 2) {
        // One pass over the whole document beats selectedText() for most of it.
        text = doc.toRawText().mid(from, to - from);
    } else {
        QTextCursor range(&doc);
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        text = range.selectedText();
    }
    const auto spans = lineSpans(text);
    restoreStandIns(doc, from, text);
    if (spans.size() == 1) return text;
    QString out;
    out.reserve(text.size() + qsizetype(spans.size()) * (separator.size() - 1));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(QStringView(text).mid(spans[i].first, spans[i].second));
    }
    return out;
}

}  // namespace pane_text
