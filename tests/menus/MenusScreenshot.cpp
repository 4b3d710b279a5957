// Draws what a user sees of the menus and the toolbar: a document-like window
// with the menu bar, the toolbar with its Action drop-down and search field,
// and one menu open: menus-window.png (File), menus-edit-menu.png and
// menus-help-menu.png, written into the folder named by SIVLO_SCREENSHOT_DIR;
// does nothing without it.

#include "platform/Resources.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "menus/SearchFieldToolbarItem.h"
#include "texts/Locales.h"

#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(MenusScreenshot, WindowWithMenuBarAndToolbar)
{
    const QString folder = qEnvironmentVariable("SIVLO_SCREENSHOT_DIR");
    // An unset variable and one set to an empty string both read as empty, so either skips the
    // test.
    if (folder.isEmpty())
        GTEST_SKIP() << "set SIVLO_SCREENSHOT_DIR to write the screenshot";

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sivlo"));
    Menu* bar = Menu::Shared();
    bar->SetMenuBarOf(&window);
    auto* toolbar = new MainToolbar(&window);
    window.addToolBar(toolbar);

    MenuItem actions;
    for (const char* name : {"Fix all", "Remove quoting", "Sort lines"}) {
        auto* entry = new MenuItem;
        entry->SetText(QString::fromLatin1(name));
        actions.Append(entry);
    }
    auto* action = new ToolButton;
    action->SetName(QStringLiteral("Action"));
    action->SetStyle(ToolItem::MenuButton);
    action->SetCaption(QStringLiteral("Action"));
    if (const QPixmap* picture = Resources::ActionsPict())
        action->SetIcon(*picture);
    action->SetDropDownMenu(&actions);
    // Position 9 is used again by Remove at the end. The search field is appended later, behind
    // the button, so it does not shift that position.
    toolbar->Insert(9, action);

    SearchFieldToolbarItem search;
    search.SetCaption(QString::fromStdString(Locales::kMainWDQuickSearchTBBTN()));
    search.SetDescriptiveText(QString());
    search.SetMinWidth(100);
    search.SetMaxWidth(200);
    search.SetSearchIcon(true);
    search.Append(&window);

    auto* text = new QPlainTextEdit(&window);
    text->setPlainText(QStringLiteral("Dear  friends ,\nthis  text  needs   some cleaning .\n\n> quoted line\n> another one\n"));
    window.setCentralWidget(text);
    window.resize(1180, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    text->setFocus();
    bar->UpdateEnabling();

    const std::pair<QString, QString> shots[] = {
        {Menu::kFileMenuName, QStringLiteral("menus-window.png")},
        {Menu::kEditMenuName, QStringLiteral("menus-edit-menu.png")},
        {Menu::kHelpMenuName, QStringLiteral("menus-help-menu.png")},
    };
    // mkpath makes missing parent folders too and also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [menuName, file] : shots) {
        // grab() renders the window's own widgets only. An open QMenu is a window of its own, so
        // it is grabbed separately below and painted into this picture.
        QImage shot = window.grab().toImage();
        // The menu as it opens under its title.
        MenuItem* top = bar->Child(menuName);
        QMenu* menu = top->Submenu();
        const QRect title = window.menuBar()->actionGeometry(top->SharedAction());
        // The title's corner is converted from menu bar to window coordinates. The same point then
        // places the real popup, through mapToGlobal, and the painted copy, so both sit directly
        // under the title.
        const QPoint under = window.menuBar()->mapTo(&window, title.bottomLeft());
        menu->popup(window.mapToGlobal(under));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QImage opened = menu->grab().toImage();
        menu->hide();
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&shot);
            painter.drawImage(under, opened);
        }
        ASSERT_TRUE(shot.save(QDir(folder).filePath(file)));
    }
    // The button goes while `actions`, the menu it was given, still exists. Left to the window, it
    // would outlive that menu, because locals are destroyed in reverse order and `window` was
    // declared first.
    toolbar->Remove(9);
    delete action;
}
