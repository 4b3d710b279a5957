#include "LargeTextWindows.h"
#include "document/WindowSearch.h"
#include "panels/StatWD.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using AppWindows::Settle;
using LargeTextWindows::BigText;

class LargeText : public LargeTextWindows::Fixture
{
};

} // namespace

// An unfinished composition of the input method stays in the line it is
// typed in when the line layouts go.
TEST_F(LargeText, APreeditSurvivesADrop)
{
    MainWindow* window = Window(BigText());
    UndoableTextArea* field = window->MainFLD();
    field->setFocus();
    field->SetSelStart(12);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent compose(QStringLiteral("\u304B"),
                              {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 1, underline)});
    QCoreApplication::sendEvent(field, &compose);
    const QTextBlock block = field->textCursor().block();
    ASSERT_EQ(block.layout()->preeditAreaText(), QStringLiteral("\u304B"));

    QAbstractTextDocumentLayout* before = field->document()->documentLayout();
    field->Quiet().Settle();
    ASSERT_NE(field->document()->documentLayout(), before) << "the layouts were dropped";
    const QTextBlock after = field->textCursor().block();
    EXPECT_EQ(after.layout()->preeditAreaText(), QStringLiteral("\u304B"));
    EXPECT_EQ(after.layout()->preeditAreaPosition(), field->textCursor().positionInBlock());
    field->viewport()->repaint();

    // The composition ends as ever: its text is typed.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u304B"));
    QCoreApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->TextMid(12, 1), "\xE3\x81\x8B");
    EXPECT_TRUE(field->textCursor().block().layout()->preeditAreaText().isEmpty());
}

// After a drop, the lines drawn are laid out on their own: drawing the top
// of the text (Ctrl+Home) does not make Qt's layout measure every line of
// the text again for the widest one, which gives every line a layout anew
// and takes back all the drop gave. Qt's layout reports the widest line it
// found as the document's width: it stays the area's.
TEST_F(LargeText, DrawingTheTopAfterADropMeasuresNoOtherLine)
{
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += i % 2 ? "short\n" : "a line\n";
    MainWindow* window = Window(text);
    UndoableTextArea* field = window->MainFLD();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    field->Quiet().Settle();
    QAbstractTextDocumentLayout* layout = field->document()->documentLayout();
    const qreal width = layout->documentSize().width();
    QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
    field->viewport()->repaint();
    QApplication::processEvents();
    ASSERT_EQ(field->document()->documentLayout(), layout);
    EXPECT_EQ(field->textCursor().position(), 0);
    EXPECT_EQ(layout->documentSize().width(), width);
    EXPECT_EQ(field->Text(), text);
}

// Find reads the text's shared UTF-8; typing afterwards makes it stale. With
// no reader holding a revision (the statistics window closed) nothing keeps
// that copy: the heap gets it back.
TEST_F(LargeText, TheEditLogKeepsNoCopyWithoutAReader)
{
    MainWindow* window = Window(BigText());
    ASSERT_EQ(StatWD::Existing(), nullptr);
    UndoableTextArea* field = window->MainFLD();
    window->Searching().initSearch("other side", "", false, false, false);
    window->Searching().findNext(true);
    ASSERT_EQ(field->SelLength(), 10);
    std::weak_ptr<const std::string> copy = field->SharedText();
    ASSERT_FALSE(copy.expired());

    field->SetSelStart(0);
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_TRUE(copy.expired()) << "still held by " << copy.use_count() << " owner(s)";
    EXPECT_EQ(field->Text(), "ab" + BigText());

    // With the statistics window open the log follows the text again, and
    // the window reads no copy of the document's text.
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    ASSERT_NE(StatWD::Existing(), nullptr);
    StatWD::Existing()->UpdateStatsThreaded();
    StatWD::Existing()->WaitForComputations();
    QApplication::processEvents();
    QTest::keyClicks(field, QStringLiteral("c"));
    EXPECT_TRUE(field->ExactText().WholeTextSource().raw.isEmpty());
    StatWD::Existing()->close();
    Settle();
    EXPECT_FALSE(field->ExactText().WholeTextSource().edits.HasBase()) << "the log goes with its last reader";
}
