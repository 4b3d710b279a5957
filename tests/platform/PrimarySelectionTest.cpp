// Collecting the selected text: the tray item's enabling. What choosing it
// does, as the program binds it, is the application's tests'
// (AppEntryPoints.TheTrayCollectsTheSelectionOncePerChoiceAndNeverTheClipboard,
// and app_entry_process_tray_collect under X11).

#include "platform/PrimarySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Whether the program is the active one plays no part (clicking the tray
// icon makes it active); where no one can tell who holds the selection (the
// offscreen platform has none) the item is always enabled. Who holds it
// under X11 is the process tests' (app_desktop_process_tray_collect).
TEST(PrimarySelectionTest, ItemEnabledWhereTheSelectionsHolderCannotBeKnown)
{
    ASSERT_FALSE(QGuiApplication::clipboard()->supportsSelection());
    EXPECT_EQ(PrimarySelection::HeldElsewhere(), std::nullopt);
    QWidget window;
    window.show();
    window.activateWindow();
    CollectTrayIcon tray(nullptr);
    tray.UpdateEnabled();
    EXPECT_TRUE(tray.collectAction()->isEnabled());
    EXPECT_EQ(tray.collectAction()->text().toStdString(), "Collect Selected Text");
}

} // namespace
