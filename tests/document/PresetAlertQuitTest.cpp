// SIGTERM while the message of a stopped replace preset is up: the program
// saves and quits in order from inside the message's own event loop, and
// the window's text is in the saved session. A binary of its own, since the
// program has quit at its end.

#include "PresetAlertSupport.h"

#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/SavedSession.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using PresetAlertQuit = PresetAlertWindow;

TEST_F(PresetAlertQuit, SigtermWhileTheMessageIsUpQuitsWithTheTextSaved)
{
    App()->InstallQuitPaths();
    field->SetText("kept \xF0\x9F\x98\x80 text");
    field->resetUndoActions();
    const bool closed = ClickWhileTheMessageIsUp([&](QWidget*) {
        // The window manager takes the pointer away from the list for the
        // message, then the session ends the program.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window->PresetsFilterSelector(), &leave);
        std::raise(SIGTERM);
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(App()->IsQuitting());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CFPreferencesMBS reader;
    const SavedSession saved = SavedSession::Read(reader, 0);
    ASSERT_EQ(saved.windows.size(), 1u);
    EXPECT_EQ(saved.windows[0].MainWDLastTextModified, "kept \xF0\x9F\x98\x80 text");
}

} // namespace
