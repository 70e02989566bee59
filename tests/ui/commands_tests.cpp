// The source and result pane commands, driven through the real main window by object name, with
// the file and message dialogs answered by the seam.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <locale>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ui/Clipboard.h"
#include "ui/Dialogs.h"
#include "documents/FileAccess.h"
#include "ui/pane/Pane.h"
#include "ui/Unit2.h"
#include "ui_test_support.h"

namespace twinlex {
// It stands in namespace twinlex because GoogleTest finds PrintTo by the argument's own namespace.
// Put in the unnamed namespace below, it would not be found, and a failed caret comparison would
// lose this readable text.
void PrintTo(const Caret& caret, std::ostream* os) {
    *os << "line " << caret.line << ", column " << caret.column;
}
}  // namespace twinlex

namespace {

using namespace twinlex::uitest;

// Builds the bytes a default save must give: the mark FF FE, then each code unit with its low byte
// first. It works on units, not code points, so a surrogate pair passes through as two units:
// U+1F600 is D83D DE00 and becomes 3d d8 00 de. Line breaks are the caller's to put in.
QByteArray utf16le(std::u16string_view text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (const char16_t unit : text) {
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A file that cannot be opened gives a marker text, not empty bytes, so a comparison with an empty
// or missing result cannot pass by accident and the marker shows in the failure message.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<cannot read>");
    return file.readAll();
}

// The ASSERT macros need a function returning void, and a failure leaves only this helper: the
// calling test goes on. The QFile closes on return, so the bytes are on disk before the caller
// hands the path to the program.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << str(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives lower-case pairs with spaces between, as in "ff fe 61 00", which is the form the literal
// expectations below are written in. NULs and control characters stay visible in a failure this
// way.
std::string hex(const QByteArray& bytes) { return bytes.toHex(' ').toStdString(); }

// Takes the wording from the system at run time, so the expected messages do not hard-code one
// platform's text for an error number.
std::string osReason(int error) { return std::strerror(error); }

// Puts mime data on the clipboard: text (if any) and, when mode >= 0, the block-mode byte.
void offerClipboard(const std::u16string& text, int mode = -1, bool withText = true) {
    // The clipboard takes ownership in setMimeData(), hence the plain new with no delete.
    auto* data = new QMimeData;
    if (withText) data->setText(qs(text));
    if (mode >= 0) {
        // One byte exactly: 255 becomes the byte FF through the cast. A negative mode leaves the
        // format out altogether, which is a different case from a format that is present but
        // empty.
        data->setData(Clipboard::blockModeMimeType(), QByteArray(1, static_cast<char>(mode)));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// Gives each test its own temporary folder and its own main window, with dialogs answered and
// messages recorded by the seam. Tests press buttons by object name, then look at panes, captions,
// files and the record. Messages must be taken by the test that causes them, or TearDown fails it.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Recording goes on before the window is built, so that a message raised during
        // construction is recorded too and does not open a modal box that nothing would close.
        DialogSeam::setRecording(true);
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<TpairSift>();
        window->show();
    }
    void TearDown() override {
        // The window goes first, so messages raised while it is destroyed are counted by the check
        // that follows. Recording is switched off last, because the check still needs the record.
        // After a failed SetUp the pointer may be null, which reset() accepts.
        window.reset();
        EXPECT_TRUE(DialogSeam::takeMessages().isEmpty()) << "messages left unchecked";
        DialogSeam::setRecording(false);
    }

    // A component of the main window itself (the progress window has a BitBtn1 of its own).
    template <class T>
    T* find(const char* name) const {
        // findChildren() goes down the whole object tree and so into other windows owned by this
        // one. Comparing window() keeps only components that sit in the main window. A name that
        // is not found adds a failure and returns null, without ending the test.
        for (T* child : window->findChildren<T*>(QString::fromLatin1(name))) {
            if (child->window() == window.get()) return child;
        }
        ADD_FAILURE() << "no component " << name;
        return nullptr;
    }
    void click(const char* button) {
        // click() runs the connected slots before it returns, so results can be checked on the
        // next line. Answers and clipboard contents must therefore be set up beforehand. A
        // disabled button ignores the call, which then shows as a missing result.
        if (QPushButton* b = find<QPushButton>(button)) b->click();
    }
    Pane* pane(const char* name) const { return find<Pane>(name); }
    std::string title(const char* box) const {
        const QGroupBox* b = find<QGroupBox>(box);
        return b == nullptr ? "<no box>" : str(b->title());
    }

    // Returns the full path, which is also the text expected in captions and error messages. A
    // name with a folder in it needs that folder to exist already, as nothing here creates it.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    // Takes the whole record, which leaves it empty for TearDown. The size is asserted, not just
    // expected, because front() may not be called on an empty list.
    void expectOneError(const std::string& text) {
        const QList<ShownMessage> shown = DialogSeam::takeMessages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.front().kind, MessageKind::Error);
        EXPECT_EQ(str(shown.front().title), "Twinlex");
        EXPECT_EQ(str(shown.front().text), text);
    }
    // Also empties the record, so a later check in the same test sees only messages raised after
    // this call.
    void expectNoMessages() {
        const QList<ShownMessage> shown = DialogSeam::takeMessages();
        EXPECT_TRUE(shown.isEmpty()) << str(shown.isEmpty() ? QString() : shown.front().text);
    }

    // Declared before the window, so that even without TearDown the window would be destroyed
    // first and the folder, which deletes its contents, last.
    QTemporaryDir dir;
    std::unique_ptr<TpairSift> window;
};

// ---- Source panes ----------------------------------------------------------------------------

struct SourceRow {
    const char* name;
    const char* open;
    const char* paste;
    const char* clear;
    const char* pane;
    const char* box;
    // The group box whose caption carries only the bare file name, while the caption of `box`
    // carries the full path.
    const char* excluded;
    // Kept as text because it is spliced into captions. Its first character also tells
    // expectBystandersUntouched() which number the other source has.
    const char* number;
    const char* otherPane;
    const char* otherBox;
};
// Without a printer, GoogleTest would show a parameter of this type as a dump of its bytes.
void PrintTo(const SourceRow& row, std::ostream* os) { *os << row.name; }

// The two rows mirror each other: what one calls its own pane and box, the other names as the
// bystander. The order matters, since kDrops and the error box test refer to the rows by index, 0
// being source 1.
const SourceRow kSources[] = {
    {"source1", "BitBtn1", "BitBtn12", "BitBtn20", "SynEdit1", "SourceFile1", "file1noDuplicates",
     "1", "SynEdit2", "SourceFile2"},
    {"source2", "BitBtn4", "BitBtn13", "BitBtn21", "SynEdit2", "SourceFile2", "file2noDuplicates",
     "2", "SynEdit1", "SourceFile1"},
};

// The caption as commands write it, ending in a space after the colon. At start the caption has
// one more space in front, " Source File 1: ", which the tests add themselves; its presence shows
// that no command has yet set the caption.
std::string sourcePrefix(const SourceRow& s) {
    return std::string("Source File ") + s.number + ": ";
}
std::string excludedAtRest(const SourceRow& s) {
    return std::string("File ") + s.number + " without duplicates ";
}
// Takes the name without its folder: for source 1 and list.txt it gives "File 1 (list.txt) without
// duplicates ", with the trailing space that the caption has.
std::string excludedFor(const SourceRow& s, const std::string& fileName) {
    return std::string("File ") + s.number + " (" + fileName + ") without duplicates ";
}

// Runs each test once for each source and gives it bystanders: the other source pane and a result
// pane are filled beforehand, then compared after the command. A button wired to the wrong source
// would change one of them.
class SourceCommands : public CommandsTest, public ::testing::WithParamInterface<SourceRow> {
protected:
    // Fills the other source and a result pane, which no source command may touch.
    void fillBystanders() {
        // setLines() goes straight to the pane and sets no caption. That is why the untouched
        // check can still expect the other box to have its starting caption, leading space
        // included.
        pane(GetParam().otherPane)->setLines(itemsOf({u"other"}));
        pane("SynEditfile1noDuplicates")->setLines(itemsOf({u"earlier result"}));
    }
    void expectBystandersUntouched() {
        const SourceRow& s = GetParam();
        EXPECT_EQ(linesOf(pane(s.otherPane)->lines()), Lines{"other"});
        const char* other = s.number[0] == '1' ? "2" : "1";
        EXPECT_EQ(title(s.otherBox), std::string(" Source File ") + other + ": ");
        EXPECT_EQ(linesOf(pane("SynEditfile1noDuplicates")->lines()), Lines{"earlier result"});
    }
    // Opens `path` through the dialog seam.
    void open(const QString& path) {
        // The answer must be waiting before the click, because the command asks for the file name
        // while click() is still running. An empty path stands for a cancelled dialog.
        DialogSeam::preloadFileAnswer(path);
        click(GetParam().open);
    }
};

INSTANTIATE_TEST_SUITE_P(Both, SourceCommands, ::testing::ValuesIn(kSources),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(SourceCommands, CaptionsAtStartHaveALeadingSpace) {
    EXPECT_EQ(title(GetParam().box), " " + sourcePrefix(GetParam()));
    EXPECT_EQ(title(GetParam().excluded), excludedAtRest(GetParam()));
}

TEST_P(SourceCommands, OpenLoadsTheFileAndNamesItInBothCaptions) {
    const SourceRow& s = GetParam();
    fillBystanders();
    // The file lies in a subfolder so that the two captions must differ: one shows the whole path,
    // the other only list.txt. The folder is made here because file() does not create it.
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    const QString path = file(QStringLiteral("sub/list.txt"), QByteArray("one\r\ntwo\r\n"));

    open(path);

    expectNoMessages();
    // Two line breaks make three lines: the break after "two" is followed by an empty last line,
    // which the pane keeps.
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), (Lines{"one", "two", ""}));
    EXPECT_EQ(title(s.box), sourcePrefix(s) + str(path));
    EXPECT_EQ(title(s.excluded), excludedFor(s, "list.txt"));
    expectBystandersUntouched();
    // The next open, by either button, starts from this file.
    EXPECT_EQ(str(window->findChild<FileDialog*>(QStringLiteral("OpenDialog1"))->lastFile()), str(path));
}

TEST_P(SourceCommands, OpenReplacesEarlierTextAndCaptions) {
    const SourceRow& s = GetParam();
    open(file(QStringLiteral("first.txt"), QByteArray("a\nb\nc")));
    // The length 4 is given because the last byte is NUL, and the array would otherwise end there.
    // The bytes FF FE 78 00 are the UTF-16 mark and the letter x, so this open also changes the
    // encoding. The name has no extension and must appear as it is.
    const QString second = file(QStringLiteral("second"), QByteArray("\xFF\xFEx\0", 4));

    open(second);

    expectNoMessages();
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), Lines{"x"});
    EXPECT_EQ(title(s.box), sourcePrefix(s) + str(second));
    EXPECT_EQ(title(s.excluded), excludedFor(s, "second"));
}

TEST_P(SourceCommands, CancelledOpenChangesNothing) {
    const SourceRow& s = GetParam();
    fillBystanders();
    const QString path = file(QStringLiteral("kept.txt"), QByteArray("kept"));
    open(path);

    // An earlier file is open at this point, so the checks can tell a command that left the
    // captions alone from one that reset them.
    open(QString());  // cancel

    expectNoMessages();
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), Lines{"kept"});
    EXPECT_EQ(title(s.box), sourcePrefix(s) + str(path));
    EXPECT_EQ(title(s.excluded), excludedFor(s, "kept.txt"));
    expectBystandersUntouched();
}

// Files that cannot be read, and the OS reason each gives.
struct UnreadableRow {
    const char* name;
    // The errno value whose system text must end the error message.
    int error;
    // A plain function pointer, so the lambdas capture nothing. It is called while the test runs,
    // because the temporary folder does not exist yet when the table is built.
    QString (*make)(const QTemporaryDir& dir);  // the path to open
    // Set where the failure rests on permission bits, which do not stop root from reading.
    bool needsNonRoot = false;
};
void PrintTo(const UnreadableRow& row, std::ostream* os) { *os << row.name; }

const UnreadableRow kUnreadable[] = {
    {"missing", ENOENT,
     [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("gone.txt")); }},
    {"folder", EISDIR,
     [](const QTemporaryDir& d) {
         QDir(d.path()).mkpath(QStringLiteral("folder"));
         return d.filePath(QStringLiteral("folder"));
     }},
    {"no_read_permission", EACCES,
     [](const QTemporaryDir& d) {
         const QString path = d.filePath(QStringLiteral("secret.txt"));
         writeBytes(path, QByteArray("secret"));
         // Takes away reading and leaves writing. The file can still be deleted with the temporary
         // folder, since that needs write permission on the folder, not on the file.
         QFile::setPermissions(path, QFile::WriteOwner);
         return path;
     },
     true},
};

// Pairs both sources with the three unreadable paths, six tests in all, named like
// source1_missing.
class FailedOpen : public CommandsTest,
                   public ::testing::WithParamInterface<std::tuple<SourceRow, UnreadableRow>> {};

INSTANTIATE_TEST_SUITE_P(Both, FailedOpen,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kUnreadable)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name;
                         });

// The file is read before the pane is cleared: one that cannot be read destroys nothing.
TEST_P(FailedOpen, KeepsPaneAndCaptionsAndShowsTheError) {
    const auto& [s, row] = GetParam();
    // The skip returns from the test at once, so it comes before anything is opened.
    if (row.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    pane(s.otherPane)->setLines(itemsOf({u"other"}));
    const QString kept = file(QStringLiteral("kept.txt"), QByteArray("kept 1\nkept 2"));
    DialogSeam::preloadFileAnswer(kept);
    click(s.open);
    // By now a good file is loaded and named in both captions, so there is something for the
    // failed open to lose. For the missing file this only forms a path, while the other two rows
    // also create what they name.
    const QString bad = row.make(dir);

    DialogSeam::preloadFileAnswer(bad);
    click(s.open);

    // The whole text has the form: Cannot open file "/path/gone.txt". followed by the system's
    // reason and a full stop.
    expectOneError("Cannot open file \"" + str(bad) + "\". " + osReason(row.error) + ".");
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), (Lines{"kept 1", "kept 2"}));
    EXPECT_EQ(title(s.box), sourcePrefix(s) + str(kept));
    EXPECT_EQ(title(s.excluded), excludedFor(s, "kept.txt"));
    EXPECT_EQ(linesOf(pane(s.otherPane)->lines()), Lines{"other"});
}

TEST_P(SourceCommands, PasteResetsCaptionsAndReplacesTheText) {
    const SourceRow& s = GetParam();
    fillBystanders();
    // Opening a file first puts its name in both captions, so the reset by the paste can be seen.
    // With a fresh window only the leading space would change.
    open(file(QStringLiteral("old.txt"), QByteArray("old")));
    offerClipboard(u"new 1\r\nnew 2");

    click(s.paste);

    expectNoMessages();
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), (Lines{"new 1", "new 2"}));
    EXPECT_EQ(title(s.box), sourcePrefix(s));
    EXPECT_EQ(title(s.excluded), excludedAtRest(s));
    expectBystandersUntouched();
}

TEST_P(SourceCommands, PasteIsOneUndoableEdit) {
    const SourceRow& s = GetParam();
    pane(s.pane)->setLines(itemsOf({u"before"}));
    offerClipboard(u"pasted\r\nlines");

    // setLines() has put "before" into the pane, so undo could bring back three different states:
    // the old text, the pasted text or nothing. The check below accepts only the last.
    click(s.paste);
    pane(s.pane)->undo();

    // The clear before the paste also dropped the history, so undo leaves an empty pane.
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), Lines{});
}

TEST_P(SourceCommands, ClearEmptiesThePaneAndResetsCaptions) {
    const SourceRow& s = GetParam();
    fillBystanders();
    open(file(QStringLiteral("old.txt"), QByteArray("old\nlines")));

    click(s.clear);

    expectNoMessages();
    // Lines{} means no lines at all. It differs from Lines{""}, which is one empty line, and the
    // cleared pane must give the former.
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), Lines{});
    EXPECT_EQ(title(s.box), sourcePrefix(s));
    EXPECT_EQ(title(s.excluded), excludedAtRest(s));
    expectBystandersUntouched();
}

// ---- What a paste makes of the clipboard ----------------------------------------------------

struct PasteRow {
    const char* name;
    std::u16string text;
    int mode;  // the block-mode byte offered, or -1 for none
    Lines expected;
    // False leaves the text format off the clipboard, while an empty `text` with true offers a
    // text of length zero. Both must end with an empty pane, but they reach the program as
    // different clipboard contents.
    bool withText = true;
};
void PrintTo(const PasteRow& row, std::ostream* os) { *os << row.name; }

// Each case gives clipboard text, mode byte and resulting lines. CR, LF and CR LF each count as
// one break, but LF CR counts as two: "c\n\rd" gives c, an empty line and d. Mode 1 drops a single
// break at the end, so "a\r\nb\r\n" gives two lines where mode 0 gives three. The text with a NUL
// is built with its length, 6 units, since the literal would otherwise end at the NUL.
const PasteRow kPastes[] = {
    {"crlf_between", u"a\r\nb", -1, {"a", "b"}},
    {"crlf_at_end_gives_empty_last_line", u"a\r\nb\r\n", -1, {"a", "b", ""}},
    {"cr_lf_and_lf_cr", u"a\rb\nc\n\rd", -1, {"a", "b", "c", "", "d"}},
    {"cut_at_nul", std::u16string(u"a\0b\r\nc", 6), -1, {"a"}},
    {"line_separator_is_no_break", u"a\u2028b", -1, {"a\u2028b"}},
    {"non_ascii", u"Zürich\r\n東京 \U0001F600", -1, {"Zürich", "東京 \U0001F600"}},
    {"empty_text", u"", -1, {}},
    {"no_text", u"", -1, {}, false},
    {"mode_0", u"a\r\nb\r\n", 0, {"a", "b", ""}},
    {"mode_1_drops_final_break", u"a\r\nb\r\n", 1, {"a", "b"}},
    {"mode_1_without_final_break", u"a\r\nb", 1, {"a", "b"}},
    {"mode_2_as_0", u"a\r\nb\r\n", 2, {"a", "b", ""}},
    {"mode_3_inserts_nothing", u"a\r\nb", 3, {}},
    {"mode_255_inserts_nothing", u"a", 255, {}},
};

// Crosses both sources with the 14 clipboard cases, 28 tests in all.
class PasteContent : public CommandsTest,
                     public ::testing::WithParamInterface<std::tuple<SourceRow, PasteRow>> {};

INSTANTIATE_TEST_SUITE_P(Both, PasteContent,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kPastes)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name;
                         });

TEST_P(PasteContent, GivesTheExpectedLines) {
    const auto& [s, row] = GetParam();
    // The old line makes the cases that insert nothing meaningful: they must still empty the pane,
    // so a paste that simply did nothing would fail.
    pane(s.pane)->setLines(itemsOf({u"before"}));
    offerClipboard(row.text, row.mode, row.withText);

    click(s.paste);

    expectNoMessages();
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), row.expected);
    // Held as a loaded file's lines are: one byte a unit where the units fit.
    const twinlex::ItemList lines = pane(s.pane)->lines();
    for (std::size_t i = 0; i < lines.count(); ++i) {
        const std::u16string units = lines.get(i).toU16();
        // An empty line has no units to measure, so its storage is left unchecked. Otherwise the
        // storage must match the content: a line with 東, U+6771, cannot be held in one byte a
        // unit.
        if (!units.empty()) {
            EXPECT_EQ(lines.get(i).isNarrow(), twinlex::fitsNarrow(units.data(), units.size())) << "line " << i;
        }
    }
    // The captions are reset in every case of the table, also where the clipboard gives nothing to
    // insert.
    EXPECT_EQ(title(s.box), sourcePrefix(s));
    EXPECT_EQ(title(s.excluded), excludedAtRest(s));
}

TEST_F(CommandsTest, PasteWithAnEmptyModeFormatTakesMode0) {
    auto* data = new QMimeData;
    data->setText(QStringLiteral("a\r\n"));
    // The format is offered with no bytes in it, so there is no mode byte to read.
    // offerClipboard() cannot make this case, as it writes exactly one byte. The empty last line
    // in the result shows mode 0, since mode 1 would have dropped the final break.
    data->setData(Clipboard::blockModeMimeType(), QByteArray());
    QGuiApplication::clipboard()->setMimeData(data);

    click("BitBtn12");

    EXPECT_EQ(linesOf(pane("SynEdit1")->lines()), (Lines{"a", ""}));
}

// ---- File names ------------------------------------------------------------------------------

struct NameRow {
    const char* name;
    const char* locale;  // the process locale while the commands run
    QString fileName;
};
void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

// The C locale with characters outside ASCII is the telling case: a program that converted names
// by the locale could not write them there. The quotes and spaces check that names reach captions
// and disk without trimming or escaping.
const NameRow kNames[] = {
    {"ascii_in_C", "C", QStringLiteral("plain.txt")},
    {"non_ascii_in_C", "C", QStringLiteral("Zürich 東京 \U0001F600.txt")},
    {"non_ascii_in_utf8", "C.UTF-8", QStringLiteral("Zürich 東京 \U0001F600.txt")},
    {"spaces_and_quotes", "C", QStringLiteral(" a \"b\" 'c' .txt")},
};

// Runs the open and save commands under a chosen process locale. The locale belongs to the whole
// process, so it is saved in SetUp and put back in TearDown, before later tests can run under it.
class FileNames : public CommandsTest, public ::testing::WithParamInterface<NameRow> {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        // The returned pointer refers to storage that a later setlocale() call may overwrite, so
        // the name is copied into a string before the locale is changed.
        savedLocale = std::setlocale(LC_ALL, nullptr);
        // A null result means the locale could not be set and the old one still holds. The test is
        // then skipped, and TearDown still runs.
        if (std::setlocale(LC_ALL, GetParam().locale) == nullptr) {
            GTEST_SKIP() << "locale " << GetParam().locale << " not installed";
        }
    }
    void TearDown() override {
        std::setlocale(LC_ALL, savedLocale.c_str());
        CommandsTest::TearDown();
    }
    // Whether the folder holds an entry whose name is exactly these bytes.
    bool holdsName(const QByteArray& bytes) const {
        // Reads the folder through the standard library and compares raw bytes. Looking the file
        // up through Qt would convert the name the same way as the save did, and a wrong encoding
        // could cancel itself out.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) {
            if (entry.path().filename().native() == bytes.toStdString()) return true;
        }
        return false;
    }
    std::string savedLocale;
};

INSTANTIATE_TEST_SUITE_P(Names, FileNames, ::testing::ValuesIn(kNames),
                         [](const auto& p) { return std::string(p.param.name); });

// Names are UTF-8 on disk whatever the locale, as every other program here reads them.
TEST_P(FileNames, OpenAndSaveUseTheNameAsUtf8OnDisk) {
    const QString name = GetParam().fileName;
    // The prefixes "in " and "out " keep the two files apart in one folder. The prefix becomes
    // part of the name, so it appears in the expected captions as well.
    const QString source = dir.filePath(QStringLiteral("in ") + name);
    writeBytes(source, QByteArray("x\ny"));
    DialogSeam::preloadFileAnswer(source);
    click("BitBtn1");
    expectNoMessages();
    EXPECT_EQ(linesOf(pane("SynEdit1")->lines()), (Lines{"x", "y"}));
    EXPECT_EQ(title("SourceFile1"), "Source File 1: " + str(source));
    EXPECT_EQ(title("file1noDuplicates"), "File 1 (in " + str(name) + ") without duplicates ");

    pane("SynEditDuplicates")->setLines(itemsOf({u"d"}));
    DialogSeam::preloadFileAnswer(dir.filePath(QStringLiteral("out ") + name));
    click("BitBtn2");
    expectNoMessages();
    // Checked apart from the contents, because readBytes() below finds the file through Qt and so
    // would not prove which bytes the name has on disk.
    EXPECT_TRUE(holdsName((QStringLiteral("out ") + name).toUtf8()));
    EXPECT_EQ(hex(readBytes(dir.filePath(QStringLiteral("out ") + name))), hex(utf16le(u"d")));
}

// ---- Result panes ----------------------------------------------------------------------------

struct ResultRow {
    const char* name;
    const char* save;
    const char* copy;
    const char* pane;
};
// The name printed here is also used to build the test names, where only letters, digits and
// underscores are allowed.
void PrintTo(const ResultRow& row, std::ostream* os) { *os << row.name; }

// The lower Joined box (BitBtn8, BitBtn18) holds JoinedWithNoDupes, the upper one the other.
const ResultRow kResults[] = {
    {"Duplicates", "BitBtn2", "BitBtn14", "SynEditDuplicates"},
    {"file1noDuplicates", "BitBtn5", "BitBtn15", "SynEditfile1noDuplicates"},
    {"file2noDuplicates", "BitBtn6", "BitBtn16", "SynEditfile2noDuplicates"},
    {"JoinedWithDupes", "BitBtn7", "BitBtn17", "SynEditJoinedWithDupes"},
    {"JoinedWithNoDupes", "BitBtn8", "BitBtn18", "SynEditJoinedWithNoDupes"},
};

// Runs each test for all five result panes. The save and copy buttons differ from row to row,
// while the expected text is worked out from the pane's own name.
class ResultCommands : public CommandsTest, public ::testing::WithParamInterface<ResultRow> {
protected:
    // Every result pane holds its own name, so a button wired to the wrong pane shows.
    void fillAllResults() {
        for (const ResultRow& r : kResults) {
            const QString name = QString::fromLatin1(r.pane);
            pane(r.pane)->setLines(itemsOf({u"first", name.toStdU16String()}));
        }
    }
    // A line break goes between lines and none after the last. For the first row this is
    // "first\r\nSynEditDuplicates". Save and copy share this form, save adding the UTF-16 mark
    // through utf16le().
    std::u16string expectedText() const {
        return u"first\r\n" + QString::fromLatin1(GetParam().pane).toStdU16String();
    }
};

INSTANTIATE_TEST_SUITE_P(All, ResultCommands, ::testing::ValuesIn(kResults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(ResultCommands, SaveWritesThisPanesLinesExactly) {
    fillAllResults();
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    DialogSeam::preloadFileAnswer(path);

    click(GetParam().save);

    expectNoMessages();
    EXPECT_EQ(hex(readBytes(path)), hex(utf16le(expectedText())));
    EXPECT_EQ(str(window->findChild<FileDialog*>(QStringLiteral("SaveDialog1"))->lastFile()), str(path));
}

// UTF-8 is chosen in the dialog for one save; the next save, left alone, is UTF-16 again.
TEST_P(ResultCommands, SaveAsUtf8WritesShellLinesOnlyWhenChosen) {
    fillAllResults();
    // The three lines cover a letter of two UTF-8 bytes, an empty line and a character beyond the
    // BMP, which takes four bytes in UTF-8 and two units in UTF-16.
    pane(GetParam().pane)->setLines(itemsOf({u"caf\u00e9", u"", u"\U0001F600"}));
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    DialogSeam::preloadFileAnswer(path, QStringLiteral("UTF-8 text (*.txt)"));

    click(GetParam().save);

    expectNoMessages();
    // Here each line ends with a single LF, the last one too, and there is no mark at the start:
    // c3 a9 is é and f0 9f 98 80 is U+1F600. The UTF-16 save further down puts CR LF between the
    // lines only.
    EXPECT_EQ(hex(readBytes(path)), hex(QByteArray("caf\xc3\xa9\n\n\xf0\x9f\x98\x80\n")));
    // The same path is answered with no file type, so the second save must both return to UTF-16
    // and replace all the UTF-8 bytes.
    DialogSeam::preloadFileAnswer(path);
    click(GetParam().save);
    expectNoMessages();
    EXPECT_EQ(hex(readBytes(path)), hex(utf16le(u"caf\u00e9\r\n\r\n\U0001F600")));
}

TEST_P(ResultCommands, CancelledSaveWritesNothing) {
    fillAllResults();
    DialogSeam::preloadFileAnswer(QString());

    click(GetParam().save);

    expectNoMessages();
    // The test itself puts no file in the folder, so anything found there was written by the
    // cancelled save.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_P(ResultCommands, CopyPutsThisPanesLinesOnTheClipboard) {
    fillAllResults();
    // Other text lies on the clipboard first, so a button that copies nothing cannot pass on what
    // an earlier test left there.
    offerClipboard(u"earlier");

    click(GetParam().copy);

    expectNoMessages();
    EXPECT_EQ(str(clipboardText()), str(qs(expectedText())));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The copy also offers the block-mode format with one zero byte, so pasting it back takes mode
    // 0 and keeps a final line break.
    EXPECT_EQ(hex(data->data(Clipboard::blockModeMimeType())), "00");
    // Select all leaves the caret at the end of the last line.
    const twinlex::Caret end{std::strlen(GetParam().pane) + 1, 2};
    EXPECT_EQ(pane(GetParam().pane)->caret(), end);
}

struct CopyRow {
    const char* name;
    std::vector<std::u16string> lines;
    std::u16string expected;  // what the clipboard then holds
};
void PrintTo(const CopyRow& row, std::ostream* os) { *os << row.name; }

// A copy whose joined text is empty leaves the clipboard alone. No lines and one empty line both
// join to nothing, while two empty lines join to a single CR LF, which is copied. A NUL inside a
// line is copied with what follows it, although a paste cuts the text there.
const CopyRow kCopies[] = {
    {"no_lines_leaves_clipboard", {}, u"earlier"},
    {"one_empty_line_leaves_clipboard", {u""}, u"earlier"},
    {"two_empty_lines", {u"", u""}, u"\r\n"},
    {"trailing_empty_line", {u"a", u""}, u"a\r\n"},
    {"nul_copied_whole", {std::u16string(u"a\0b", 3)}, std::u16string(u"a\0b", 3)},
    {"non_ascii", {u"Zürich", u"東京 \U0001F600"}, u"Zürich\r\n東京 \U0001F600"},
};

// Crosses the five result panes with the six line lists, 30 tests in all.
class CopyContent : public CommandsTest,
                    public ::testing::WithParamInterface<std::tuple<ResultRow, CopyRow>> {};

INSTANTIATE_TEST_SUITE_P(All, CopyContent,
                         ::testing::Combine(::testing::ValuesIn(kResults),
                                            ::testing::ValuesIn(kCopies)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name;
                         });

TEST_P(CopyContent, PutsTheJoinedTextOrLeavesTheClipboard) {
    const auto& [r, row] = GetParam();
    pane(r.pane)->setLines(itemsOf(row.lines));
    offerClipboard(u"earlier");

    click(r.copy);

    expectNoMessages();
    // Compared as hexadecimal so that a NUL or a missing line break can be seen when the texts
    // differ.
    EXPECT_EQ(hex(clipboardText().toUtf8()), hex(qs(row.expected).toUtf8()));
}

// Copy from a result pane, paste into a source pane: the same lines come back.
TEST_F(CommandsTest, CopyThenPasteGivesTheSameLines) {
    // The empty last line is the delicate one: the joined text ends with a CR LF after 東京, and the
    // paste must turn that final break back into an empty line. The blanks around b must survive
    // both ways.
    const std::vector<std::u16string> lines = {u"a", u"", u" b ", u"東京", u""};
    pane("SynEditJoinedWithNoDupes")->setLines(itemsOf(lines));
    click("BitBtn18");
    click("BitBtn13");
    EXPECT_EQ(linesOf(pane("SynEdit2")->lines()), linesOf(itemsOf(lines)));
}

struct SuffixRow {
    const char* name;
    QString typed;
    QString saved;
};
void PrintTo(const SuffixRow& row, std::ostream* os) { *os << row.name; }

// The suffix is added only where the name has no dot part at all. A name that starts with a dot
// counts as having one, so .report is kept and does not become .report.txt.
const SuffixRow kSuffixes[] = {
    {"no_extension_gets_txt", QStringLiteral("report"), QStringLiteral("report.txt")},
    {"extension_kept", QStringLiteral("report.csv"), QStringLiteral("report.csv")},
    {"double_extension_kept", QStringLiteral("report.tar.gz"), QStringLiteral("report.tar.gz")},
    {"dot_file_kept", QStringLiteral(".report"), QStringLiteral(".report")},
};

class SaveSuffix : public CommandsTest, public ::testing::WithParamInterface<SuffixRow> {};

INSTANTIATE_TEST_SUITE_P(Names, SaveSuffix, ::testing::ValuesIn(kSuffixes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(SaveSuffix, DefaultSuffixOnlyForANameWithoutExtension) {
    pane("SynEditDuplicates")->setLines(itemsOf({u"a", u"b"}));
    DialogSeam::preloadFileAnswer(dir.filePath(GetParam().typed));

    click("BitBtn2");

    expectNoMessages();
    // Lists the whole folder, so a second file under the typed name would show too. Hidden files
    // are included because .report is hidden on Unix.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u'|').toStdString(),
              str(GetParam().saved));
    // Read in pairs: ff fe is the mark, 61 00 is a, 0d 00 0a 00 is the line break, and 62 00 is b
    // with nothing after it.
    EXPECT_EQ(hex(readBytes(dir.filePath(GetParam().saved))),
              "ff fe 61 00 0d 00 0a 00 62 00");
}

struct SaveRow {
    const char* name;
    std::vector<std::u16string> lines;
    const char* bytes;
};
void PrintTo(const SaveRow& row, std::ostream* os) { *os << row.name; }

// No lines and one empty line give the same file, the mark alone, so a save cannot tell them
// apart. In the last row U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and
// its lower ten, 0x200, give DE00, written low byte first as 3d d8 00 de.
const SaveRow kSaves[] = {
    {"no_lines", {}, "ff fe"},
    {"one_empty_line", {u""}, "ff fe"},
    {"two_empty_lines", {u"", u""}, "ff fe 0d 00 0a 00"},
    {"nul_and_astral", {std::u16string(u"\0", 1), u"\U0001F600"},
     "ff fe 00 00 0d 00 0a 00 3d d8 00 de"},
};

class SaveContent : public CommandsTest, public ::testing::WithParamInterface<SaveRow> {};

INSTANTIATE_TEST_SUITE_P(Lines, SaveContent, ::testing::ValuesIn(kSaves),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(SaveContent, WritesExactlyTheseBytes) {
    pane("SynEditJoinedWithDupes")->setLines(itemsOf(GetParam().lines));
    DialogSeam::preloadFileAnswer(dir.filePath(QStringLiteral("x.txt")));
    click("BitBtn7");
    expectNoMessages();
    EXPECT_EQ(hex(readBytes(dir.filePath(QStringLiteral("x.txt")))), GetParam().bytes);
}

TEST_F(CommandsTest, SaveReplacesAnExistingFileWithoutAQuestion) {
    // The old content is 24 bytes and the new file only 12, so old bytes left behind the new end
    // would show in the comparison.
    const QString path = file(QStringLiteral("twice.txt"), QByteArray("older and longer content"));
    pane("SynEditDuplicates")->setLines(itemsOf({u"first"}));
    pane("SynEditfile2noDuplicates")->setLines(itemsOf({u"2"}));

    DialogSeam::preloadFileAnswer(path);
    click("BitBtn2");
    EXPECT_EQ(hex(readBytes(path)), hex(utf16le(u"first")));
    // The dialog offers the remembered name; accepting it replaces the file again.
    DialogSeam::preloadFileAnswer(window->findChild<FileDialog*>(QStringLiteral("SaveDialog1"))->lastFile());
    // The two save buttons belong to different panes but share SaveDialog1, so a name remembered
    // by one is offered by the other.
    click("BitBtn6");

    expectNoMessages();
    EXPECT_EQ(hex(readBytes(path)), hex(utf16le(u"2")));
}

TEST_F(CommandsTest, SaveIntoAMissingFolderShowsTheError) {
    pane("SynEditDuplicates")->setLines(itemsOf({u"a"}));
    const QString path = dir.filePath(QStringLiteral("missing/out.txt"));
    DialogSeam::preloadFileAnswer(path);

    click("BitBtn2");

    // The message says "create", where a failed open says "open". The missing folder must not be
    // made on the way, and the unsaved lines must stay in the pane.
    expectOneError("Cannot create file \"" + str(path) + "\". " + osReason(ENOENT) + ".");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(linesOf(pane("SynEditDuplicates")->lines()), Lines{"a"});
}

// A folder that refuses new files: by its permissions (which root passes), or through the file
// seam.
struct RefusingFolderRow {
    const char* name;
    // The seam gives the refusal without using permission bits, so this way also works when the
    // tests run as root.
    bool bySeam;
};
void PrintTo(const RefusingFolderRow& row, std::ostream* os) { *os << row.name; }

// Sets up a folder holding one old file, then makes it refuse new ones with EACCES. The two tests
// tell apart what such a folder still allows, writing into a file that exists, and what it does
// not, adding an entry.
class SaveIntoARefusingFolder : public CommandsTest,
                                public ::testing::WithParamInterface<RefusingFolderRow> {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        // This leaves SetUp before the folder exists. TearDown runs all the same, and its attempt
        // to set permissions on the missing folder then simply fails.
        if (!GetParam().bySeam && ::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
        QDir(dir.path()).mkpath(QStringLiteral("ro"));
        // The old file has to be written before the refusal starts, since after it no file could
        // be created here.
        old = file(QStringLiteral("ro/old.txt"), QByteArray("older and longer"));
        if (GetParam().bySeam) {
            twinlex::documents::refuseNewFilesForTest(EACCES);
        } else {
            // Read and execute still let the program list the folder and reach files in it.
            // Without write permission, no entry can be added, renamed or removed.
            ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                                              QFile::ReadOwner | QFile::ExeOwner));
        }
        pane("SynEditDuplicates")->setLines(itemsOf({u"new"}));
    }
    void TearDown() override {
        // Zero ends the refusal. It is set outside any one window or test, so leaving it on would
        // make later saves fail.
        twinlex::documents::refuseNewFilesForTest(0);
        // Write permission has to come back before the temporary folder is removed, because
        // deleting old.txt changes this folder.
        QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CommandsTest::TearDown();
    }
    // Hidden files are listed as well, so a temporary file left by a save would show.
    QStringList entries() const {
        return QDir(dir.filePath(QStringLiteral("ro"))).entryList(QDir::Files | QDir::Hidden);
    }
    QString old;
};

INSTANTIATE_TEST_SUITE_P(Refused, SaveIntoARefusingFolder,
                         ::testing::Values(RefusingFolderRow{"ByPermissions", false},
                                           RefusingFolderRow{"BySeam", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The existing file is written in place: the save works as creating or emptying it would.
TEST_P(SaveIntoARefusingFolder, OverAnExistingFileSucceedsInPlace) {
    DialogSeam::preloadFileAnswer(old);
    click("BitBtn2");
    expectNoMessages();
    // The new content is 8 bytes and the old was 16, so writing in place must also cut the file to
    // its new length.
    EXPECT_EQ(hex(readBytes(old)), hex(utf16le(u"new")));
    EXPECT_EQ(str(entries().join(u'|')), "old.txt");
}

TEST_P(SaveIntoARefusingFolder, ANewFileFailsAndNothingIsLost) {
    const QString path = dir.filePath(QStringLiteral("ro/new.txt"));
    DialogSeam::preloadFileAnswer(path);
    click("BitBtn2");
    expectOneError("Cannot create file \"" + str(path) + "\". " + osReason(EACCES) + ".");
    EXPECT_EQ(readBytes(old), QByteArray("older and longer"));
    EXPECT_EQ(str(entries().join(u'|')), "old.txt");
    EXPECT_EQ(linesOf(pane("SynEditDuplicates")->lines()), Lines{"new"});
}

// A write that fails part-way, as on a full disk: the file-size limit makes write() fail even
// for root. The program itself keeps SIGXFSZ from ending it, with every unsaved result. Written
// beside the file, or in place (a file with a second name), the old text stays whole.
TEST_F(CommandsTest, FailedWriteKeepsTheOldFile) {
    // The second round gives the file two names, which changes how it must be written. Each round
    // writes old.txt afresh and removes the second name, so the first round leaves nothing that
    // could affect the next.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "beside");
        const QString path = file(QStringLiteral("old.txt"), QByteArray("old"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        QFile::remove(other);
        if (inPlace) {
            // A hard link makes both names one file. Putting a new file in place of one name would
            // part them, so here the program has to write into the file itself.
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        }
        const QByteArray cache = QFile::encodeName(dir.filePath(QStringLiteral("cache")));
        // Points the user cache into the test folder, so that a copy of the old text kept there
        // during the save can be looked for afterwards, and the real cache of the user running the
        // tests stays out of it.
        qputenv("XDG_CACHE_HOME", cache);
        // Each line takes 24 bytes in UTF-16 with its CR LF, so the file would come to 47,998
        // bytes: 2000 times 24, less the last break, plus the mark. That is far beyond the limit
        // of 4096 set below, so the write must fail part-way.
        std::vector<std::u16string> many(2000, u"0123456789");
        pane("SynEditDuplicates")->setLines(itemsOf(many));
        DialogSeam::preloadFileAnswer(path);

        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the process
        // raise the soft one again without special rights.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The lower limit holds just for this click, since it applies to every file the process
        // writes, the test's own output included.
        click("BitBtn2");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        qunsetenv("XDG_CACHE_HOME");

        // A write that fails after the file was opened has its own message, with neither the path
        // nor the system's reason in it.
        expectOneError("Stream write error.");
        EXPECT_EQ(readBytes(path), QByteArray("old"));
        if (inPlace) {
            // Both names lead to the same file, so the old text must be readable under the second
            // one too.
            EXPECT_EQ(readBytes(other), QByteArray("old"));
        }
        // No temporary file left behind, and no copy of the old text.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u'|').toStdString(),
                  inPlace ? "old.txt|other.txt" : "old.txt");
        // A folder that was never made lists as empty, so this holds whether the save used no
        // cache at all or tidied up after itself.
        EXPECT_TRUE(QDir(QFile::decodeName(cache) + QStringLiteral("/twinlex"))
                        .entryList(QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(other);
    }
}

// ---- Dropping a file on a source -------------------------------------------------------------

struct DropRow {
    const char* name;
    // Points into kSources, which has static storage and so outlives each test.
    const SourceRow* source;
    bool onViewport;  // else on the source box
};
void PrintTo(const DropRow& row, std::ostream* os) { *os << row.name; }

const DropRow kDrops[] = {
    {"source1_text", &kSources[0], true},
    {"source1_box", &kSources[0], false},
    {"source2_text", &kSources[1], true},
    {"source2_box", &kSources[1], false},
};

class FileDrop : public CommandsTest, public ::testing::WithParamInterface<DropRow> {
protected:
    // sendEvent() delivers to exactly the widget it is given, without looking for the one under
    // the mouse. The test therefore has to choose the widget itself: for the text area that is the
    // viewport, not the pane around it.
    QWidget* target() {
        const SourceRow& s = *GetParam().source;
        if (GetParam().onViewport) return pane(s.pane)->viewport();
        return find<QGroupBox>(s.box);
    }
    struct Outcome {
        bool enterAccepted;
        bool dropAccepted;
        Qt::DropAction action;
    };
    // A drag from another program that proposes a move (Shift held, as in a file manager).
    Outcome drag(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // The address also travels as plain text, so a pane that took the drop as text would show
        // the address where the file's lines are expected.
        data.setText(urls.isEmpty() ? QString() : urls.front().toString());
        QWidget* w = target();
        const QPoint at(w->width() / 2, w->height() / 2);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
        // Confirms that the drag really proposes a move. Without that, the later check that the
        // drop ended as a copy would prove nothing.
        EXPECT_EQ(enter.proposedAction(), Qt::MoveAction);
        QApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
        // The drop follows only an accepted enter, as it does in a real drag. When the enter is
        // refused no drop is sent, and the refusing test looks only at the enter.
        if (enter.isAccepted()) QApplication::sendEvent(w, &drop);
        QApplication::processEvents();  // the load runs after the drop
        return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
    }
};

INSTANTIATE_TEST_SUITE_P(Targets, FileDrop, ::testing::ValuesIn(kDrops),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(FileDrop, LoadsTheFileAsOpenWould) {
    const SourceRow& s = *GetParam().source;
    pane(s.pane)->setLines(itemsOf({u"before"}));
    const QString path = file(QStringLiteral("dropped.txt"), QByteArray("d1\r\nd2"));

    const Outcome got = drag({QUrl::fromLocalFile(path)});

    expectNoMessages();
    EXPECT_TRUE(got.enterAccepted);
    EXPECT_TRUE(got.dropAccepted);
    EXPECT_EQ(got.action, Qt::CopyAction);  // a move would let the other program delete the file
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), (Lines{"d1", "d2"}));
    EXPECT_EQ(title(s.box), sourcePrefix(s) + str(path));
    EXPECT_EQ(title(s.excluded), excludedFor(s, "dropped.txt"));
    EXPECT_EQ(str(window->findChild<FileDialog*>(QStringLiteral("OpenDialog1"))->lastFile()), str(path));
    EXPECT_EQ(linesOf(pane(s.otherPane)->lines()), Lines{});
}

TEST_P(FileDrop, FileThatCannotBeReadKeepsThePane) {
    const SourceRow& s = *GetParam().source;
    pane(s.pane)->setLines(itemsOf({u"before"}));
    const QString missing = dir.filePath(QStringLiteral("gone.txt"));

    // A missing file gets past the check made while dragging, unlike a folder or a pipe, and fails
    // when it is loaded. That is why an error box is expected here and silence in the refusing
    // test.
    drag({QUrl::fromLocalFile(missing)});

    expectOneError("Cannot open file \"" + str(missing) + "\". " + osReason(ENOENT) + ".");
    EXPECT_EQ(linesOf(pane(s.pane)->lines()), Lines{"before"});
    EXPECT_EQ(title(s.box), " " + sourcePrefix(s));
}

TEST_P(FileDrop, RefusesAnythingButOneLocalFile) {
    const SourceRow& s = *GetParam().source;
    pane(s.pane)->setLines(itemsOf({u"before"}));
    const QString a = file(QStringLiteral("a.txt"), QByteArray("a"));
    const QString b = file(QStringLiteral("b.txt"), QByteArray("b"));
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // Nothing ever opens the other end of this pipe, so a check that opened it to read would wait
    // for ever. It has to be recognised by its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        const char* name;
        QList<QUrl> urls;
    } refused[] = {
        {"two files", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}},
        {"a folder", {QUrl::fromLocalFile(dir.path())}},
        {"a named pipe", {QUrl::fromLocalFile(pipe)}},
        {"a web address", {QUrl(QStringLiteral("https://example.org/list.txt"))}},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        const Outcome got = drag(row.urls);
        EXPECT_FALSE(got.enterAccepted);
        EXPECT_EQ(linesOf(pane(s.pane)->lines()), Lines{"before"});
        EXPECT_EQ(title(s.box), " " + sourcePrefix(s));
    }
    // Messages gather until they are taken, so one check after the loop covers all four refusals:
    // each must happen without a message box.
    expectNoMessages();
}

// A file's name in the error box keeps its characters, "<b>" too, except line breaks and control
// characters, which show escaped.
TEST_F(CommandsTest, TheErrorBoxShowsTheNameAsItIsSpelled) {
    // The file is never created; its name alone is under test. The line feed, the escape character
    // and the tab must show as \n, \e and \t, while the markup and the é stay as they are.
    const QString missing = dir.filePath(QString::fromUtf8("gone <b>x</b> \xc3\xa9\n\x1b[2J\t.txt"));
    const std::string shown = str(dir.path()) + "/gone <b>x</b> \xc3\xa9\\n\\e[2J\\t.txt";
    const std::string expected = "Cannot open file \"" + shown + "\". " + osReason(ENOENT) + ".";

    DialogSeam::preloadFileAnswer(missing);
    click(kSources[0].open);
    expectOneError(expected);

    // The real box takes its text as plain text, not as markup.
    DialogSeam::setRecording(false);
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QTimer timer;
    // The box blocks its caller in a modal loop, so it has to be read and closed from inside that
    // loop. The timer polls every 10 ms: a tick before the box is up finds no message box and does
    // nothing, and a later one copies text and format, then closes it.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            format = box->textFormat();
            box->done(QMessageBox::Ok);
        }
    });
    timer.start(10);
    // Raises the same failure as the click above, but without a file dialog: loadLines() fails on
    // the missing file and runGuarded() shows the error. The text must equal the one recorded
    // earlier, so the record and the real box are held to the same spelling.
    runGuarded(window.get(), [&] { twinlex::documents::loadLines(std::filesystem::path(missing.toStdU16String())); });
    timer.stop();
    DialogSeam::setRecording(true);
    EXPECT_EQ(str(text), expected);
    EXPECT_EQ(format, Qt::PlainText);
}

// ---- The real file dialogs (no seam) --------------------------------------------------------

// Answers the real dialog from inside its modal loop: `answer` sees it and may accept or reject
// it. A message box it raises is recorded and closed; a dialog still open after the answer (the
// answer was refused) is cancelled, so exec() returns.
struct RealAnswer {
    // Empty when the dialog was cancelled or its answer refused.
    QString chosen;
    QStringList boxes;
};

// A timer ticks while exec() blocks. The first tick that finds the file dialog queues the answer;
// later ticks close message boxes the answer raises. Once the answer has returned, a dialog still
// on top was refused and is rejected. Two flags are needed: `answered` stops a second answer being
// queued, and `answerDone` keeps the dialog from being rejected while the first is still running.
template <class Answer>
RealAnswer runRealDialog(FileDialog& dialog, Answer answer) {
    RealAnswer out;
    bool answered = false;
    bool answerDone = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Asked first, since a message box raised by the file dialog is the active modal widget
        // while it is open. Closing it lets the dialog's accept, which waits on it, go on.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            out.boxes << box->text();
            box->done(QMessageBox::Ok);
        } else if (auto* shown = qobject_cast<QFileDialog*>(modal)) {
            if (answerDone) {
                shown->reject();
            } else if (!answered) {
                // Queued, as a timer is not re-entered: this one must still fire inside the
                // message box's loop that the answer may open.
                answered = true;
                // The lambda refers to locals of runRealDialog(). That holds because it runs
                // inside exec() below, while this frame is still alive.
                QMetaObject::invokeMethod(
                    shown,
                    [&answer, &answerDone, shown] {
                        answer(*shown);
                        answerDone = true;
                    },
                    Qt::QueuedConnection);
            }
        }
    });
    timer.start(10);
    // Returns only when the dialog is accepted or rejected, so the timer has to be running
    // already.
    out.chosen = dialog.exec(nullptr);
    return out;
}

// Types a name into the dialog's name field, as the user would (selectFile() leaves a focused
// field alone).
void typeName(QFileDialog& d, const QString& name) {
    // The object name is the one Qt gives the field in its own widget dialog. A native dialog has
    // no such child, and the assertion would then fail; it leaves only this helper.
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// Tests FileDialog itself with recording off, so that exec() opens a real dialog. There is no main
// window here, and a test that needs one makes its own.
class RealFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        DialogSeam::setRecording(false);
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(RealFileDialog, SaveAddsTheSuffixReplacesWithoutAskingAndRemembers) {
    FileDialog dialog(FileDialog::Mode::Save);
    dialog.setInitialFolder(dir.path());
    writeBytes(path("existing.txt"), QByteArray("x"));

    std::string folder, filters, suffix;
    // Starts as the wrong answer, so the check fails if the dialog never appears and the lambda
    // never runs. The settings are copied out inside the lambda, while the dialog is surely alive.
    bool confirms = true;
    const RealAnswer typed = runRealDialog(dialog, [&](QFileDialog& d) {
        folder = str(d.directory().absolutePath());
        filters = str(d.nameFilters().join(u'|'));
        suffix = str(d.defaultSuffix());
        confirms = !d.testOption(QFileDialog::DontConfirmOverwrite);
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        typeName(d, QStringLiteral("report"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system, as the save button would lead to it.
        QMetaObject::invokeMethod(&d, "accept");
    });
    EXPECT_EQ(folder, str(dir.path()));  // the initial folder
    EXPECT_EQ(filters, "All Files (*)");
    EXPECT_EQ(suffix, "txt");
    EXPECT_FALSE(confirms);
    EXPECT_EQ(str(typed.chosen), str(path("report.txt")));
    EXPECT_TRUE(typed.boxes.isEmpty());

    // The next use starts from the remembered file; an existing name is taken without a question.
    std::string preselected;
    const RealAnswer replaced = runRealDialog(dialog, [&](QFileDialog& d) {
        preselected = str(d.selectedFiles().value(0));
        // A full path can be typed as well as a bare name. This file exists, so a question about
        // replacing it would have appeared in `boxes`.
        typeName(d, path("existing.txt"));
        QMetaObject::invokeMethod(&d, "accept");
    });
    EXPECT_EQ(preselected, str(path("report.txt")));
    EXPECT_EQ(str(replaced.chosen), str(path("existing.txt")));
    EXPECT_TRUE(replaced.boxes.isEmpty()) << str(replaced.boxes.join(u'|'));

    const RealAnswer cancelled = runRealDialog(dialog, [](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(str(cancelled.chosen), "");
    // A cancelled dialog returns an empty name but leaves the remembered file as it was.
    EXPECT_EQ(str(dialog.lastFile()), str(path("existing.txt")));
}

// The window's save dialog offers the formats as its file types, always starting on UTF-16.
TEST_F(RealFileDialog, SaveOffersTheFormatsAndStartsOnUtf16EachTime) {
    TpairSift window;
    // Taken from a real window because the window sets up the file types. A plain FileDialog in
    // save mode offers only "All Files (*)", as the test above shows.
    FileDialog& dialog = *window.findChild<FileDialog*>(QStringLiteral("SaveDialog1"));
    dialog.setInitialFolder(dir.path());
    std::string filters, first, second;
    const RealAnswer utf8 = runRealDialog(dialog, [&](QFileDialog& d) {
        filters = str(d.nameFilters().join(u'|'));
        first = str(d.selectedNameFilter());
        d.selectNameFilter(QStringLiteral("UTF-8 text (*.txt)"));
        typeName(d, QStringLiteral("shell"));
        QMetaObject::invokeMethod(&d, "accept");
    });
    EXPECT_EQ(filters, "UTF-16 text (*.txt)|UTF-8 text (*.txt)");
    EXPECT_EQ(first, "UTF-16 text (*.txt)");
    EXPECT_EQ(str(utf8.chosen), str(path("shell.txt")));
    // After the dialog closes, the object still reports the type chosen in it, which tells the
    // save which format to write. The next use must nevertheless open on UTF-16.
    EXPECT_EQ(str(dialog.selectedNameFilter()), "UTF-8 text (*.txt)");

    runRealDialog(dialog, [&](QFileDialog& d) {
        second = str(d.selectedNameFilter());
        // Nothing is typed this time: accepting takes the remembered shell.txt, so only the file
        // type is under test.
        QMetaObject::invokeMethod(&d, "accept");
    });
    EXPECT_EQ(second, "UTF-16 text (*.txt)");
    EXPECT_EQ(str(dialog.selectedNameFilter()), "UTF-16 text (*.txt)");
}

TEST_F(RealFileDialog, OpenTakesOnlyAnExistingFileAndRemembersIt) {
    FileDialog dialog(FileDialog::Mode::Open);
    dialog.setInitialFolder(dir.path());
    writeBytes(path("list"), QByteArray("x"));

    const RealAnswer refused = runRealDialog(dialog, [&](QFileDialog& d) {
        EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(str(d.directory().absolutePath()), str(dir.path()));
        typeName(d, QStringLiteral("missing.txt"));
        QMetaObject::invokeMethod(&d, "accept");  // refused: the dialog stays open
    });
    EXPECT_EQ(str(refused.chosen), "");
    // Accepting a missing file makes the dialog raise its own box. The timer closes that box,
    // accept() returns with the dialog still open, and the next tick cancels it. Hence one box and
    // an empty result.
    ASSERT_EQ(refused.boxes.size(), 1);
    EXPECT_TRUE(refused.boxes.front().contains(QStringLiteral("missing.txt")))
        << str(refused.boxes.front());
    // A refused name must not be remembered, or the next open would start from a file that does
    // not exist.
    EXPECT_EQ(str(dialog.lastFile()), "");

    const RealAnswer chosen = runRealDialog(dialog, [&](QFileDialog& d) {
        typeName(d, QStringLiteral("list"));
        QMetaObject::invokeMethod(&d, "accept");
    });
    EXPECT_EQ(str(chosen.chosen), str(path("list")));  // no suffix added on open
    std::string preselected;
    // Opens the dialog just to read what is preselected, then cancels it.
    runRealDialog(dialog, [&](QFileDialog& d) {
        preselected = str(d.selectedFiles().value(0));
        d.reject();
    });
    EXPECT_EQ(preselected, str(path("list")));
}

// ---- Pipes and devices ------------------------------------------------------------------------

// Each is refused with the error box before a byte is read or written. A blocking open of the pipe
// would wait for the other end: a helper thread opens it, so a command that waits (as before the
// check) ends instead of hanging the test, and its missing error box shows the fault.
struct SpecialFileRow {
    const char* name;
    const char* button;   // Open for source 1, or Save of Duplicates
    const char* device;   // nullptr: a named pipe in the test folder
    const char* message;  // before the full path
    // The program's own words rather than the system's text for an errno, so the tests compare
    // them literally.
    const char* reason;
};
void PrintTo(const SpecialFileRow& row, std::ostream* os) { *os << row.name; }

// Covers reading and writing for both kinds of file. /dev/zero never comes to an end, so an open
// that began to read it would not finish.
const SpecialFileRow kSpecialFiles[] = {
    {"OpenAPipeWithoutWriter", "BitBtn1", nullptr, "Cannot open file", "Is a named pipe"},
    {"OpenADeviceWithoutEnd", "BitBtn1", "/dev/zero", "Cannot open file", "Is a device"},
    {"SaveIntoAPipeWithoutReader", "BitBtn2", nullptr, "Cannot create file", "Is a named pipe"},
    {"SaveIntoADevice", "BitBtn2", "/dev/null", "Cannot create file", "Is a device"},
};

class SpecialFiles : public CommandsTest, public ::testing::WithParamInterface<SpecialFileRow> {};

INSTANTIATE_TEST_SUITE_P(Refused, SpecialFiles, ::testing::ValuesIn(kSpecialFiles),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(SpecialFiles, AreRefusedWithTheErrorBox) {
    const SpecialFileRow& row = GetParam();
    // The button decides the direction, and with it which end of the pipe the helper thread must
    // open and how a device is reached.
    const bool opening = std::string(row.button) == "BitBtn1";
    pane("SynEdit1")->setLines(itemsOf({u"kept"}));
    pane("SynEditDuplicates")->setLines(itemsOf({u"result"}));
    // Named with a dot, so the save dialog adds no suffix; a device to save into is named
    // through a link.
    QString path = dir.filePath(QStringLiteral("list.pipe"));
    if (row.device && opening) path = QString::fromLatin1(row.device);
    if (row.device && !opening) {
        path = dir.filePath(QStringLiteral("out.device"));
        // The save has to look through the link to see that a device lies behind it. The error
        // message still shows the link's own path, as that is the name the user gave.
        ASSERT_TRUE(QFile::link(QString::fromLatin1(row.device), path));
    }
    // Left without a thread in the device rows, which is why joinable() is asked before the
    // clean-up below.
    std::thread otherEnd;
    if (!row.device) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // The thread takes its own copy of these bytes, so it does not depend on `path`, which
        // belongs to the test's thread.
        const QByteArray name = QFile::encodeName(path);
        otherEnd = std::thread([name, opening] {
            // Opens the end the command does not use: a writer for an open, a reader for a save.
            // The call blocks until the other end is opened, by the command or by the clean-up
            // below, and then closes at once.
            const int fd = ::open(name.constData(), opening ? O_WRONLY : O_RDONLY);
            if (fd >= 0) ::close(fd);
        });
    }

    DialogSeam::preloadFileAnswer(path);
    // A save that reached the pipe (the fault) fails on the gone reader instead of ending the test.
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    click(row.button);
    // The handler is process-wide, so the earlier one comes back as soon as the click is over.
    std::signal(SIGPIPE, oldHandler);
    if (otherEnd.joinable()) {
        // Both ends at once, which never waits: the helper's open returns whenever it comes, if
        // the command never opened the pipe.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        // Join before closing: the descriptor opened above has to stay open until the helper's own
        // open has returned, or the helper could find no other end and wait for ever.
        otherEnd.join();
        if (fd >= 0) ::close(fd);
        // A save that put a regular file in the pipe's place would leave an ordinary file under
        // this name.
        EXPECT_TRUE(std::filesystem::is_fifo(QFile::encodeName(path).toStdString()));
    }

    expectOneError(std::string(row.message) + " \"" + str(path) + "\". " + row.reason + ".");
    EXPECT_EQ(linesOf(pane("SynEdit1")->lines()), Lines{"kept"});
    // The leading space is still there, so the refused open never set the caption.
    EXPECT_EQ(title("SourceFile1"), " Source File 1: ");
}

}  // namespace
