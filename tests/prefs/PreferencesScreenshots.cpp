// Draws the Preferences window's four pages, for a person to look at. Run by
// hand on a real display (X11 or Xvfb with the xcb platform):
//   prefs_screenshots FOLDER
// writes preferences-general.png, preferences-text.png,
// preferences-time-and-date.png and preferences-updates.png into FOLDER.

#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "menus/ToolItem.h"
#include "prefs/PreferencesWD.h"
#include "prefs/core/GlobalsSettings.h"

#include <QDir>
#include <QScreen>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    MainApp app(argc, argv);
    SetUpApplicationIdentity();
    if (argc < 2) {
        std::fprintf(stderr, "usage: prefs_screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    app._Startup();
    Globals::MainWDTextSize = 13;
    Globals::MainWDUndoLevels = 40;
    Globals::MainWDShiftSpaces = 4;
    Globals::MainWDReplaceTabSpaces = 4;
    Globals::DateFormat = 2;
    Globals::TimeFormat = 1;
    Globals::SoundEffects = true;
    Globals::PrefWDSelectedPanel = 3;
    PreferencesWD* window = PreferencesWD::Shared();
    window->move(40, 40);
    window->activateWindow();
    QTest::qWait(400);
    const char* files[] = {"preferences-general.png", "preferences-text.png", "preferences-time-and-date.png",
                           "preferences-updates.png"};
    int failures = 0;
    for (int i = 0; i < 4; ++i) {
        window->PageButton(i)->trigger();
        QTest::qWait(300);
        const QRect frame = window->frameGeometry();
        const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString path = QDir(folder).filePath(QString::fromLatin1(files[i]));
        const bool ok = shot.save(path);
        failures += ok ? 0 : 1;
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    }
    // Leaves the user's settings alone: nothing is saved.
    PreferencesWD::hooks().savePreferences = [] { return Globals::SaveResult{true, {}}; };
    window->close();
    return failures == 0 ? 0 : 1;
}
