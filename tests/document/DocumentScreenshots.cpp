// Draws what a user sees of the document window, for a person to look at.
// Run by hand on a real display (X11 or Xvfb with the xcb platform):
//   document_screenshots FOLDER
// writes document-tab-modify.png, document-tab-replace.png,
// document-tab-macros.png, document-spelling.png, document-splitter-max.png,
// document-toolbar-1600.png (the menu bar and toolbar of a window 1600 pixels
// wide; the screen must be as wide) and document-window-menu.png into FOLDER.

#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "controls/SpellChecker.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "splitter/SmartSplitter.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void Settle(int ms = 300)
{
    QTest::qWait(ms);
}

bool Save(const QString& folder, const char* name, const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    MainApp app(argc, argv);
    SetUpApplicationIdentity();
    if (argc < 2) {
        std::fprintf(stderr, "usage: document_screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    app._Startup();
    app.CreateNewDocument();
    MainWindow* window = app.vettoreFinestre.back();
    window->move(20, 20);
    window->activateWindow();
    Settle();
    window->MainFLD()->setFocus();
    Settle();
    const QRect area = window->frameGeometry();

    bool ok = Save(folder, "document-tab-modify.png", area);
    window->OptionsTAB()->setValue(1);
    Settle();
    ok &= Save(folder, "document-tab-replace.png", area);
    // Spelling as the user types: the misspelt words in view are underlined.
    window->MainFLD()->SetText("Dear team,\n\nthe minutes of Tuesday's meeting are below; plese read them\n"
                               "before Friday. Three pionts are still open.\n");
    if (SpellChecker* spelling = SpellChecker::Of(window->MainFLD()))
        spelling->CheckNow();
    Settle();
    ok &= Save(folder, "document-spelling.png", area);
    window->MainFLD()->SetText("");
    window->OptionsTAB()->setValue(2);
    Settle();
    ok &= Save(folder, "document-tab-macros.png", area);
    window->OptionsTAB()->setValue(1);
    Settle();

    // Drag the bar with the mouse all the way to the right.
    SmartSplitter* bar = window->theSplitter();
    const QPoint grip(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    for (int x = 0; x <= 400; x += 40)
        QTest::mouseMove(bar, grip + QPoint(x, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->mapFromGlobal(QCursor::pos()));
    Settle();
    ok &= Save(folder, "document-splitter-max.png", area);
    bar->setPosition(706);
    bar->behave();
    window->theSplitterMouseUp(true);
    window->OptionsTAB()->setValue(0);

    // A wide window: the search field ends the toolbar, its caption under it.
    window->move(0, 20);
    window->resize(1600, window->height());
    Settle();
    const QPoint top = window->frameGeometry().topLeft();
    const QRect toolbar(window->Toolbar()->mapToGlobal(QPoint(0, 0)), window->Toolbar()->size());
    ok &= Save(folder, "document-toolbar-1600.png", QRect(top, toolbar.bottomRight()).adjusted(0, 0, 0, 1));
    window->resize(area.size());
    window->move(area.topLeft());
    Settle();

    // A second window, over the first, with the Window menu open.
    app.CreateNewDocument();
    MainWindow* second = app.vettoreFinestre.back();
    second->move(80, 60);
    second->activateWindow();
    Settle();
    QMenuBar* menuBar = second->menuBar();
    QAction* windowMenu = nullptr;
    for (QAction* action : menuBar->actions())
        if (action->menu() && action->text() == QStringLiteral("&Window"))
            windowMenu = action;
    if (windowMenu) {
        menuBar->setActiveAction(windowMenu);
        Settle(500);
    }
    const QRect both = area.united(second->frameGeometry()).adjusted(0, 0, 0, 0);
    ok &= Save(folder, "document-window-menu.png", both);
    if (windowMenu)
        windowMenu->menu()->close();
    app.DoQuit();
    return ok ? 0 : 1;
}
