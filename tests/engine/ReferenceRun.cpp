/*
 * Runs the comparison of two lists in a plain, quadratic way on vectors of UTF-16 strings,
 * recording the log lines, the pane calls and a count of cancellation points. Run::execute fills
 * the two SynEditTemp lists first, from whole lines, walked words or comma values, then optionally
 * strips repeats and derives the duplicates, excluded and joined lists from them. Later steps read
 * what earlier ones left in the panes, so their order matters. Each item loop except trimming
 * calls point(), and once that reports a cancel the run returns early with partial lists left in
 * the caller's panes.
 */
#include "ReferenceRun.h"

#include <functional>

namespace twinlex::test {

namespace {

// Underscore (0x5F), digits and letters are not separators, so "foo_bar-2" splits into "foo_bar"
// and "2", while the apostrophe cuts "don't" into "don" and "t". Units above 0x7E other than the
// three listed count as word units.
bool isSeparator(char16_t u) {
    return u <= 0x20 || (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) ||
           (u >= 0x5B && u <= 0x5E) || u == 0x60 || (u >= 0x7B && u <= 0x7E) || u == 0xA7 ||
           u == 0xB0 || u == 0xB4;
}

std::u16string trim(const std::u16string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && s[b] <= 0x20) ++b;
    while (e > b && s[e - 1] <= 0x20) --e;
    return s.substr(b, e - b);
}

// The item converted to the code page (UTF-8; a lone surrogate keeps its own three bytes), then
// the bytes a-z upper-cased.
std::string fold(const std::u16string& s) {
    std::string bytes;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The increment inside the index consumes the low half, so the loop does not encode it
            // again. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        }
        auto put = [&](char32_t b) { bytes.push_back(static_cast<char>(b)); };
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6)), put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18)), put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
        }
    }
    for (char& b : bytes) {
        // Bytes of multi-byte sequences never fall in a-z, so only ASCII letters fold: "ü" and "Ü"
        // stay different even when case is ignored.
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 0x20);
    }
    return bytes;
}

// Column c counts UTF-16 units and may be one past the line's end, where wordAt gives an empty
// item.
struct Pos {
    std::size_t c, r;  // from 1
    bool operator==(const Pos&) const = default;
};

// A position inside a word yields the whole word: in "ab cd", column 5 gives "cd". A separator, or
// a position outside the text, gives an empty string.
std::u16string wordAt(const Lines& text, Pos p) {
    if (p.r < 1 || p.r > text.size()) return {};
    const std::u16string& line = text[p.r - 1];
    if (p.c < 1 || p.c > line.size() || isSeparator(line[p.c - 1])) return {};
    std::size_t b = p.c;
    std::size_t e = p.c;
    while (b > 1 && !isSeparator(line[b - 2])) --b;
    while (e < line.size() && !isSeparator(line[e])) ++e;
    return line.substr(b - 1, e - b + 1);
}

// Returns p unchanged when nothing follows, which is how walk knows to stop. In "ab cd" the
// columns go 1, 4, 6: the last word is longer than one unit, so the end of the line is visited too
// and adds an empty item. A word whose start is the line's last column skips that stop and goes
// straight to the next line.
Pos nextPos(const Lines& text, Pos p) {
    if (text.empty()) return p;
    const std::u16string& line = text[p.r - 1];
    const std::size_t len = line.size();
    if (p.c < len) {
        std::size_t from = p.c;
        if (!isSeparator(line[p.c - 1])) {
            std::size_t s = p.c + 1;
            while (s <= len && !isSeparator(line[s - 1])) ++s;
            if (s > len) return {len + 1, p.r};
            from = s;
        }
        for (std::size_t c = from; c <= len; ++c) {
            if (!isSeparator(line[c - 1])) return {c, p.r};
        }
        return {len + 1, p.r};
    }
    if (p.r < text.size()) {
        const std::u16string& next = text[p.r];
        for (std::size_t c = 1; c <= next.size(); ++c) {
            if (!isSeparator(next[c - 1])) return {c, p.r + 1};
        }
        return {1, p.r + 1};
    }
    return p;
}

// Returns the last position visited; stops when point() says so.
Pos walk(const Lines& text, Lines& target, const std::function<bool()>& point) {
    // An empty text still gives one empty item and one call of point(), because the word is taken
    // before the position is checked.
    Pos p{1, 1};
    for (;;) {
        target.push_back(wordAt(text, p));
        if (point()) return p;
        const Pos q = nextPos(text, p);
        if (q == p) return p;
        p = q;
    }
}

// Reads the values of `text` unit by unit, calling value(item) for each, empty ones included;
// stops when it returns true.
void commaValues(const Lines& text, const std::function<bool(const std::u16string&)>& value) {
    for (const std::u16string& line : text) {
        std::size_t i = 0;
        for (;;) {
            while (i < line.size() && line[i] <= 0x20) ++i;
            std::u16string item;
            std::size_t quoted = 0;  // how much of the item came from within quotes
            bool open = false;
            if (i < line.size() && line[i] == u'"') {
                open = true;
                for (++i; i < line.size(); ++i) {
                    if (line[i] != u'"') {
                        item += line[i];
                    } else if (i + 1 < line.size() && line[i + 1] == u'"') {
                        item += u'"';
                        ++i;
                    } else {
                        open = false;
                        ++i;
                        break;
                    }
                }
                // Trailing blanks are removed only down to this length, so blanks from inside the
                // quotes survive. The text "b,c" d followed by a blank and a comma gives the value
                // b,c d.
                quoted = item.size();
            }
            // An unclosed quote has already taken the rest of the line, commas and trailing blanks
            // included, so there is nothing left to read or trim.
            if (!open) {
                while (i < line.size() && line[i] != u',') item += line[i++];
                while (item.size() > quoted && item.back() <= 0x20) item.pop_back();
            }
            if (value(item)) return;
            // This test comes after the value is reported, so an empty line gives one empty value
            // and "a," gives two, "a" and an empty one.
            if (i >= line.size()) break;
            ++i;  // the comma
        }
    }
}

class Run {
public:
    Run(ReferencePanes& panes, const RunOptions& options, std::size_t cancelAt)
        : p_(panes), o_(options), cancelAt_(cancelAt) {}

    ReferenceResult execute() {
        prepare();
        body();
        result_.cancelled = cancel_;
        return result_;
    }

private:
    bool equal(const std::u16string& a, const std::u16string& b) const {
        return o_.ignoreCase ? fold(a) == fold(b) : a == b;
    }
    bool occursFrom(const std::u16string& x, const Lines& list, std::size_t start) const {
        const std::size_t n = list.size();
        for (std::size_t j = start; j < n; ++j) {
            if (equal(list[j], x)) return true;
        }
        return false;
    }
    bool point() {
        // cancel_ is never reset, so after the chosen point each later call also returns true.
        if (++result_.points == cancelAt_) cancel_ = true;
        return cancel_;
    }

    // The lists stay empty in the other modes because body() appends to them there.
    void prepare() {
        p_.SynEditTemp1.clear();
        p_.SynEditTemp2.clear();
        if (o_.mode == ItemMode::Lines && !o_.trim) {
            p_.SynEditTemp1 = p_.SynEdit1;
            p_.SynEditTemp2 = p_.SynEdit2;
        }
    }

    // SynEditDuplicates serves as scratch space. An item is kept when no equal one follows, so a,
    // b, a becomes b, a. On a cancel the list is still replaced by what was gathered so far, and
    // the items not yet reached are lost.
    void strip(Lines& list) {
        p_.SynEditDuplicates.clear();
        const std::size_t n = list.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (!occursFrom(list[i], list, i + 1)) p_.SynEditDuplicates.push_back(list[i]);
            if (point()) break;
        }
        list = p_.SynEditDuplicates;
    }

    // For each x of `outer`: append it to `out` when it occurs (or not) in `scanned`.
    void filter(const Lines& outer, const Lines& scanned, bool wantOccurs, Lines& out) {
        const Lines snapshot = outer;  // the outer list does not change while scanned
        for (const auto& x : snapshot) {
            if (occursFrom(x, scanned, 0) == wantOccurs) out.push_back(x);
            // The point comes after the append, so the item at which the run is cancelled is still
            // in the output.
            if (point()) return;
        }
    }

    void body() {
        p_.SynEditDuplicates.clear();
        p_.SynEditfile1noDuplicates.clear();
        p_.SynEditfile2noDuplicates.clear();
        p_.SynEditJoinedWithNoDupes.clear();
        p_.SynEditJoinedWithDupes.clear();
        if (o_.mode == ItemMode::Words) {
            for (int s : {1, 2}) {
                if (s == 1) {
                    result_.calls.push_back("hide 1");
                    log("Preprocessing File 1 ...");
                } else {
                    log("Preprocessing File 2 ...");
                    result_.calls.push_back("hide 2");
                }
                const Lines& text = s == 1 ? p_.SynEdit1 : p_.SynEdit2;
                Lines& list = s == 1 ? p_.SynEditTemp1 : p_.SynEditTemp2;
                Lines walked;
                const Pos last = walk(text, walked, [this] { return point(); });
                list = walked;
                // Recorded before the cancel check, so a cancelled walk also reports the position
                // where it stopped.
                result_.calls.push_back("caret " + std::to_string(s) + " " +
                                        std::to_string(last.c) + "," + std::to_string(last.r));
                if (!cancel_) {
                    // The removal, literally: delete blank items one by one.
                    std::size_t i = 0;
                    while (i < list.size()) {
                        if (trim(list[i]).empty()) {
                            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                        } else {
                            ++i;
                        }
                        // Each pass either erases or advances, so the removal costs as many points
                        // as the walk had items: "ab cd" as the only line takes 3 for walking and
                        // 3 for removal.
                        if (point()) break;
                    }
                }
                result_.calls.push_back("show " + std::to_string(s));
                if (cancel_) return;
            }
        } else if (o_.mode == ItemMode::CommaItems) {
            for (int s : {1, 2}) {
                const std::string name = "Preprocessing File " + std::to_string(s) + " ...";
                if (s == 1) {
                    result_.calls.push_back("hide 1");
                    log(name);
                } else {
                    log(name);
                    result_.calls.push_back("hide 2");
                }
                const Lines& text = s == 1 ? p_.SynEdit1 : p_.SynEdit2;
                Lines& list = s == 1 ? p_.SynEditTemp1 : p_.SynEditTemp2;
                commaValues(text, [&](const std::u16string& item) {
                    // Empty values are dropped but still count as a cancellation point.
                    if (!item.empty()) list.push_back(item);
                    return point();
                });
                result_.calls.push_back("show " + std::to_string(s));
                if (cancel_) return;
            }
        } else if (o_.trim) {
            log("Trim leadin/end spaces in File 1...");
            // Lines that trim to nothing stay in the list as empty items.
            for (const auto& line : p_.SynEdit1) p_.SynEditTemp1.push_back(trim(line));
            log("Trim leadin/end spaces in File 2...");
            for (const auto& line : p_.SynEdit2) p_.SynEditTemp2.push_back(trim(line));
        }
        log("Checking for duplicates...");
        if (o_.stripInternalDuplicates) {
            log("Strip Internal Duplicates in File 1 (duplicates inside the file itself)...");
            strip(p_.SynEditTemp1);
            if (cancel_) return;
            log("Strip Internal Duplicates in File 2 (duplicates inside the file itself)...");
            strip(p_.SynEditTemp2);
            if (cancel_) return;
        }
        // Needed after stripping, which leaves its last result in SynEditDuplicates.
        p_.SynEditDuplicates.clear();
        p_.SynEditfile1noDuplicates.clear();
        p_.SynEditfile2noDuplicates.clear();
        // The result has list 1's order and spelling. Without stripping, its repeats stay: a, a
        // against a gives a, a.
        filter(p_.SynEditTemp1, p_.SynEditTemp2, true, p_.SynEditDuplicates);
        if (cancel_) return;
        result_.calls.push_back("page 1");
        if (o_.buildExcluded) {
            log("Preparing file 1 with duplicates excluded...");
            filter(p_.SynEditTemp1, p_.SynEditDuplicates, false, p_.SynEditfile1noDuplicates);
            if (cancel_) return;
            log("Preparing file 2 with duplicates excluded...");
            filter(p_.SynEditTemp2, p_.SynEditDuplicates, false, p_.SynEditfile2noDuplicates);
            if (cancel_) return;
            result_.calls.push_back("page 2");
        }
        p_.SynEditJoinedWithNoDupes.clear();
        p_.SynEditJoinedWithDupes.clear();
        if (o_.buildJoined) {
            log("Build joined version with duplicates included once...");
            Lines& joined = p_.SynEditJoinedWithDupes;
            // Starting from the duplicates puts them first. With a, b and b, c the duplicates are
            // b, the joined list becomes b, a, c, and the filter below leaves a, c.
            joined = p_.SynEditDuplicates;
            for (const Lines* list : {&p_.SynEditTemp1, &p_.SynEditTemp2}) {
                for (const auto& x : *list) {
                    // The scanned list is the growing joined list itself.
                    if (!occursFrom(x, joined, 0)) joined.push_back(x);
                    if (point()) return;
                }
            }
            result_.calls.push_back("page 3");
            log("Build joined version with duplicates excluded...");
            filter(joined, p_.SynEditDuplicates, false, p_.SynEditJoinedWithNoDupes);
            if (cancel_) return;
        }
        log("Done.");
    }

    void log(std::string line) {
        result_.calls.push_back("log " + line);
        result_.log.push_back(std::move(line));
    }

    ReferencePanes& p_;
    RunOptions o_;
    std::size_t cancelAt_;
    bool cancel_ = false;
    ReferenceResult result_;
};

}  // namespace

Lines referenceCommaItems(const Lines& source) {
    Lines items;
    commaValues(source, [&](const std::u16string& item) {
        if (!item.empty()) items.push_back(item);
        return false;
    });
    return items;
}

ReferenceResult referenceRun(ReferencePanes& panes, const RunOptions& options, std::size_t cancelAt) {
    return Run(panes, options, cancelAt).execute();
}

// Keeps the empty items that the word mode of Run deletes afterwards.
Lines referenceWalk(const Lines& source) {
    Lines items;
    walk(source, items, [] { return false; });
    return items;
}

}  // namespace twinlex::test
