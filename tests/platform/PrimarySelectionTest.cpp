// Collecting the selected text: the tray item's enabling and what it reads,
// with the clipboard left alone.

#include "platform/PrimarySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Choosing the item collects once; what it reads (the PRIMARY selection,
// through SelectionText) is the process tests' (app_entry_process_tray_collect).
TEST(PrimarySelectionTest, CollectRunsOnceAndLeavesTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("on the clipboard"));

    int collected = 0;
    CollectTrayIcon tray([&] { ++collected; });
    tray.collectAction()->trigger();

    EXPECT_EQ(collected, 1);
    EXPECT_EQ(clipboard->text(), QStringLiteral("on the clipboard"));
}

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
