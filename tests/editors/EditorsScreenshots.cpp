// Draws what the user sees of the preset list window and the two preset
// editors into PNG files, for a person to look at:
//
//     Xvfb :97 &
//     DISPLAY=:97 QT_QPA_PLATFORM=xcb editors_screenshots OUTPUT_DIR
//
// editors-list-window.png, editors-command-preset.png, editors-replace-preset.png.
// Presets are made in a temporary folder; no user file is touched.

#include "controls/FilterSelector.h"
#include "editors/EditCommandPresetWD.h"
#include "editors/EditPresetsWD.h"
#include "editors/EditReplacePresetWD.h"
#include "editors/PresetActionsList.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "presets/CommandActionStorage.h"
#include "presets/CommandTextAction.h"
#include "presets/PresetsFile.h"
#include "presets/ReplaceAction.h"
#include "presets/ReplaceActionStorage.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

bool Save(QWidget& window, const QString& folder, const char* file)
{
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.activateWindow();
    QTest::qWait(200);
    // The window as the X server shows it, frame and all when there is a
    // window manager; its contents otherwise.
    QPixmap shot;
    if (QScreen* screen = window.screen())
        shot = screen->grabWindow(window.winId());
    if (shot.isNull())
        shot = window.grab();
    const bool ok = shot.save(QDir(folder).filePath(QLatin1String(file)));
    if (!ok)
        std::fprintf(stderr, "could not write %s\n", file);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: editors_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir data;
    Globals::InitTextFilterMap();
    const std::filesystem::path base = data.path().toStdString();
    PresetsFile commands(base / "Commands Presets", std::make_unique<CommandActionStorage>());
    PresetsFile replace(base / "Replace Presets", std::make_unique<ReplaceActionStorage>());

    for (const char* name : {"Clean up mail", "Tidy code comments", "Shout"})
        commands.createNewPreset(name);
    std::vector<TextActionRef> steps;
    for (const char* id : {"TFRemoveQuotingCharacters", "TFFixParagraphs", "TFFixSpaces", "TFConvertStraightQuotes"})
        steps.push_back(std::make_shared<CommandPresetTextAction>(Globals::TextFilterMap->Value(id), 0));
    commands.setActionsForPreset(0, steps);

    replace.createNewPreset("Spaces and dashes");
    replace.setActionsForPreset(0, {std::make_shared<ReplaceAction>(" +", " ", true, false),
                                    std::make_shared<ReplaceAction>("--", "\xE2\x80\x94", false, false),
                                    std::make_shared<ReplaceAction>("(c)", "\xC2\xA9", false, true),
                                    std::make_shared<ReplaceAction>("^Dear ", "Hello ", true, true)});

    bool ok = true;
    {
        EditPresetsWD window(&commands, std::make_shared<EditCommandPresetOpener>());
        window.PresetsLIST->item(0)->setSelected(true);
        ok &= Save(window, folder, "editors-list-window.png");
    }
    {
        EditCommandPresetWD window(&commands, "Clean up mail", 0);
        window.ActionsLST->setListIndex(1);
        ok &= Save(window, folder, "editors-command-preset.png");
    }
    {
        EditReplacePresetWD window(&replace, "Spaces and dashes", 0);
        ok &= Save(window, folder, "editors-replace-preset.png");
    }
    return ok ? 0 : 1;
}
