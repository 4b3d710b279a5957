// Collecting the selected text: the tray item's enabling and what it reads,
// with the clipboard left alone.

#include "platform/PrimarySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(PrimarySelectionTest, CollectReadsTheSelectionAndLeavesTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("on the clipboard"));
    const bool selection = clipboard->supportsSelection();
    if (selection) clipboard->setText(QStringLiteral("selected \U0001F600"), QClipboard::Selection);

    std::vector<std::optional<std::string>> collected;
    CollectTrayIcon tray([&](const std::optional<std::string>& text) { collected.push_back(text); });
    tray.collectAction()->trigger();

    ASSERT_EQ(collected.size(), 1u);
    if (selection)
        EXPECT_EQ(collected[0], std::optional<std::string>("selected \xF0\x9F\x98\x80"));
    else
        EXPECT_EQ(collected[0], std::nullopt); // the offscreen platform has no PRIMARY selection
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
