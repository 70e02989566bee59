#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ItemList.h"
#include "engine/RunHost.h"

namespace twinlex::test {

using Strings = std::vector<std::u16string>;

inline ItemList listOf(std::initializer_list<std::u16string_view> items) {
    ItemList list;
    for (auto item : items) list.appendUnits(item);
    return list;
}

inline ItemList listOf(const Strings& items) {
    ItemList list;
    for (const auto& item : items) list.appendUnits(item);
    return list;
}

// The items held wide, as a text with units past U+00FF holds them, whatever their units.
inline ItemList wideListOf(const Strings& items) {
    auto text = std::make_shared<AdoptedText>();
    for (const auto& item : items) text->units.append(item);
    std::vector<Item> views;
    const char16_t* at = text->units.data();
    for (const auto& item : items) {
        views.emplace_back(at, item.size());
        at += item.size();
    }
    return ItemList::adopt(std::move(text), std::move(views));
}

inline Strings valuesOf(const ItemList& list) {
    Strings out;
    for (Item item : list.items()) out.push_back(item.toU16());
    return out;
}

// Records what a run asks of its window, and cancels at a chosen cancellation point.
class RecordingHost : public RunHost {
public:
    // Log lines, pane visibility, carets and page selections, in order.
    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::size_t points = 0;
    std::size_t keepAlives = 0;
    // 1-based number of the cancellation point at which the user clicks Cancel.
    std::optional<std::size_t> cancelAtPoint;
    // Click Cancel during the first keepAlive() instead, or during the one of this 1-based number.
    bool cancelInKeepAlive = false;
    std::optional<std::size_t> cancelAtKeepAlive;
    // The cancellation points reached before a cancel in keepAlive().
    std::size_t pointsBeforeCancel = 0;
    bool cancelRequested = false;

    void appendLog(std::string_view line) override {
        log.emplace_back(line);
        calls.push_back("log " + std::string(line));
    }
    bool cancellationPoint(RunStep, std::size_t, std::size_t) override {
        ++points;
        if (cancelAtPoint && points == *cancelAtPoint) cancelRequested = true;
        return cancelRequested;
    }
    bool keepAlive() override {
        ++keepAlives;
        if (!cancelRequested && (cancelInKeepAlive || (cancelAtKeepAlive && keepAlives == *cancelAtKeepAlive))) {
            cancelRequested = true;
            pointsBeforeCancel = points;
        }
        return cancelRequested;
    }
    void setSourceVisible(Source source, bool visible) override {
        calls.push_back((visible ? "show " : "hide ") + std::to_string(static_cast<int>(source)));
    }
    void setSourceCaret(Source source, Caret caret) override {
        calls.push_back("caret " + std::to_string(static_cast<int>(source)) + " " +
                        std::to_string(caret.column) + "," + std::to_string(caret.line));
    }
    void selectPage(Page page) override {
        calls.push_back("page " + std::to_string(static_cast<int>(page)));
    }
};

}  // namespace twinlex::test
