// The program's first start, through the application's own start-up (the
// same MainApp.Open the program runs): no update check has run, the settings
// file says so, and so does the Preferences window's Updates page.

#include "app/MainApp.h"
#include "document/MainWindow.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/PreferencesWD.h"
#include "prefs/core/GlobalsSettings.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string& app = CFPreferencesMBS::kCurrentApplication;

TEST(FirstStart, RecordsNoUpdateCheckAndTheUpdatesPageSaysItNeverRan)
{
    CFPreferencesMBS::ResetShared();
    const std::filesystem::path file = CFPreferencesMBS::Shared().DomainFile(app);
    ASSERT_FALSE(std::filesystem::exists(file)) << "a fresh home";
    App()->Event_Open();
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_FALSE(App()->vettoreFinestre.empty());

    EXPECT_EQ(Globals::LastUpdateCheck, 0.0);
    const PrefRef stored = CFPreferencesMBS().CopyAppValue("LastUpdateCheck", app);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toReal().value_or(-1), 0.0) << "the file records no check";

    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuPreferences")));
    PreferencesWD* w = PreferencesWD::Existing();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->LastCheckTEXT()->text(), QStringLiteral("Status: never run."));
    // Check Now finds no update service here: still no check recorded.
    w->CheckBTN()->click();
    EXPECT_EQ(Globals::LastUpdateCheck, 0.0);

    w->close();
    for (const QPointer<MainWindow>& window : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
        if (window)
            window->close();
    Globals::IsHidden = false;
    App()->CloseSecondaryWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
