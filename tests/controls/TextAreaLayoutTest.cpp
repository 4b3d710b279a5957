#include "controls/ExactTextDocument.h"
#include "controls/SelectAllTextArea.h"
#include "controls/TextAreaLayout.h"
#include "errors/QtTextConversion.h"
#include "platform/Lifecycle.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A line as laid out on screen: what text it holds and where it stands.
struct ScreenLine
{
    int start = 0;
    int length = 0;
    qreal y = 0;
    qreal height = 0;
    qreal width = 0;
    bool operator==(const ScreenLine&) const = default;
};

std::vector<ScreenLine> LinesOf(QPlainTextEdit& edit, int blockNumber)
{
    const QTextBlock block = edit.document()->findBlockByNumber(blockNumber);
    // Lays the block out when it is not yet.
    edit.document()->documentLayout()->blockBoundingRect(block);
    std::vector<ScreenLine> lines;
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines.push_back({line.textStart(), line.textLength(), line.y(), line.height(), line.width()});
    }
    return lines;
}

// The lines of block `blockNumber` of `area`, laid out as the area lays
// them out, against those Qt's own layout makes of the same text in a plain
// view of the same size: the same screen lines, line for line, drawn with
// the document's own option.
void ExpectLaidOutAsQt(SelectAllTextArea& area, QPlainTextEdit& reference, int blockNumber)
{
    SCOPED_TRACE(blockNumber);
    const std::vector<ScreenLine> ours = LinesOf(area, blockNumber);
    const std::vector<ScreenLine> qt = LinesOf(reference, blockNumber);
    ASSERT_EQ(ours.size(), qt.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_TRUE(ours[i] == qt[i]) << "line " << i << ": " << ours[i].start << "+" << ours[i].length << " at "
                                      << ours[i].y << " width " << ours[i].width << " against " << qt[i].start
                                      << "+" << qt[i].length << " at " << qt[i].y << " width " << qt[i].width;
    const QTextLayout* layout = area.document()->findBlockByNumber(blockNumber).layout();
    EXPECT_EQ(layout->textOption().wrapMode(), area.document()->defaultTextOption().wrapMode());
}

// The area and a plain view of the same size, shown side by side.
bool ShowBoth(SelectAllTextArea& area, QPlainTextEdit& reference)
{
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&area), &reference}) {
        edit->resize(300, 400);
        edit->show();
    }
    return QTest::qWaitForWindowExposed(&area) && QTest::qWaitForWindowExposed(&reference);
}

// Words of one to twelve letters, now and then one of hundreds or thousands.
std::string WordsAndLongWords(std::size_t bytes)
{
    std::string text;
    std::uint32_t r = 7;
    while (text.size() < bytes) {
        r = r * 1103515245u + 12345u;
        const std::size_t length = (r >> 16) % 97 == 0 ? 300 + (r >> 8) % 3000 : 1 + (r >> 16) % 12;
        text.append(length, char('a' + (r >> 20) % 26));
        text += (r >> 12) % 11 == 0 ? "-" : " ";
    }
    return text;
}

// A key typed into a line of a wrapped text lays that line out alone; the
// result must be what Qt's own layout makes of the same text, line for line,
// also when the line grows or shrinks by a screen line, and in a long line
// whose words are cut and joined.
TEST(TextAreaLayout, TypedLinesAreLaidOutAsQtLaysThemOut)
{
    SelectAllTextArea area;
    QPlainTextEdit reference;
    ASSERT_NE(qobject_cast<TextAreaLayout*>(area.document()->documentLayout()), nullptr);
    std::string text;
    for (int line = 0; line < 40; ++line) {
        for (int word = 0; word < 3 + line % 17; ++word)
            text += word % 5 == 4 ? "\xC3\xA9t\xC3\xA9 " : "quick brown ";
        text += "\n";
    }
    // Line 40: a word of 9,000 letters, then words.
    text += std::string(9000, 'x') + " " + WordsAndLongWords(9000);
    ASSERT_TRUE(ShowBoth(area, reference));
    area.SetText(text);
    reference.setPlainText(Utf8ToQString(text));
    struct Row
    {
        const char* name;
        int block;
        int offset;
        QString keys;
    };
    const Row rows[] = {
        {"typed_in_a_short_line", 2, 3, QStringLiteral("xyz")},
        {"grows_by_a_screen_line", 5, 10, QString(60, u'w')},
        {"long_word_cut_anywhere", 7, 0, QString(120, u'a')},
        {"shrinks_by_backspace", 5, 70, QString(45, QChar(Qt::Key_Backspace))},
        {"space_moves_a_word", 9, 20, QStringLiteral("  ")},
        {"space_splits_a_word_of_a_long_line", 40, 4000, QStringLiteral(" ")},
        {"letters_in_the_words_of_a_long_line", 40, 12000, QStringLiteral("abc")},
        {"backspace_joins_the_word_again", 40, 4001, QString(1, QChar(Qt::Key_Backspace))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&area), &reference}) {
            QTextCursor cursor(edit->document()->findBlockByNumber(row.block));
            cursor.setPosition(cursor.position() + row.offset);
            edit->setTextCursor(cursor);
            for (const QChar key : row.keys) {
                if (key == QChar(Qt::Key_Backspace))
                    QTest::keyClick(edit, Qt::Key_Backspace);
                else
                    QTest::keyClicks(edit, QString(key));
            }
            QApplication::processEvents();
        }
        ASSERT_EQ(area.document()->toRawText(), reference.document()->toRawText());
        for (int block = 0; block < area.document()->blockCount(); ++block)
            ExpectLaidOutAsQt(area, reference, block);
        EXPECT_EQ(area.document()->lineCount(), reference.document()->lineCount());
        EXPECT_EQ(area.document()->documentLayout()->documentSize().height(),
                  reference.document()->documentLayout()->documentSize().height());
    }
}

// The number of units of `block` that its screen lines hold.
int LaidOutUnits(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    int units = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        units += layout->lineAt(i).textLength();
    return units;
}

std::string Repeat(const std::string& unit, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += unit;
    return text;
}

// A long line is broken into the same screen lines as Qt's own layout breaks
// it, whatever it holds: words, words wider than the area, no break at all,
// breaks Qt's layout does not take (Korean keeps its words whole), scripts
// broken between any two characters, clusters of several code points.
TEST(TextAreaLayout, LongLinesAreLaidOutAsQtLaysThemOut)
{
    struct Row
    {
        const char* name;
        std::string text;
    };
    const std::string hangul = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"; // three syllables
    const Row rows[] = {
        {"words_and_long_words", WordsAndLongWords(40000)},
        {"unbroken_letters", std::string(20000, 'x')},
        {"hex_dump", Repeat("0123456789abcdef", 20000)},
        {"digits", Repeat("0123456789", 12000)},
        {"korean_without_spaces", Repeat(hangul, 24000)},
        {"korean_with_spaces", Repeat(hangul + hangul + " ", 24000)},
        {"ideographs", Repeat("\xE6\x97\xA5\xE6\x9C\xAC", 24000)},
        {"emoji", Repeat("\xF0\x9F\x98\x80", 24000)},
        {"combining_marks", Repeat("e\xCC\x81", 18000)},
        {"hyphens", Repeat("ab-", 12000)},
        {"no_break_spaces", Repeat("xy\xC2\xA0", 12000)},
        {"zero_width_spaces", Repeat("abc\xE2\x80\x8B", 16000)},
        {"tabs", Repeat("ab\t", 12000)},
        {"runs_of_spaces", Repeat("word" + std::string(3000, ' '), 20000)},
        {"address_path", "see http://example.com/" + Repeat("ab/", 12000) + " end"},
        {"hebrew_words", Repeat("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc ", 16000)},
        {"short_words_then_a_long_one", Repeat("a bc ", 2000) + std::string(12000, 'z') + " end"},
    };
    SelectAllTextArea area;
    QPlainTextEdit reference;
    ASSERT_TRUE(ShowBoth(area, reference));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = "first line\n" + row.text + "\nlast line";
        area.SetText(text);
        reference.setPlainText(Utf8ToQString(text));
        QApplication::processEvents();
        const QTextBlock line = area.document()->findBlockByNumber(1);
        ASSERT_GE(line.length(), TextAreaLayout::kLongLine);
        ExpectLaidOutAsQt(area, reference, 1);
        EXPECT_EQ(LaidOutUnits(line), line.length() - 1);
        // The text is the text put in, whatever the screen lines.
        EXPECT_EQ(area.Text(), text);
    }
}

// A long line keeps its shaped text while it is shown, so that caret moves
// and repaints do not shape megabytes again; a document no longer shown
// (the one kept for undo after a whole-text change) keeps none.
TEST(TextAreaLayout, OnlyTheShownLongLineKeepsItsShapes)
{
    SelectAllTextArea area;
    area.resize(300, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const auto shapesKept = [](const QTextDocument* document) {
        return document->findBlock(document->characterCount() / 2).layout()->cacheEnabled();
    };
    area.SetText("a short line\n" + std::string(200000, 'x') + "\nand another");
    QApplication::processEvents();
    const QPointer<QTextDocument> before = area.document();
    EXPECT_TRUE(shapesKept(before));
    area.SetText(std::string(200000, 'y'));
    QApplication::processEvents();
    ASSERT_TRUE(before);
    ASSERT_NE(area.document(), before.data());
    EXPECT_FALSE(shapesKept(before));
    EXPECT_TRUE(shapesKept(area.document()));
    // A text of many lines keeps none.
    area.SetText(Repeat(std::string(5000, 'z') + "\n", 100000));
    QApplication::processEvents();
    EXPECT_FALSE(shapesKept(area.document()));
}

// A long line laid out while its area is hidden (a window the session
// restores without showing it, its caret and scroll position set) keeps no
// shapes: tens of megabytes for a window nobody looks at. Shown, it keeps
// them; hidden again, it frees them.
TEST(TextAreaLayout, ShapesAreKeptOnlyOnScreen)
{
    SelectAllTextArea area;
    area.resize(300, 400);
    area.SetText(std::string(200000, 'x'));
    area.SetSelStart(150000);
    // The caret's place asks for the line's screen lines.
    (void)area.cursorRect();
    const QTextLayout* line = area.document()->firstBlock().layout();
    ASSERT_GT(line->lineCount(), 0);
    EXPECT_FALSE(line->cacheEnabled()) << "a hidden area keeps shapes";
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QApplication::processEvents();
    line = area.document()->firstBlock().layout();
    EXPECT_TRUE(line->cacheEnabled()) << "the area shown keeps no shapes";
    area.hide();
    QApplication::processEvents();
    EXPECT_FALSE(area.document()->firstBlock().layout()->cacheEnabled()) << "the area hidden keeps its shapes";
}

// The quiet moment after a resize frees the layouts Qt made for every line
// of a text of many lines; a text of a few lines keeps them, so that a long
// line among them is not laid out a second time after the resize.
TEST(TextAreaLayout, AQuietMomentKeepsTheLayoutsOfAFewLines)
{
    SelectAllTextArea area;
    area.resize(300, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.SetText("a short line\n" + std::string(300000, 'x'));
    QApplication::processEvents();
    area.resize(280, 400);
    QApplication::processEvents();
    const QAbstractTextDocumentLayout* layout = area.document()->documentLayout();
    const QTextBlock line = area.document()->findBlockByNumber(1);
    ASSERT_EQ(LaidOutUnits(line), 300000);
    area.Quiet().Settle();
    EXPECT_EQ(area.document()->documentLayout(), layout);
    EXPECT_EQ(LaidOutUnits(line), 300000);
}

// A SIGTERM waiting for the window's thread cuts the layout of a long line
// short, so that the quit follows at once; once answered, the line is laid
// out whole again.
TEST(TextAreaLayout, PendingTerminationCutsALongLineShort)
{
    SelectAllTextArea area;
    area.resize(300, 400);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const std::string text(300000, 'x');
    Lifecycle::RequestEnd();
    area.SetText(text);
    QApplication::processEvents();
    const int cut = LaidOutUnits(area.document()->firstBlock());
    Lifecycle::EndRequestTaken();
    EXPECT_GT(cut, 0);
    EXPECT_LT(cut, 300000);
    EXPECT_EQ(area.Text(), text);

    area.SetText(text);
    QApplication::processEvents();
    EXPECT_EQ(LaidOutUnits(area.document()->firstBlock()), 300000);
}

} // namespace

