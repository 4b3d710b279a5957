// Draws the document window after two clicks in the filter list, with both
// elements showing their used mark, for a person to look at. Run by hand on a
// real display (X11 or Xvfb with the xcb platform):
//   filter_marks_screenshot FOLDER
// writes document-filters-used.png into FOLDER.

#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"

#include <QDir>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

bool ClickElement(FilterSelector* list, const QString& name)
{
    for (const auto& section : list->getSections()) {
        for (const auto& element : section->getElements()) {
            if (element->getText() != name)
                continue;
            QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, element->getLastY() + element->getHeight() / 2));
            QTest::qWait(200);
            return element->selected;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    MainApp app(argc, argv);
    SetUpApplicationIdentity();
    if (argc < 2) {
        std::fprintf(stderr, "usage: filter_marks_screenshot FOLDER\n");
        return 2;
    }
    app._Startup();
    app.CreateNewDocument();
    MainWindow* window = app.vettoreFinestre.back();
    window->move(20, 20);
    window->activateWindow();
    QTest::qWait(300);
    window->MainFLD()->SetText("zebra crossing at  the   corner\napple pie with cream\nmango season is short\n"
                               "banana bread  for breakfast\n");
    bool ok = ClickElement(window->CommandsFilterSelector(), QStringLiteral("Sort lines ascending"));
    ok &= ClickElement(window->CommandsFilterSelector(), QStringLiteral("Fix spaces"));
    window->MainFLD()->setFocus();
    QTest::qWait(300);
    const QRect area = window->frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("document-filters-used.png"));
    ok &= shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "failed", qPrintable(path));
    app.DoQuit();
    return ok ? 0 : 1;
}
