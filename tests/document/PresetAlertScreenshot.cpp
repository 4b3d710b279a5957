// Draws the message that stops a replace preset, in front of its document
// window, for a person to look at. Run by hand on a real display (X11 or Xvfb
// with the xcb platform):
//   preset_alert_screenshot FOLDER
// writes document-preset-alert.png into FOLDER.

#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "presets/PresetsFile.h"
#include "presets/ReplaceAction.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

// Starts the real program, adds a replace preset "R" that cannot compile and clicks it in the
// document window's list, so that the message comes up the way a user meets it. The click waits
// inside the message's own event loop; a timer set beforehand takes the picture there and then
// answers the message, which lets the click return. Exits with 0 when the picture was saved, 1
// when it was not and 2 without a folder.
int main(int argc, char** argv)
{
    MainApp app(argc, argv);
    SetUpApplicationIdentity();
    if (argc < 2) {
        std::fprintf(stderr, "usage: preset_alert_screenshot FOLDER\n");
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("document-preset-alert.png"));
    app._Startup();
    PresetsFile& replace = PresetsFile::Shared(PresetsFile::Kind::Replace);
    const std::int32_t index = replace.createNewPreset("R");
    // The "(" opens a group that is never closed, so the pattern fails to compile.
    replace.setActionsForPreset(index, {std::make_shared<ReplaceAction>("(", "", true, false)});
    app.CreateNewDocument();
    MainWindow* window = app.vettoreFinestre.back();
    window->move(20, 20);
    window->MainFLD()->SetText("x");
    window->OptionsTAB()->setValue(2);
    window->activateWindow();
    QTest::qWait(500);
    FilterSelector* list = window->PresetsFilterSelector();
    std::shared_ptr<FilterSelectorElement> preset;
    for (const auto& section : list->getSections())
        for (const auto& element : section->getElements())
            if (element->getText() == QStringLiteral("R"))
                preset = element;
    if (!preset)
        return 1;
    bool ok = false;
    // Set before the click, since nothing after the click runs until the message is gone.
    QTimer::singleShot(800, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // With no message up, the empty rectangle adds nothing and the area is the window's frame
        // alone.
        const QRect area = window->frameGeometry().united(box ? box->frameGeometry() : QRect());
        // Window 0 is the whole screen, so the message shows stacked over its window, frames
        // included.
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                         area.height());
        ok = shot.save(path);
        std::printf("%s %s (the message %s)\n", ok ? "wrote" : "could not write", qPrintable(path),
                    box && box->isEnabled() ? "takes keys and clicks" : "is disabled");
        if (box)
            QTest::keyClick(box, Qt::Key_Return);
    });
    // The middle of the row: a top of 40 and a height of 20 give y = 50.
    const QPoint at(12, preset->getLastY() + preset->getHeight() / 2);
    QTest::mouseMove(list, at);
    QTest::mouseClick(list, Qt::LeftButton, {}, at);
    replace.deletePreset(index);
    app.DoQuit();
    return ok ? 0 : 1;
}
