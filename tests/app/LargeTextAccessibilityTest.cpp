#include "AppWindows.h"
#include "app/MainApp.h"
#include "controls/LineLayoutDrop.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "prefs/core/GlobalsSettings.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using AppWindows::Settle;

// The text events an assistive technology would be sent.
int g_textEvents = 0;
void CountTextEvents(QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        ++g_textEvents;
        break;
    default:
        break;
    }
}

// A text well over the size from which a whole-text change switches
// documents, with lines long enough to wrap.
std::string BigText()
{
    std::string text;
    for (int i = 0; text.size() < 400000; ++i)
        text += i % 3 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 a line long enough to wrap in the area, on and on, "
                             "until it reaches the other side\n"
                           : i % 3 == 1 ? "quick fox\n" : "line\n";
    return text;
}

class LargeTextAccessibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppWindows::CloseAll();
        Globals::MainWDUndoLevels = 40;
    }
    void TearDown() override { AppWindows::CloseAll(); }

    // A document window showing `text`, with every line of it laid out (as
    // after the window was resized).
    MainWindow* Window(const std::string& text)
    {
        App()->CreateNewDocument();
        MainWindow* window = App()->vettoreFinestre.back();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        UndoableTextArea* field = window->MainFLD();
        field->SetText(text);
        field->resetUndoActions();
        field->resize(field->width() - 40, field->height());
        QApplication::processEvents();
        return window;
    }
};

} // namespace

// Dropping the line layouts changes no text: an assistive technology is told
// nothing (no insert of the whole text), and with one active the layouts are
// kept rather than dropped at all.
TEST_F(LargeTextAccessibility, ADropSendsNoTextEventsToAccessibility)
{
    MainWindow* window = Window(BigText());
    UndoableTextArea* field = window->MainFLD();
    // The accessibility bridge turns itself on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON,
    // run-with-accessibility.sh) once the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        << "without an active accessibility no event would be sent at all";
    g_textEvents = 0;
    QAccessible::installUpdateHandler(&CountTextEvents);

    // A typed key is a text event: the probe hears the text control.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_GT(g_textEvents, 0);

    g_textEvents = 0;
    QAbstractTextDocumentLayout* before = field->document()->documentLayout();
    LineLayoutDrop::Now(*field->document());
    EXPECT_NE(field->document()->documentLayout(), before) << "the layouts were dropped";
    QApplication::processEvents();
    EXPECT_EQ(g_textEvents, 0);

    // With an assistive technology active, the quiet moment keeps them.
    field->resize(field->width() + 20, field->height());
    QApplication::processEvents();
    before = field->document()->documentLayout();
    field->Quiet().Settle();
    EXPECT_EQ(field->document()->documentLayout(), before);
    EXPECT_EQ(g_textEvents, 0);

    QAccessible::installUpdateHandler(nullptr);
    EXPECT_EQ(field->Text(), "x" + BigText());
}

