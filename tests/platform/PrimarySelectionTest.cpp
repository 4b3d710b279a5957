// Collecting the selected text: the tray item's enabling and what it reads,
// with the clipboard left alone.

#include "platform/PrimarySelection.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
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

TEST(PrimarySelectionTest, ItemEnabledOnlyWhileTheProgramIsNotActive)
{
    CollectTrayIcon tray(nullptr);
    tray.UpdateEnabled();
    EXPECT_EQ(tray.collectAction()->isEnabled(), QGuiApplication::applicationState() != Qt::ApplicationActive);
    EXPECT_EQ(tray.collectAction()->text().toStdString(), "Collect Selected Text");
}

} // namespace
