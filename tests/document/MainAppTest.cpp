#include "app/MainApp.h"
#include "app/MenuAccessors.h"
#include "platform/Resources.h"
#include "document/MainWindow.h"
#include "menus/Menu.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"
#include "menus/WindowMenu.h"
#include "prefs/core/GlobalsSettings.h"
#include "WaitLimits.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

void CloseEverything()
{
    for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
        if (w)
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Windows : public ::testing::Test
{
protected:
    void SetUp() override { CloseEverything(); }
    void TearDown() override { CloseEverything(); }

    // Makes a window; answers its number.
    int New()
    {
        App()->CreateNewDocument();
        return App()->vettoreFinestre.back()->numeroFinestra;
    }
    MainWindow* Numbered(int number)
    {
        for (const QPointer<MainWindow>& w : App()->vettoreFinestre)
            if (w && w->numeroFinestra == number)
                return w;
        return nullptr;
    }
    // The window system makes the window active, as a click does.
    void Activate(int number)
    {
        MainWindow* w = Numbered(number);
        ASSERT_NE(w, nullptr) << number;
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, kSettleTimeoutMs)) << number;
    }
    void Close(int number)
    {
        MainWindow* w = Numbered(number);
        ASSERT_NE(w, nullptr) << number;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (const QPointer<MainWindow>& w : App()->vettoreFinestre)
            titles.push_back(w ? w->windowTitle().toStdString() : "(gone)");
        return titles;
    }
    // The Window menu's document entries that show, with a * on the checked one.
    std::vector<std::string> Entries()
    {
        std::vector<std::string> shown;
        for (int i = 0; i < 20; ++i) {
            WindowMenu* entry = MenuAccessors::MenuWindowSV(i);
            if (entry && entry->Visible())
                shown.push_back((entry->Checked() ? "*" : "") + entry->Text().toStdString());
        }
        return shown;
    }
};

} // namespace

TEST_F(Windows, NumbersAndTitlesAcrossNewAndClosedWindows)
{
    // One step: "new" or "close N"; then the titles of the open windows and
    // the Window menu's entries as they show.
    const struct {
        const char* step;
        int close;  // -1: a new window
        std::vector<std::string> titles;
        std::vector<std::string> entries;
    } rows[] = {
        {"first_window_is_0", -1, {"Sivlo"}, {"*Sivlo"}},
        {"second_is_1", -1, {"Sivlo", "Sivlo 1"}, {"Sivlo", "*Sivlo 1"}},
        {"third_is_2", -1, {"Sivlo", "Sivlo 1", "Sivlo 2"}, {"Sivlo", "Sivlo 1", "*Sivlo 2"}},
        {"closing_1_renumbers_nothing", 1, {"Sivlo", "Sivlo 2"}, {"Sivlo", "*Sivlo 2"}},
        {"next_is_3_not_2", -1, {"Sivlo", "Sivlo 2", "Sivlo 3"}, {"Sivlo", "Sivlo 2", "*Sivlo 3"}},
        {"closing_0_hides_entry_0", 0, {"Sivlo 2", "Sivlo 3"}, {"Sivlo 2", "*Sivlo 3"}},
        {"next_is_4_entry_0_stays_hidden", -1, {"Sivlo 2", "Sivlo 3", "Sivlo 4"},
         {"Sivlo 2", "Sivlo 3", "*Sivlo 4"}},
        {"close_2", 2, {"Sivlo 3", "Sivlo 4"}, {"Sivlo 3", "*Sivlo 4"}},
        {"close_3", 3, {"Sivlo 4"}, {"*Sivlo 4"}},
        {"close_4_none_left", 4, {}, {}},
        {"numbering_starts_again_at_0", -1, {"Sivlo"}, {"*Sivlo"}},
        {"and_goes_on_at_1", -1, {"Sivlo", "Sivlo 1"}, {"Sivlo", "*Sivlo 1"}},
    };
    for (const auto& row : rows) {
        if (row.close < 0)
            New();
        else
            Close(row.close);
        EXPECT_EQ(Titles(), row.titles) << row.step;
        EXPECT_EQ(Entries(), row.entries) << row.step;
    }
}

TEST_F(Windows, CheckMarkFollowsActivationAndChoiceAndNeverOutlivesItsEntry)
{
    New();
    New();
    New();
    ASSERT_EQ(Entries(), (std::vector<std::string>{"Sivlo", "Sivlo 1", "*Sivlo 2"}));
    // The user activates another window once the new one is on the screen
    // (an activation delivered before that is an older one, and the new
    // window stays in front).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Numbered(2)));
    Activate(0);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"*Sivlo", "Sivlo 1", "Sivlo 2"}));
    EXPECT_EQ(App()->MenuWDChecked->Tag(), Numbered(0));
    // Choosing an entry brings its window forward and checks it.
    WindowMenu* entry1 = Numbered(1)->myMenu;
    ASSERT_NE(entry1, nullptr);
    EXPECT_TRUE(App()->MenuIndexHandler(QStringLiteral("MenuWindowSV"), entry1->Index()));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Sivlo", "*Sivlo 1", "Sivlo 2"}));
    // Closing the checked window takes its entry away; the record of the
    // checked entry goes with it instead of pointing at nothing.
    Close(1);
    EXPECT_TRUE(App()->MenuWDChecked.isNull());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Sivlo", "Sivlo 2"}));
    Activate(2);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Sivlo", "*Sivlo 2"}));
    // An entry's window reference goes with the window.
    QPointer<WindowMenu> entry0 = MenuAccessors::MenuWindowSV(0);
    Close(0);
    ASSERT_TRUE(entry0);
    EXPECT_EQ(entry0->Tag(), nullptr);
    // A chosen entry without a window is a reported failure, not a crash.
    EXPECT_EQ(MenuAccessors::MenuWindowSV(99), nullptr);
}

TEST_F(Windows, ApplicationEnablesItsItems)
{
    struct FakeMenu : MenuEnabling
    {
        std::map<QString, bool> items;
        void SetEnabled(const QString& n, bool e) override { items[n] = e; }
        bool IsEnabled(const QString& n) const override { return items.count(n) && items.at(n); }
    };
    {
        FakeMenu menu;
        App()->EnableMenuItems(menu);
        EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuFileCheckUpdates")));
        EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuFileOpen")));
        // No window: Zoom and Iconize are left as they were.
        EXPECT_EQ(menu.items.count(QStringLiteral("MenuWindowZoom")), 0u);
    }
    New();
    {
        FakeMenu menu;
        App()->EnableMenuItems(menu);
        EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuWindowZoom")));
        EXPECT_TRUE(menu.IsEnabled(QStringLiteral("MenuWindowIconize")));
    }
    // The whole bar's pass with a document window in front.
    Menu::Shared()->UpdateEnabling();
    EXPECT_TRUE(MenuAccessors::MenuFileCheckUpdates()->Enabled());
    EXPECT_TRUE(MenuAccessors::MenuFileOpen()->Enabled());
}

TEST_F(Windows, EveryApplicationItemIsBoundAndChoosingItNeverFails)
{
    const std::vector<const char*>& names = MainApp::BoundItemNames();
    ASSERT_EQ(names.size(), 19u);
    for (const char* name : names) {
        MenuItem* item = Menu::Shared()->Lookup(QString::fromLatin1(name));
        EXPECT_NE(item, nullptr) << name;
    }
    // Every item answers without a document window: the Open dialog is
    // cancelled, and the modal viewers (licence, acknowledgements) are closed
    // as they open.
    App()->ChooseFileToOpen = [] { return QString(); };
    QTimer closeModal;
    QObject::connect(&closeModal, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closeModal.start(10);
    // Check for Updates says where updates come from.
    int updateAlerts = 0;
    App()->ShowUpdatesAlert = [&updateAlerts](const QString&, const QString&) { ++updateAlerts; };
    for (const char* name : {"AppleAboutSivlo", "MenuFileCheckUpdates", "MenuFileOpen", "MenuHelpLicense",
                             "MenuHelpOnlineManual", "MenuHelpOnlineSupport", "MenuHelpVisitKorvia",
                             "MenuHelpVisitKorviaStore", "MenuPreferences", "MenuWindowFindWindow",
                             "MenuWindowIconize", "MenuWindowStat", "MenuHelpAcknowledgements",
                             "MenuWindowBringAllToFront", "MenuWindowMinimize", "MenuWindowZoom"})
        EXPECT_TRUE(App()->MenuHandler(QString::fromLatin1(name))) << name;
    App()->ChooseFileToOpen = nullptr;
    closeModal.stop();
    // The About box, the drop window and the statistics window they opened go.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !qobject_cast<MainWindow*>(window))
            window->close();
    App()->CloseSecondaryWindows();
    App()->ShowUpdatesAlert = nullptr;
    EXPECT_EQ(updateAlerts, 1);
    EXPECT_TRUE(App()->vettoreFinestre.empty());
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileNewText")));
    EXPECT_EQ(App()->vettoreFinestre.size(), 1u);
    EXPECT_FALSE(App()->MenuHandler(QStringLiteral("MenuEditCopy")));
}

TEST(MenuAccessors, FindItemsByNameAtEveryCallAndAnswerNullForNone)
{
    EXPECT_EQ(MenuAccessors::MenuFileOpen()->Name(), QStringLiteral("MenuFileOpen"));
    EXPECT_EQ(MenuAccessors::MenuEditUndo()->Name(), QStringLiteral("MenuEditUndo"));
    EXPECT_EQ(MenuAccessors::MenuWindowZoom()->Name(), QStringLiteral("MenuWindowZoom"));
    EXPECT_NE(MenuAccessors::MenuFileCheckUpdates(), nullptr);
    ASSERT_NE(MenuAccessors::MenuWindowSV(0), nullptr);
    EXPECT_EQ(MenuAccessors::MenuWindowSV(0)->Index(), 0);
    EXPECT_EQ(MenuAccessors::MenuWindowSV(41), nullptr);
}

TEST(ResourceAccessors, NamedPicturesAreReadOnceFoundAndLookedForUntilThen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Resources::SetResourcesFolderForTesting(folder.path());
    // The cache behind each named accessor, fresh: the accessors' own last
    // for the whole process, and other tests here open the windows that read
    // them (TheBuildsDataFolderHoldsTheWindowsPictures checks their wiring).
    Resources::PictureResource icon(QStringLiteral("PrefsGeneralIcon.png"));
    Resources::TextResource acknowledgements(QStringLiteral("Acknowledgements.rtf"));
    // Not there: null at every call.
    EXPECT_EQ(icon.Get(), nullptr);
    EXPECT_EQ(icon.Get(), nullptr);
    QPixmap picture(10, 8);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("PrefsGeneralIcon.png")), "PNG"));
    const QPixmap* first = icon.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(10, 8));
    // Once read, the same picture object at every later call.
    EXPECT_EQ(icon.Get(), first);
    // The documents are tried once: a file that comes later is not read.
    EXPECT_EQ(acknowledgements.Get(), "");
    QFile file(folder.filePath(QStringLiteral("Acknowledgements.rtf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 thanks}");
    file.close();
    EXPECT_EQ(acknowledgements.Get(), "");
    Resources::SetResourcesFolderForTesting(QString());
}

TEST(ResourceAccessors, TheBuildsDataFolderHoldsTheWindowsPictures)
{
    Resources::SetResourcesFolderForTesting(QString());
    EXPECT_FALSE(Resources::ResourcesFolder().isEmpty());
    EXPECT_NE(Resources::ActionsPict(), nullptr);
    EXPECT_EQ(Resources::ActionsPict(), Resources::ActionsPict());
}

TEST_F(Windows, AWindowThatGoesWithoutClosingLeavesTheListAndTheMenu)
{
    New();
    New();
    QPointer<WindowMenu> entry = Numbered(1)->myMenu;
    ASSERT_TRUE(entry);
    delete Numbered(1);
    // The entry leaves the menu at once and goes when the loop next runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Sivlo"}));
    EXPECT_TRUE(entry.isNull());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Sivlo"}));
}

// The quit's own closes (MainAppQuitTest) leave the mark alone.
TEST_F(Windows, AUsersCloseMarksTheWindowClosedByTheUserAQuitsDoesNot)
{
    New();
    Globals::IsHidden = false;
    EXPECT_FALSE(Numbered(0)->Event_CancelClose(true));
    EXPECT_FALSE(Globals::IsHidden);
    Numbered(0)->_MenuFileClose_Action();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Globals::IsHidden);
    EXPECT_TRUE(App()->vettoreFinestre.empty());
    Globals::IsHidden = false;
}
