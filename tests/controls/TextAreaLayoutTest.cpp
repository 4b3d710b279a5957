#include "controls/SelectAllTextArea.h"
#include "controls/TextAreaLayout.h"
#include "errors/QtTextConversion.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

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

// A key typed into a line of a wrapped text lays that line out alone; the
// result must be what Qt's own layout makes of the same text, line for line,
// also when the line grows or shrinks by a screen line.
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
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&area), &reference}) {
        edit->resize(300, 400);
        edit->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference));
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
        for (int block = 0; block < area.document()->blockCount(); ++block) {
            SCOPED_TRACE(block);
            const std::vector<ScreenLine> ours = LinesOf(area, block);
            const std::vector<ScreenLine> qt = LinesOf(reference, block);
            ASSERT_EQ(ours.size(), qt.size());
            for (std::size_t i = 0; i < ours.size(); ++i)
                EXPECT_TRUE(ours[i] == qt[i]) << "line " << i << ": " << ours[i].start << "+" << ours[i].length
                                              << " at " << ours[i].y << " against " << qt[i].start << "+"
                                              << qt[i].length << " at " << qt[i].y;
        }
        EXPECT_EQ(area.document()->lineCount(), reference.document()->lineCount());
        EXPECT_EQ(area.document()->documentLayout()->documentSize().height(),
                  reference.document()->documentLayout()->documentSize().height());
    }
}

} // namespace
