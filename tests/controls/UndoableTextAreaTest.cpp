#include "FakeTextControl.h"
#include "PaintRecorder.h"
#include "WidgetTestSupport.h"

#include "controls/core/AttachmentShouldRedoAttach.h"
#include "controls/ExactTextDocument.h"
#include "controls/SpellChecker.h"
#include "controls/UndoableTextArea.h"
#include "engine/strings/CodePoints.h"
#include "errors/QtTextConversion.h"
#include "prefs/core/GlobalsSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// The text with its ASCII letters upper case: a whole-text change of the
// same length, as UPPERCASE makes.
std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Plays a drop as the platform delivers it: enter, move, drop. Answers the
// action taken, or IgnoreAction.
Qt::DropAction DropOnto(QWidget* target, QPoint at, const QMimeData* data, Qt::DropAction action)
{
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, possible, data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(action);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, possible, data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(action);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), possible, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(action);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A text area whose drags drop at a chosen place instead of running a
// platform drag, so that a drag within the area can be played with real mouse
// events.
class DragArea : public UndoableTextArea
{
public:
    // Qt's own way in for text (its paste slot, a middle click).
    void InsertFromMime(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        insertFromMimeData(&data);
    }

    QPoint dropAt;
    Qt::DropAction proposed = Qt::MoveAction;
    int drags = 0;

protected:
    Qt::DropAction runDrag(QMimeData* data) override
    {
        ++drags;
        std::unique_ptr<QMimeData> owned(data);
        return DropOnto(viewport(), dropAt, data, proposed);
    }
};

class TextArea : public ::testing::Test
{
public:
    void SetUp() override
    {
        Globals::MainWDUndoLevels = 40;
        area = std::make_unique<DragArea>();
        area->resize(500, 300);
        area->show();
        area->setFocus();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        area.reset();
        Globals::MainWDUndoLevels = 0;
    }

    void Keys(const char* ascii) { QTest::keyClicks(area.get(), QString::fromLatin1(ascii)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(area.get(), key, mods); }
    void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    std::size_t Steps() const { return area->History().Actions().size(); }
    void Select(std::int64_t start, std::int64_t length)
    {
        area->SetSelStart(start);
        area->SetSelLength(length);
    }
    // The point in the area where a drop lands at code point `at`.
    QPoint PointAt(std::int64_t at)
    {
        QTextCursor cursor(area->document());
        cursor.setPosition(area->ExactText().ToDocument(at));
        return area->cursorRect(cursor).center();
    }

    // Drags the selection with real mouse events: pressed at code point
    // `from`, moved by `by` (far enough to start a drag) and released there;
    // the drag drops at code point `to`.
    void DragSelection(std::int64_t from, QPoint by, std::int64_t to)
    {
        area->dropAt = PointAt(to);
        const QPoint press = PointAt(from);
        QTest::mousePress(area->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QMouseEvent move(QEvent::MouseMove, QPointF(press + by), area->viewport()->mapToGlobal(QPointF(press)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area->viewport(), &move);
        QTest::mouseRelease(area->viewport(), Qt::LeftButton, Qt::NoModifier, press + by);
    }

    std::unique_ptr<DragArea> area;
};

// A text that would make a line longer than the area can lay out is refused
// before anything changes, with LineTooLong, whichever way it comes: pasted,
// put in by Qt (a middle click), dropped from another program (the drop not
// taken, so a move leaves it there), or put in by the program itself.
TEST_F(TextArea, RefusesALineTooLongToLayOut)
{
    Keys("ab");
    QSignalSpy refused(area.get(), &SelectAllTextArea::LineTooLong);
    // With "a" before it and "b" after it, one unit more than the limit.
    const QString text(SelectAllTextArea::kLongestLine - 1, QChar(u'x'));
    const QList<QVariant> tooLong{QVariant::fromValue(SelectAllTextArea::kLongestLine + 1)};
    Select(1, 0);
    QGuiApplication::clipboard()->setText(text);
    area->doPaste();
    QGuiApplication::clipboard()->clear();
    area->InsertFromMime(text);
    QMimeData dropped;
    dropped.setText(text);
    EXPECT_EQ(DropOnto(area->viewport(), PointAt(1), &dropped, Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_FALSE(area->ReplaceAsOneStep(1, 0, QStringToUtf8(text)));
    EXPECT_EQ(refused.size(), 4);
    for (const QList<QVariant>& signal : refused)
        EXPECT_EQ(signal, tooLong);
    EXPECT_EQ(area->Text(), "ab");
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(area->SelStart(), 1);
}

TEST_F(TextArea, TypingThenUndoAndRedo)
{
    Keys("abc");
    EXPECT_EQ(area->Text(), "abc");
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(area->Text(), "");
    Redo();
    EXPECT_EQ(area->Text(), "abc");
    EXPECT_EQ(area->SelStart(), 3);
    EXPECT_EQ(area->SelLength(), 0);
}

TEST_F(TextArea, ReturnStartsANewStep)
{
    Keys("ab");
    Key(Qt::Key_Return);
    Keys("cd");
    EXPECT_EQ(area->Text(), "ab\ncd");
    EXPECT_EQ(Steps(), 2u);
    Undo();
    EXPECT_EQ(area->Text(), "ab");
    EXPECT_EQ(area->SelStart(), 2);
}

TEST_F(TextArea, ReturnAndKeypadEnterPutInTheTextsOwnLineEnd)
{
    struct Case
    {
        const char* name;
        const char* text;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* expected;
    };
    const Case cases[] = {
        {"empty_text_gets_lf", "", Qt::Key_Return, Qt::NoModifier, "\n"},
        {"crlf_text", "a\r\nb", Qt::Key_Return, Qt::NoModifier, "a\r\nb\r\n"},
        {"cr_text", "a\rb\n", Qt::Key_Return, Qt::NoModifier, "a\rb\n\r"},
        {"keypad_enter_crlf", "a\r\nb", Qt::Key_Enter, Qt::KeypadModifier, "a\r\nb\r\n"},
        {"keypad_enter_lf", "x\ny", Qt::Key_Enter, Qt::KeypadModifier, "x\ny\n"},
        {"shift_return", "a\r\nb", Qt::Key_Return, Qt::ShiftModifier, "a\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->SetText(c.text);
        area->resetUndoActions();
        area->SetSelStart(area->TextLength());
        Key(c.key, c.mods);
        EXPECT_EQ(area->Text(), c.expected);
        EXPECT_EQ(Steps(), 1u) << "one step, covering exactly the line end";
        Undo();
        EXPECT_EQ(area->Text(), c.text);
    }
}

TEST_F(TextArea, TypingOverASelection)
{
    area->SetText("abcd");
    Select(1, 2);
    Keys("xy");
    EXPECT_EQ(area->Text(), "axyd");
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(area->Text(), "abcd");
    EXPECT_EQ(area->SelStart(), 3);
}

TEST_F(TextArea, DeletionRuns)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::int64_t caret;
        Qt::Key key;
        int times;
        const char* afterKeys;
        std::int64_t caretAfterUndo;
    };
    const Case cases[] = {
        {"backspace_run", "hello", 5, Qt::Key_Backspace, 3, "he", 5},
        {"delete_run", "hello", 0, Qt::Key_Delete, 2, "llo", 2},
        {"backspace_over_crlf_takes_both", "ab\r\ncd", 4, Qt::Key_Backspace, 1, "abcd", 4},
        {"delete_over_crlf_takes_both", "ab\r\ncd", 2, Qt::Key_Delete, 1, "abcd", 4},
        {"backspace_over_emoji", "a\xF0\x9F\x98\x80" "b", 2, Qt::Key_Backspace, 1, "ab", 2},
        {"backspace_at_start_does_nothing", "ab", 0, Qt::Key_Backspace, 2, "ab", 0},
        {"delete_at_end_does_nothing", "ab", 2, Qt::Key_Delete, 2, "ab", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->SetText(c.text);
        area->resetUndoActions();
        area->SetSelStart(c.caret);
        for (int i = 0; i < c.times; ++i)
            Key(c.key);
        EXPECT_EQ(area->Text(), c.afterKeys);
        const bool changed = std::string(c.text) != c.afterKeys;
        EXPECT_EQ(Steps(), changed ? 1u : 0u);
        if (changed) {
            Undo();
            EXPECT_EQ(area->Text(), c.text);
            EXPECT_EQ(area->SelStart(), c.caretAfterUndo);
        }
    }
}

TEST_F(TextArea, PasteThenUndo)
{
    Keys("ab");
    SetClipboardText("PASTED");
    QSignalSpy resets(area.get(), &UndoableTextArea::ResetFilters);
    QSignalSpy redone(area.get(), &UndoableTextArea::Redone);
    Key(Qt::Key_V, Qt::ControlModifier);
    Keys("cd");
    EXPECT_EQ(area->Text(), "abPASTEDcd");
    EXPECT_EQ(Steps(), 3u) << "typing, the paste, typing: the paste merges with neither";
    EXPECT_EQ(resets.count(), 1);
    Undo();
    Undo();
    EXPECT_EQ(area->Text(), "ab");
    EXPECT_EQ(area->SelStart(), 2);
    EXPECT_EQ(redone.count(), 2) << "the typing's record and the paste's own";
    Redo();
    EXPECT_EQ(area->Text(), "abPASTED");
    EXPECT_EQ(resets.count(), 2);
}

TEST_F(TextArea, PasteOverASelectionIsOneStep)
{
    area->SetText("one two three");
    SetClipboardText("2");
    Select(4, 3);
    ASSERT_TRUE(ChooseMenuItem(*area, "MenuEditPaste"));
    EXPECT_EQ(area->Text(), "one 2 three");
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(area->Text(), "one two three");
    EXPECT_EQ(area->SelStart(), 7);
}

TEST_F(TextArea, DragMovesTheSelection)
{
    area->SetText("ABCDEFGH");
    Select(1, 2); // BC
    DragSelection(2, QPoint(40, 0), 6);
    ASSERT_EQ(area->drags, 1);
    EXPECT_EQ(area->Text(), "ADEFBCGH");
    EXPECT_EQ(area->SelStart(), 4);
    EXPECT_EQ(area->SelLength(), 2);
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(area->Text(), "ABCDEFGH");
    EXPECT_EQ(area->SelStart(), 3);
    Redo();
    EXPECT_EQ(area->Text(), "ADEFBCGH");
}

TEST_F(TextArea, DragWithLineEndsMovesExactly)
{
    area->SetText("a\r\nb\rc\nd");
    Select(0, 3); // "a\r\n"
    DragSelection(1, QPoint(0, 40), 8);
    ASSERT_EQ(area->drags, 1);
    EXPECT_EQ(area->Text(), "b\rc\nda\r\n");
    Undo();
    EXPECT_EQ(area->Text(), "a\r\nb\rc\nd");
}

TEST_F(TextArea, DropFromOutsideIsUndoneAsAnInsertion)
{
    area->SetText("hello world");
    // A click first: a drop after a click is still an insertion, not a move.
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(2));
    Select(0, 5);
    QMimeData data;
    data.setText(QStringLiteral("big "));
    EXPECT_EQ(DropOnto(area->viewport(), PointAt(6), &data, Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(area->Text(), "hello big world");
    EXPECT_EQ(area->SelStart(), 6);
    EXPECT_EQ(area->SelLength(), 4) << "the dropped text is left selected";
    Undo();
    EXPECT_EQ(area->Text(), "hello world");
    Redo();
    EXPECT_EQ(area->Text(), "hello big world");
}

// With file drops taken, a drag within the area is still a move, text from
// elsewhere still an insertion, and a file comes out as the first item only.
TEST_F(TextArea, FileDropsLeaveMovesAndTextAlone)
{
    QStringList asked;
    area->AcceptFileDrops([&](const QString& path) {
        asked << path;
        return path.endsWith(QLatin1String(".txt"));
    });
    QSignalSpy files(area.get(), &SelectAllTextArea::FilesDropped);

    area->SetText("ABCDEFGH");
    Select(1, 2); // BC
    DragSelection(2, QPoint(40, 0), 6);
    ASSERT_EQ(area->drags, 1);
    EXPECT_EQ(area->Text(), "ADEFBCGH");
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(area->Text(), "ABCDEFGH");

    QMimeData text;
    text.setText(QStringLiteral("big "));
    EXPECT_EQ(DropOnto(area->viewport(), PointAt(0), &text, Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(area->Text(), "big ABCDEFGH");
    EXPECT_TRUE(asked.isEmpty());

    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
    two.setText(QStringLiteral("/tmp/a.txt\n/tmp/b.txt"));
    EXPECT_EQ(DropOnto(area->viewport(), PointAt(0), &two, Qt::MoveAction), Qt::CopyAction);
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files[0][0].value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    EXPECT_EQ(area->Text(), "big ABCDEFGH") << "a file leaves the text to the window";

    QMimeData refused;
    refused.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
    refused.setText(QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(DropOnto(area->viewport(), PointAt(0), &refused, Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(area->Text(), "big ABCDEFGH");
}

TEST_F(TextArea, TheLimit)
{
    struct Case
    {
        const char* name;
        std::int32_t levels;
        int undos;
    };
    const Case cases[] = {
        {"three", 3, 3},
        {"zero", 0, 0},
        {"negative", -7, 0},
        {"absurd", INT_MAX, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->SetText("");
        area->resetUndoActions();
        Globals::MainWDUndoLevels = c.levels;
        for (int i = 0; i < 5; ++i) {
            Keys("x");
            area->setFinalize(); // each its own step
        }
        int undos = 0;
        while (ChooseMenuItem(*area, "MenuEditUndo") && undos < 100)
            ++undos;
        EXPECT_EQ(undos, c.undos);
    }
}

TEST_F(TextArea, CommandVRecordsThePasteOnce)
{
    SetClipboardText("xyz");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(area->Text(), "xyz");
    EXPECT_EQ(Steps(), 1u);
}

TEST_F(TextArea, EmojiTypedAndSelected)
{
    TypeText(area.get(), QString::fromUtf8("a\xF0\x9F\x98\x80" "b"));
    EXPECT_EQ(area->Text(), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(area->TextLength(), 3);
    EXPECT_EQ(area->SelStart(), 3);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(area->SelStart(), 1);
    EXPECT_EQ(area->SelLength(), 2);
    EXPECT_EQ(area->SelText(), "\xF0\x9F\x98\x80" "b");
}

// The text read back equals the text put in, byte for byte, with a character
// outside the BMP before the selection, through edits, undo, redo, copy and cut.
TEST_F(TextArea, LineEndsRoundTripExactly)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"cr", "\xF0\x9F\x98\x80 one\rtwo\rthree\r"},
        {"lf", "\xF0\x9F\x98\x80 one\ntwo\nthree\n"},
        {"crlf", "\xF0\x9F\x98\x80 one\r\ntwo\r\nthree\r\n"},
        {"mixed", "\xF0\x9F\x98\x80 one\rtwo\nthree\r\nfour\n\rfive\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        area->SetText(text);
        area->resetUndoActions();
        EXPECT_EQ(area->Text(), text);
        const std::u32string points = DecodeUtf8(text);
        // Select "two" and its line end: after the emoji and the first line.
        const std::int64_t start = static_cast<std::int64_t>(points.find(U"two"));
        const std::int64_t end = static_cast<std::int64_t>(points.find(U"three"));
        Select(start, end - start);
        EXPECT_EQ(area->SelText(), EncodeUtf8(points.substr(start, end - start)));

        ASSERT_TRUE(ChooseMenuItem(*area, "MenuEditCopy"));
        EXPECT_EQ(ClipboardUtf8(), EncodeUtf8(points.substr(start, end - start)));

        Keys("X");
        Key(Qt::Key_Return);
        Keys("Y");
        Undo();
        Undo();
        EXPECT_EQ(area->Text(), text);
        Redo();
        Redo();
        std::u32string edited = points;
        const std::u32string ownEnd = DecodeUtf8(area->OwnLineEnd().toStdString());
        edited.replace(start, end - start, U"X" + ownEnd + U"Y");
        EXPECT_EQ(area->Text(), EncodeUtf8(edited));
        Undo();
        Undo();
        EXPECT_EQ(area->Text(), text);

        Select(start, end - start);
        ASSERT_TRUE(ChooseMenuItem(*area, "MenuEditCut"));
        EXPECT_EQ(ClipboardUtf8(), EncodeUtf8(points.substr(start, end - start)));
        ASSERT_TRUE(ChooseMenuItem(*area, "MenuEditPaste"));
        EXPECT_EQ(area->Text(), text);
        Undo();
        Undo();
        EXPECT_EQ(area->Text(), text);
        // An edit elsewhere leaves every other line end alone.
        area->SetSelStart(0);
        Key(Qt::Key_Delete);
        EXPECT_EQ(area->Text(), text.substr(4));
        Undo();
        EXPECT_EQ(area->Text(), text);
    }
}

TEST_F(TextArea, WindowChangeKeepsOnlyWhatChanged)
{
    std::string big(20000, 'a');
    big += "middle";
    big += std::string(20000, 'z');
    area->SetText(big);
    area->resetUndoActions();
    auto element = std::make_shared<NamedElement>("Upper");
    QSignalSpy undone(area.get(), &UndoableTextArea::Undone);
    QSignalSpy redone(area.get(), &UndoableTextArea::Redone);
    std::string changed = big;
    changed.replace(20000, 6, "MIDDLE!");
    // As the window puts a filter's result over the whole text.
    area->ReplaceAsOneStep(0, area->TextLength(), changed, element);
    EXPECT_EQ(area->Text(), changed);
    EXPECT_LT(area->History().StoredTextBytes(), 64u) << "only the changed middle is kept";
    Undo();
    EXPECT_EQ(area->Text(), big);
    ASSERT_EQ(undone.count(), 1);
    EXPECT_EQ(undone.at(0).at(0).value<UndoAttachmentRef>(), element);
    Redo();
    EXPECT_EQ(area->Text(), changed);
    ASSERT_EQ(redone.count(), 1);
    EXPECT_EQ(redone.at(0).at(0).value<UndoAttachmentRef>(), element);
}

// A change of most of a large text shows a new document; its undo brings the
// one before back, freeing the changed one before the view lays the one
// brought back out (so that its layouts take that memory), and its redo
// fills a document again, after which an undo brings the first back again.
// Through the switches the text stays exact, the area keeps its font, the
// caret goes where it always goes, stale marks go, and typing goes on.
TEST_F(TextArea, WholeTextChangesOfALargeTextSwitchDocuments)
{
    std::string big;
    for (int i = 0; big.size() < 100000; ++i)
        big += i % 3 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n" : i % 3 == 1 ? "quick fox\n" : "line\r";
    std::string changed = big;
    for (std::size_t at = changed.find("quick"); at != std::string::npos; at = changed.find("quick", at))
        changed.replace(at, 5, "slow");
    QFont font = area->font();
    font.setPointSize(17);
    area->setFont(font);
    area->SetText(big);
    area->resetUndoActions();
    QTextDocument* first = area->document();
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(first);
    mark.cursor.setPosition(2);
    mark.cursor.setPosition(4, QTextCursor::KeepAnchor);
    area->setExtraSelections({mark});

    // As the window puts in a quick replace of the whole text.
    area->ReplaceAsOneStep(0, area->TextLength(), changed, nullptr, SelectAfter::TextStart);
    QTextDocument* second = area->document();
    EXPECT_NE(second, first);
    EXPECT_EQ(area->Text(), changed);
    EXPECT_EQ(second->defaultFont(), first->defaultFont());
    EXPECT_EQ(second->defaultFont().pointSize(), 17);
    EXPECT_TRUE(area->extraSelections().isEmpty());
    EXPECT_EQ(area->SelStart(), 0);
    EXPECT_EQ(Steps(), 1u);

    const QPointer<QTextDocument> changedDocument = second;
    Undo();
    EXPECT_EQ(area->document(), first);
    EXPECT_EQ(area->Text(), big);
    EXPECT_TRUE(changedDocument.isNull()) << "the changed document goes at once";
    Redo();
    QTextDocument* third = area->document();
    EXPECT_NE(third, first);
    EXPECT_EQ(area->Text(), changed);
    EXPECT_EQ(third->defaultFont().pointSize(), 17);
    Undo();
    EXPECT_EQ(area->document(), first);
    EXPECT_EQ(area->Text(), big);

    // Typing goes on in the document shown, and undoes as ever.
    area->SetSelStart(5);
    Keys("xy");
    std::string typed = big;
    typed.insert(6, "xy"); // after "café ", 5 code points, 6 bytes
    EXPECT_EQ(area->Text(), typed);
    Undo();
    EXPECT_EQ(area->Text(), big);
    Redo();
    EXPECT_EQ(area->Text(), typed);
}

// A quiet moment after a switch gives up the spare and the layouts Qt made
// for every line of the document shown again (as a resize makes them): the
// text reads back byte for byte, the selection, the scroll position and the
// scroll bar stay, the lines are laid out again where they are drawn, and
// undo and redo fill a document where the spare is gone.
TEST_F(TextArea, AQuietMomentAfterASwitchKeepsWhatTheAreaShows)
{
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += i % 4 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 a line long enough to wrap in the area, on and on, and on "
                            "until it reaches the other side at last\r\n"
                          : i % 4 == 1 ? "quick fox\n" : i % 4 == 2 ? "line\r" : "\n";
    std::string changed = big;
    for (std::size_t at = changed.find("quick"); at != std::string::npos; at = changed.find("quick", at))
        changed.replace(at, 5, "slow");
    area->SetText(big);
    area->resetUndoActions();
    auto* exact = area->findChild<ExactTextDocument*>();
    ASSERT_NE(exact, nullptr);
    area->ReplaceAsOneStep(0, area->TextLength(), changed, nullptr, SelectAfter::TextStart);
    Undo();
    ASSERT_EQ(area->Text(), big);
    EXPECT_FALSE(exact->HasSpare()) << "the undo keeps no document of the changed text";

    QScrollBar* bar = area->verticalScrollBar();
    const auto checkKept = [&](const char* when) {
        SCOPED_TRACE(when);
        Select(70001, 33);
        bar->setValue(bar->maximum() / 2);
        QApplication::processEvents();
        const int top = area->cursorForPosition(QPoint(4, 4)).blockNumber();
        const QRect caret = area->cursorRect();
        const int lines = area->document()->lineCount();
        const int value = bar->value();
        const int maximum = bar->maximum();
        QAbstractTextDocumentLayout* layout = area->document()->documentLayout();

        area->Quiet().Settle();
        EXPECT_FALSE(exact->HasSpare());
        EXPECT_NE(area->document()->documentLayout(), layout) << "the lines' layouts went with the old layout";
        EXPECT_EQ(area->Text(), big);
        EXPECT_EQ(area->SelStart(), 70001);
        EXPECT_EQ(area->SelLength(), 33);
        EXPECT_EQ(area->document()->lineCount(), lines);
        EXPECT_EQ(bar->maximum(), maximum);
        EXPECT_EQ(bar->value(), value);
        area->viewport()->repaint();
        EXPECT_EQ(area->cursorForPosition(QPoint(4, 4)).blockNumber(), top);
        EXPECT_EQ(area->cursorRect(), caret);
        EXPECT_EQ(area->textCursor().block().layout()->lineCount() > 0, true) << "the caret's line is laid out";

        // The end of the text: scrolled to, drawn, hit by the mouse.
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(area->SelStart(), area->TextLength());
        area->viewport()->repaint();
        const QRect end = area->cursorRect();
        EXPECT_TRUE(area->viewport()->rect().contains(end.center()));
        EXPECT_EQ(area->cursorForPosition(end.center()).position(), area->document()->characterCount() - 1);
        EXPECT_EQ(area->Text(), big);
    };
    checkKept("after the undo");

    // A resize lays out every line again; the quiet moment after it too.
    area->resize(620, 300);
    QApplication::processEvents();
    checkKept("after a resize");

    // With the spare gone, redo and undo fill a document, and typing goes on.
    Redo();
    EXPECT_EQ(area->Text(), changed);
    Undo();
    EXPECT_EQ(area->Text(), big);
    area->Quiet().Settle();
    Redo();
    EXPECT_EQ(area->Text(), changed);
    area->SetSelStart(0);
    Keys("xy");
    EXPECT_EQ(area->Text(), "xy" + changed);
    Undo();
    Undo();
    EXPECT_EQ(area->Text(), big);

    // The area goes with a layout it was never given.
    area->resize(540, 300);
    QApplication::processEvents();
    area->Quiet().Settle();
    area->viewport()->repaint();
    EXPECT_EQ(area->Text(), big);
}

// An undo of a whole-text change is drawn once: the quiet moment after it
// drops the layouts Qt made for every line, which changes nothing on screen,
// and draws nothing again.
TEST_F(TextArea, TheQuietMomentAfterAnUndoDrawsNothingAgain)
{
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += i % 2 ? "a line long enough to wrap in the area, on and on, and on until the other side\n"
                     : "quick fox\r\n";
    const std::string changed = AsciiUpper(big);
    area->SetText(big);
    area->resetUndoActions();
    area->ReplaceAsOneStep(0, area->TextLength(), changed, nullptr, SelectAfter::TextStart);
    Undo();
    ASSERT_EQ(area->Text(), big);
    // No caret blinking meanwhile; the undo's own drawing done.
    area->clearFocus();
    QApplication::processEvents();
    ASSERT_TRUE(area->Quiet().Pending());

    const int top = area->cursorForPosition(QPoint(4, 4)).blockNumber();
    const QRect caret = area->cursorRect();

    PaintRecorder recorder;
    area->viewport()->installEventFilter(&recorder);
    QAbstractTextDocumentLayout* layout = area->document()->documentLayout();
    area->Quiet().Settle();
    QApplication::processEvents();
    EXPECT_NE(area->document()->documentLayout(), layout) << "the lines' layouts went";
    EXPECT_EQ(recorder.paints, 0) << "drawn again: " << recorder.painted.boundingRect().width() << "x"
                                  << recorder.painted.boundingRect().height();
    // What is drawn next is the text where it was.
    area->viewport()->repaint();
    EXPECT_EQ(recorder.paints, 1);
    EXPECT_EQ(area->cursorForPosition(QPoint(4, 4)).blockNumber(), top);
    EXPECT_EQ(area->cursorRect(), caret);
    area->viewport()->removeEventFilter(&recorder);
}

// The spare a whole-text change leaves is the document before it: it stays
// through the quiet moment, so that an undo however late shows it again at
// once. That undo keeps no spare (the changed text's document goes at once),
// and the redo fills a document.
TEST_F(TextArea, ALateUndoShowsTheDocumentBeforeTheChange)
{
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += i % 2 ? "quick fox jumps\n" : "caf\xC3\xA9 line\r\n";
    const std::string changed = AsciiUpper(big);
    area->SetText(big);
    area->resetUndoActions();
    auto* exact = area->findChild<ExactTextDocument*>();
    QTextDocument* before = area->document();
    area->ReplaceAsOneStep(0, area->TextLength(), changed, nullptr, SelectAfter::TextStart);
    QTextDocument* after = area->document();
    ASSERT_NE(after, before);
    area->Quiet().Settle();
    EXPECT_TRUE(exact->HasSpare());

    Undo();
    EXPECT_EQ(area->document(), before) << "the document before the change, shown again";
    EXPECT_EQ(area->Text(), big);
    EXPECT_FALSE(exact->HasSpare());
    area->Quiet().Settle();
    EXPECT_FALSE(exact->HasSpare());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Redo();
    EXPECT_EQ(area->Text(), changed);
    Undo();
    EXPECT_EQ(area->Text(), big);
}

// A change the program makes is one step of its own: the typing before it
// and the typing after it stay steps apart, its undo brings back exactly the
// text before it and hands back what it carries, and the selection goes
// where the caller asked.
TEST_F(TextArea, ReplaceAsOneStepIsOneStepOfItsOwn)
{
    struct Row
    {
        const char* name;
        std::int64_t start, length;
        const char* text;
        SelectAfter after;
        const char* expected;
        std::int64_t selStart, selLength;
    };
    // Rows act on "ab😀c" with a "d" typed after it (5 code points).
    const Row rows[] = {
        {"insertion_at_the_caret", 5, 0, "XY", SelectAfter::Caret, "ab😀cdXY", 7, 0},
        {"insertion_in_the_middle", 2, 0, "é", SelectAfter::NewText, "abé😀cd", 2, 1},
        {"change_after_an_emoji", 3, 2, "Z", SelectAfter::NewText, "ab😀Z", 3, 1},
        {"change_to_nothing", 0, 2, "", SelectAfter::Caret, "😀cd", 0, 0},
        {"whole_text_caret_after", 0, 5, "whole", SelectAfter::Caret, "whole", 5, 0},
        {"whole_text_caret_at_start", 0, 5, "new\ntext", SelectAfter::TextStart, "new\ntext", 0, 0},
        {"whole_text_selected", 0, 5, "sel", SelectAfter::NewText, "sel", 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        area->SetText("ab😀c");
        area->resetUndoActions();
        area->SetSelStart(area->TextLength());
        Keys("d");
        const std::string before = area->Text();
        const std::size_t steps = Steps();
        auto element = std::make_shared<NamedElement>("carried");
        QSignalSpy undone(area.get(), &UndoableTextArea::Undone);
        area->ReplaceAsOneStep(row.start, row.length, row.text, element, row.after);
        EXPECT_EQ(area->Text(), row.expected);
        EXPECT_EQ(area->SelStart(), row.selStart);
        EXPECT_EQ(area->SelLength(), row.selLength);
        EXPECT_EQ(Steps(), steps + 1);
        area->SetSelStart(area->TextLength());
        Keys("t");
        EXPECT_EQ(Steps(), steps + 2) << "typing after it is a step of its own";
        Undo();
        EXPECT_EQ(area->Text(), row.expected);
        Undo();
        EXPECT_EQ(area->Text(), before);
        ASSERT_EQ(undone.count(), 2);
        EXPECT_EQ(undone.at(1).at(0).value<UndoAttachmentRef>(), element);
        Redo();
        EXPECT_EQ(area->Text(), row.expected);
    }
}

TEST_F(TextArea, AddToRecents)
{
    struct Case
    {
        const char* name;
        std::function<void(TextArea&)> act;
        int raised;
    };
    const Case cases[] = {
        {"copy_whole_text", [](TextArea& t) { t.Select(0, 5); ChooseMenuItem(*t.area, "MenuEditCopy"); }, 1},
        {"copy_part", [](TextArea& t) { t.Select(1, 2); ChooseMenuItem(*t.area, "MenuEditCopy"); }, 0},
        {"cut_whole_text", [](TextArea& t) { t.Select(0, 5); ChooseMenuItem(*t.area, "MenuEditCut"); }, 1},
        {"backspace_whole_selection", [](TextArea& t) { t.Select(0, 5); t.Key(Qt::Key_Backspace); }, 1},
        {"doAddRecents", [](TextArea& t) { t.area->doAddRecents(); }, 1},
        {"change_of_length", [](TextArea& t) { t.area->TextChanged(0, 0, 5, 7, nullptr); }, 1},
        {"change_same_length", [](TextArea& t) { t.area->TextChanged(0, 0, 5, 5, nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->SetText("hello");
        QSignalSpy spy(area.get(), &UndoableTextArea::AddToRecents);
        c.act(*this);
        EXPECT_EQ(spy.count(), c.raised);
    }
}

TEST_F(TextArea, NewEditAfterUndoEmptiesRedo)
{
    Keys("abc");
    Undo();
    FakeMenu before;
    area->EnableMenuItems(before);
    EXPECT_TRUE(before.IsEnabled("MenuEditRedo"));
    Keys("x");
    FakeMenu after;
    area->EnableMenuItems(after);
    EXPECT_FALSE(after.IsEnabled("MenuEditRedo"));
    EXPECT_TRUE(after.IsEnabled("MenuEditUndo"));
}

TEST_F(TextArea, UndoOfARecordThatNoLongerFitsChangesNothing)
{
    Keys("hello");
    area->setFinalize();
    Keys(" world");
    // Text changed without a record: the newest record no longer fits.
    area->SetText("hi");
    const std::size_t steps = Steps();
    EXPECT_TRUE(ChooseMenuItem(*area, "MenuEditUndo"));
    EXPECT_EQ(area->Text(), "hi");
    EXPECT_EQ(Steps(), steps);
    EXPECT_FALSE(area->History().CanRedo());
}

TEST_F(TextArea, ReadOnlyRecordsNothing)
{
    area->SetText("text");
    area->setReadOnly(true);
    area->SetSelStart(4);
    Keys("abc");
    Key(Qt::Key_Backspace);
    SetClipboardText("x");
    FakeMenu menu;
    area->EnableMenuItems(menu);
    EXPECT_TRUE(menu.IsEnabled("MenuEditPaste")) << "enabling does not look at read-only";
    area->MenuHandler("MenuEditPaste");
    EXPECT_EQ(area->Text(), "text");
    EXPECT_EQ(Steps(), 0u);
}

TEST_F(TextArea, WordDeletionIsRecorded)
{
    area->SetText("one two three");
    area->SetSelStart(7);
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(area->Text(), "one  three");
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(area->Text(), "one two three");
}

TEST_F(TextArea, ComposedTextIsTypedText)
{
    Keys("ab");
    QInputMethodEvent compose(QString(), {});
    compose.setCommitString(QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"));
    QApplication::sendEvent(area.get(), &compose);
    EXPECT_EQ(area->Text(), "ab\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Steps(), 1u) << "joins the typing before it";
    EXPECT_EQ(area->SelStart(), 4);
    Undo();
    EXPECT_EQ(area->Text(), "");
}

TEST_F(TextArea, TextTheControlPutsInItselfIsRecorded)
{
    area->SetText("one three");
    area->SetSelStart(4);
    area->InsertFromMime(QStringLiteral("two\r\n"));
    EXPECT_EQ(area->Text(), "one two\r\nthree");
    Undo();
    EXPECT_EQ(area->Text(), "one three");
}

TEST_F(TextArea, ChangingTheDocumentBehindTheAreasBackResetsUndo)
{
    Keys("abc");
    area->document()->setPlainText(QStringLiteral("other"));
    EXPECT_EQ(Steps(), 0u);
    EXPECT_EQ(area->Text(), "other");
}


// The en_US dictionary, when installed, for one test.
struct EnglishDictionary
{
    EnglishDictionary()
        : loaded(SpellChecker::LoadDictionaryForTesting(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                                        QStringLiteral("/usr/share/hunspell/en_US.dic")))
    {
    }
    ~EnglishDictionary() { SpellChecker::LoadDictionaryForTesting(QString(), QString()); }
    EnglishDictionary(const EnglishDictionary&) = delete;
    EnglishDictionary& operator=(const EnglishDictionary&) = delete;

    const bool loaded;
};

// The words on screen of a whole new text (a filter on the whole text, its
// undo) are checked with the change, so that their marks are painted with
// the text and not a moment later; typing is checked after a pause.
TEST_F(TextArea, AWholeTextChangeIsSpellCheckedAtOnceAndTypingAfterAPause)
{
    const EnglishDictionary dictionary;
    if (!dictionary.loaded)
        GTEST_SKIP() << "no en_US dictionary installed";
    auto* checker = new SpellChecker(area.get());
    std::string fine;
    std::string wrong;
    while (fine.size() < 200000) {
        fine += "a fine line\n";
        wrong += "a wrld line\n";
    }
    area->SetText(fine);
    area->resetUndoActions();
    checker->CheckNow();
    ASSERT_TRUE(checker->Underlined().isEmpty());
    QTextDocument* before = area->document();

    area->ReplaceAsOneStep(0, area->TextLength(), wrong, nullptr, SelectAfter::TextStart);
    ASSERT_NE(area->document(), before) << "the change is one the document is switched for";
    EXPECT_FALSE(checker->Underlined().isEmpty()) << "the changed text's words are checked with it";
    Undo();
    ASSERT_EQ(area->Text(), fine);
    EXPECT_TRUE(checker->Underlined().isEmpty()) << "those of the text the undo shows again too";

    area->SetSelStart(0);
    Keys("wrld ");
    EXPECT_TRUE(checker->Underlined().isEmpty()) << "typing is not checked at each key";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checker->Underlined().isEmpty(); }, 10000)) << "but after a pause";
}

// A suggestion chosen from the context menu is one undo step of its own:
// Undo gives back exactly the text before it, also after typing that
// follows it; a text changed while the menu waited is left alone.
TEST_F(TextArea, ASpellingCorrectionIsOneUndoStep)
{
    const EnglishDictionary dictionary;
    if (!dictionary.loaded)
        GTEST_SKIP() << "no en_US dictionary installed";
    auto* checker = new SpellChecker(area.get());
    const auto choose = [&](const char* suggestion) {
        QMenu menu;
        checker->AddSuggestions(&menu, PointAt(10));
        for (QAction* action : menu.actions())
            if (action->text() == QLatin1String(suggestion)) {
                action->trigger();
                return true;
            }
        return false;
    };
    Keys("one two anothr three");
    ASSERT_EQ(Steps(), 1u);
    ASSERT_TRUE(choose("another"));
    EXPECT_EQ(area->Text(), "one two another three");
    EXPECT_EQ(Steps(), 2u);
    Keys(" gamma");
    EXPECT_EQ(area->Text(), "one two another gamma three");
    Undo();
    EXPECT_EQ(area->Text(), "one two another three");
    Undo();
    EXPECT_EQ(area->Text(), "one two anothr three");
    Redo();
    EXPECT_EQ(area->Text(), "one two another three");
    Undo();

    // Chosen once the text has changed under the open menu: nothing.
    QMenu menu;
    checker->AddSuggestions(&menu, PointAt(10));
    area->ReplaceAsOneStep(0, 0, "x ");
    for (QAction* action : menu.actions())
        if (action->text() == QLatin1String("another"))
            action->trigger();
    EXPECT_EQ(area->Text(), "x one two anothr three");
}

} // namespace
