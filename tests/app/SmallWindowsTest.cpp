// The program's small windows (the About box, the two viewers, the drop
// window, Statistics and Find & Replace) as the program opens them: none
// carries a menu bar, and the application's shortcuts work from each of
// them as from a document window, the iconized mode and the modal viewers
// included. A new document window opened from one of them lies on the
// screen, placed over the front document window.
#include "AppWindows.h"
#include "app/MainApp.h"
#include "controls/SelectAllTextArea.h"
#include "about/AboutBox.h"
#include "document/MainWindow.h"
#include "engine/Globals.h"
#include "panels/FindWindow.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "prefs/PreferencesWD.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using AppWindows::Activate;
using AppWindows::Settle;

AboutBox* VisibleAboutBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<AboutBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// One small window: how the program opens it, and whether it is modal (its
// checks then run inside its own event loop).
struct SmallWindow
{
    const char* name;
    const char* item;   // the application's menu item that opens it, or
    bool byFindPanel;   // the document window's Find & Replace
    bool modal;
};

const SmallWindow kSmallWindows[] = {
    {"about_box", "AppleAboutSivlo", false, false},
    {"licence_viewer", "MenuHelpLicense", false, true},
    {"acknowledgements_viewer", "MenuHelpAcknowledgements", false, true},
    {"drop_window", "MenuWindowIconize", false, false},
    {"statistics", "MenuWindowStat", false, false},
    {"find_and_replace", nullptr, true, false},
};

QWidget* OpenedWindow(const SmallWindow& small)
{
    if (small.modal)
        return QApplication::activeModalWidget();
    if (small.byFindPanel)
        return FindWindow::Existing();
    if (std::string(small.item) == "AppleAboutSivlo")
        return VisibleAboutBox();
    if (std::string(small.item) == "MenuWindowIconize")
        return IconizeWD::IsOpen() ? IconizeWD::Shared() : nullptr;
    return StatWD::Existing();
}

// Opens `small` as the program does, runs `check` on it while it is open,
// then closes it.
void WithOpen(const SmallWindow& small, const std::function<void(QWidget*)>& check)
{
    bool ran = false;
    const auto run = [&] {
        QWidget* window = OpenedWindow(small);
        ran = true;
        ASSERT_NE(window, nullptr);
        check(window);
        window->close();
    };
    if (small.modal)
        QTimer::singleShot(0, run);
    if (small.byFindPanel) {
        ASSERT_FALSE(App()->vettoreFinestre.empty());
        ASSERT_TRUE(App()->vettoreFinestre.front()->MenuHandler(QStringLiteral("MenuEditFindPanel")));
    } else {
        ASSERT_TRUE(App()->MenuHandler(QString::fromLatin1(small.item)));
    }
    if (!small.modal)
        run();
    EXPECT_TRUE(ran);
    Settle();
}

int VisibleDocumentWindows()
{
    int count = 0;
    for (const QPointer<MainWindow>& w : App()->vettoreFinestre)
        count += w && w->isVisible();
    return count;
}

class SmallWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppWindows::CloseAll();
        App()->CreateNewDocument();
    }
    void TearDown() override
    {
        App()->ChooseFileToOpen = nullptr;
        AppWindows::CloseAll();
    }
};

} // namespace

TEST_F(SmallWindows, NoneCarriesAMenuBar)
{
    for (const SmallWindow& small : kSmallWindows) {
        WithOpen(small, [&](QWidget* window) {
            EXPECT_TRUE(window->findChildren<QMenuBar*>().isEmpty()) << small.name;
        });
    }
    // The drop window is its content alone: 165 by 40, nothing above it.
    WithOpen(kSmallWindows[3], [](QWidget* drop) { EXPECT_EQ(drop->size(), QSize(165, 40)); });
    // The windows that keep the bar.
    EXPECT_NE(App()->vettoreFinestre.front()->menuBar(), nullptr);
    EXPECT_NE(PreferencesWD::Shared()->menuBar(), nullptr);
}

TEST_F(SmallWindows, TheApplicationsShortcutsWorkFromEachOfThem)
{
    struct Shortcut
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // What the shortcut did, and putting things back afterwards.
        std::function<bool()> happened;
        std::function<void()> undo;
    };
    int asked = 0;
    int windowsBefore = 0;
    const Shortcut shortcuts[] = {
        {"open", Qt::Key_O, Qt::ControlModifier, [&] { return asked == 1; }, [&] { asked = 0; }},
        {"preferences", Qt::Key_Comma, Qt::ControlModifier,
         [] { return PreferencesWD::Existing() && PreferencesWD::Existing()->isVisible(); },
         [] { PreferencesWD::Existing()->close(); }},
        {"new_window", Qt::Key_N, Qt::ControlModifier,
         [&] { return VisibleDocumentWindows() == windowsBefore + 1; },
         [] { App()->vettoreFinestre.back()->close(); }},
    };
    App()->ChooseFileToOpen = [&] {
        ++asked;
        return QString();
    };
    for (const SmallWindow& small : kSmallWindows) {
        WithOpen(small, [&](QWidget* window) {
            for (const Shortcut& shortcut : shortcuts) {
                SCOPED_TRACE(std::string(small.name) + " " + shortcut.name);
                ASSERT_TRUE(Activate(window));
                windowsBefore = VisibleDocumentWindows();
                QTest::keyClick(window, shortcut.key, shortcut.modifiers);
                Settle();
                EXPECT_TRUE(shortcut.happened());
                if (shortcut.happened())
                    shortcut.undo();
                Settle();
            }
        });
    }
}

TEST_F(SmallWindows, FindAndReplaceOpensFromTheSmallWindowsBesideADocument)
{
    // Not from the drop window: the document windows are hidden then.
    for (const SmallWindow& small : kSmallWindows) {
        if (small.byFindPanel || std::string(small.item) == "MenuWindowIconize")
            continue;
        WithOpen(small, [&](QWidget* window) {
            ASSERT_TRUE(Activate(window)) << small.name;
            QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
            Settle();
            EXPECT_TRUE(FindWindow::Existing() && FindWindow::Existing()->isVisible()) << small.name;
            if (FindWindow* find = FindWindow::Existing())
                find->close();
            Settle();
        });
    }
}

TEST_F(SmallWindows, ANewWindowFromTheFindPanelLiesOnTheScreenOverTheFrontDocument)
{
    // The panel near the screen's corner, as the user left it: a document
    // window centred over it would start far above and left of the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Globals::FindWDLeft = area.left() + 10;
    Globals::FindWDTop = area.top() + 10;
    MainWindow* front = App()->vettoreFinestre.front();
    ASSERT_TRUE(front->MenuHandler(QStringLiteral("MenuEditFindPanel")));
    FindWindow* find = FindWindow::Existing();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(Activate(find));

    QTest::keyClick(find, Qt::Key_N, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(App()->vettoreFinestre.size(), 2u);
    MainWindow* made = App()->vettoreFinestre.back();
    const QRect frame = made->frameGeometry();
    // On the area: whole where it fits, else from its top left corner.
    EXPECT_TRUE(area.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    EXPECT_TRUE(frame.right() <= area.right() || frame.left() == area.left()) << frame.x();
    EXPECT_TRUE(frame.bottom() <= area.bottom() || frame.top() == area.top()) << frame.y();
    // Over the front document window where the screen lets it.
    if (front->frameGeometry().size() == frame.size() && area.contains(front->frameGeometry())) {
        EXPECT_EQ(frame.topLeft(), front->frameGeometry().topLeft());
    }
}
