#include "app/EntryPoints.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The entry points bound to the program's own application object; the bus
// is not asked for its name here.
class AppEntryPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedOpen = App()->OpenTextIn;
        App()->OpenTextIn = nullptr;
    }
    void TearDown() override
    {
        App()->OpenTextIn = savedOpen;
        App()->ShowUpdatesAlert = nullptr;
        for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::string Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path.toStdString();
    }

    std::vector<MainWindow*> Windows() const
    {
        std::vector<MainWindow*> out;
        for (const QPointer<MainWindow>& w : App()->vettoreFinestre)
            if (w)
                out.push_back(w);
        return out;
    }

    QTemporaryDir dir;
    std::function<void(MainWindow*, const QString&)> savedOpen;
};

TEST_F(AppEntryPoints, OpenFilesMakesOneWindowPerFileWithItsText)
{
    EntryPoints entry(*App());
    ASSERT_TRUE(entry.handlers().openFiles);
    const std::size_t before = Windows().size();
    entry.handlers().openFiles({Write("one.txt", "first"), Write("two.txt", "caf\xe9")});
    const std::vector<MainWindow*> windows = Windows();
    ASSERT_EQ(windows.size(), before + 2);
    EXPECT_EQ(windows[before]->MainFLD()->Text(), "first");
    EXPECT_EQ(windows[before + 1]->MainFLD()->Text(), "caf\xc3\xa9");
}

TEST_F(AppEntryPoints, TheLauncherActionsAndReopen)
{
    EntryPoints entry(*App());
    const std::size_t before = Windows().size();
    EXPECT_TRUE(entry.handlers().activateAction(QString::fromLatin1(DBusEntryPoints::kActionNewWindow)));
    EXPECT_EQ(Windows().size(), before + 1);
    EXPECT_FALSE(entry.handlers().activateAction(QStringLiteral("no-such-action")));
    EXPECT_EQ(Windows().size(), before + 1);
    // Reopen brings a window forward and makes none while one is open.
    entry.handlers().reopen();
    EXPECT_EQ(Windows().size(), before + 1);
    // The Services reach the front window.
    ASSERT_TRUE(entry.handlers().placeText);
    EXPECT_TRUE(entry.handlers().placeText("placed"));
    ASSERT_NE(entry.FrontDocument(), nullptr);
    EXPECT_EQ(EntryPoints::FrontWindow(*App())->MainFLD()->Text(), "placed");
}

TEST_F(AppEntryPoints, CheckForUpdatesSaysWhereUpdatesComeFromAndRecordsNoCheck)
{
    Globals::LastUpdateCheck = 1234;
    std::vector<QString> shown;
    App()->ShowUpdatesAlert = [&](const QString& message, const QString&) { shown.push_back(message); };
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileCheckUpdates")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].toStdString(), Locales::kUpdatesFromPackageManagerMESSAGE());
    EXPECT_EQ(Globals::LastUpdateCheck, 1234);
}

} // namespace
