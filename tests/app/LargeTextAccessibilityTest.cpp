#include "LargeTextWindows.h"
#include "controls/LineLayoutDrop.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

using LargeTextWindows::BigText;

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

class LargeTextAccessibility : public LargeTextWindows::Fixture
{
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
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, kSettleTimeoutMs))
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

