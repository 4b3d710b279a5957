// A replace preset whose pattern does not compile, clicked in a real document
// window: the message that stops it stands over the window, takes its keys
// and its click, and however it goes, the text stays and the program goes on.

#include "PresetAlertSupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class PresetAlert : public PresetAlertWindow
{
};

TEST_F(PresetAlert, TheMessageTakesItsKeysAndClickAndTheTextStays)
{
    struct Row
    {
        const char* name;
        std::function<void(QWidget* box, FilterSelector* list)> close;
    };
    const Row rows[] = {
        {"return", [](QWidget* box, FilterSelector*) { QTest::keyClick(box, Qt::Key_Return); }},
        {"escape", [](QWidget* box, FilterSelector*) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"ok_clicked",
         [](QWidget* box, FilterSelector*) {
             auto* message = qobject_cast<QMessageBox*>(box);
             ASSERT_TRUE(message);
             QAbstractButton* ok = message->button(QMessageBox::Ok);
             ASSERT_TRUE(ok);
             QTest::mouseClick(ok, Qt::LeftButton);
         }},
        // The pointer leaves the list for the message, and the window
        // manager closes the message.
        {"window_manager_close_after_the_pointer_left",
         [](QWidget* box, FilterSelector* list) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(list, &leave);
             ASSERT_TRUE(box->windowHandle());
             box->windowHandle()->close();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->SetText("x(y");
        field->resetUndoActions();
        Seen seen;
        const bool closed = ClickWhileTheMessageIsUp([&](QWidget* box) {
            seen = Look(box);
            row.close(box, window->PresetsFilterSelector());
        });
        EXPECT_TRUE(closed) << "the message did not close";
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.enabled) << "the message must take keys and clicks";
        EXPECT_EQ(seen.over, window.data()) << "the message stands over the document window";
        EXPECT_NE(seen.text.find("Modify aborted."), std::string::npos) << seen.text;
        EXPECT_EQ(field->Text(), "x(y");
        EXPECT_TRUE(field->History().Actions().empty());
        EXPECT_FALSE(preset()->selected);
        // The program goes on: back in front, as the window manager brings
        // it, the window and its lists answer again.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(window->PresetsFilterSelector()->isEnabled());
        field->SetSelStart(field->TextLength());
        QTest::keyClicks(field, QStringLiteral("z"));
        EXPECT_EQ(field->Text(), "x(yz");
    }
}

} // namespace
