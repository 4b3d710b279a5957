// The start-up: the program's folders and settings, the last session's
// windows, and the warnings gathered on the way, shown once the windows are
// there.

#include "app/MainApp.h"

#include "app/MenuAccessors.h"
#include "app/SessionWindows.h"
#include "app/core/SparkleModule.h"
#include "controls/AppearanceModule.h"
#include "controls/PlainMessage.h"
#include "controls/PresetsAlertsOver.h"
#include "document/MainWindow.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "errors/core/RuntimeException.h"
#include "menus/Menu.h"
#include "panels/IconizeWD.h"
#include "platform/Lifecycle.h"
#include "platform/WindowShowing.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/XdgFolders.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "presets/PresetsFolder.h"

#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

PreferencesEnvironment CurrentEnvironment()
{
    PreferencesEnvironment env;
    env.ThemeSystemFont = AppearanceModule::ThemeSystemFont;
    env.ThemeSystemFontSize = AppearanceModule::ThemeSystemFontSize;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        env.MainScreenAvailable = {r.x(), r.y(), r.width(), r.height()};
    }
    return env;
}

} // namespace

void MainApp::Event_Open()
{
    PresetsAlertsOver::Hold();
    Guarded("MainApp.Open", [this] {
        // 1-3: "Korvia"/"Sivlo" in the user's data folder, outer one first,
        // the user's alone.
        std::string ignored;
        const std::filesystem::path folder = PresetsFolder::Path();
        XdgFolders::CreateOwnFolder(folder, ignored);
        SVFolder = QFile::decodeName(QByteArray::fromStdString(folder.string()));
        // 4-5: the one preferences handle and its application id.
        prefSV = &CFPreferencesMBS::Shared();
        IDPrefApp = CFPreferencesMBS::kCurrentApplication;
        // 6-7: the engine's line end and tab.
        Globals::cr = "\r";
        Globals::tb = "\t";
        // 8: the first run writes and saves the defaults. A damaged file was
        // kept aside by the first read and counts as a first run.
        const Globals::PreferencesFileState state = Globals::ExaminePreferencesFile(*prefSV);
        Globals::PreferencesHooks hooks;
        hooks.ShowStatistics = [this] {
            if (ShowStatisticsWindow)
                ShowStatisticsWindow();
        };
        hooks.Iconize = [this] {
            if (IconizeAtStartup)
                IconizeAtStartup();
        };
        // The windows come one per turn of the event loop; the rest of the
        // start (step 11 on) waits for the last of them.
        auto handedOver = std::make_shared<bool>(false);
        hooks.RestoreSession = [this, handedOver](const SavedSession& session, std::function<void()> restored) {
            *handedOver = true;
            // What the user is told about the session comes over its windows,
            // once they are there.
            SessionWindows::Restore(*this, session,
                                    [this, restored = std::move(restored), warning = Utf8ToQString(session.warning)] {
                                        restored();
                                        if (!warning.isEmpty())
                                            ShowStartWarning(warning);
                                        FinishOpen();
                                    });
        };
        if (state.firstRun) {
            AppearanceModule::SetThemeProperties("");
            Globals::SetDefaultPreferences(CurrentEnvironment(), hooks);
            const Globals::SaveResult saved = Globals::SavePreferences(*prefSV, SavedSession{});
            if (!saved)
                qWarning("Sivlo: the first settings could not be saved: %s", saved.error.c_str());
        }
        if (!state.warning.empty())
            ShowStartWarning(Utf8ToQString(state.warning));
        // Saves that a kill or a crash cut short, and where the old texts are.
        if (const QString interrupted = MainWindow::InterruptedSaves(); !interrupted.isEmpty())
            ShowStartWarning(interrupted);
        // 9: the filter registry, before any window.
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        // 10: the settings and the last session's windows.
        Globals::LoadPreferences(*prefSV, CurrentEnvironment(), hooks);
        // A load that ended before the session goes on here.
        if (!*handedOver)
            FinishOpen();
    });
}

void MainApp::FinishOpen()
{
    Guarded("MainApp.Open", [this] {
        // A restore cut short by a failure still leaves a window to work in.
        std::erase_if(vettoreFinestre, [](const QPointer<MainWindow>& w) { return w.isNull(); });
        if (vettoreFinestre.empty())
            CreateNewDocument();
        Lifecycle::Program().Started();
        ShowStartWarnings();
        // 11: the Find item shows only while the Find window is open.
        MenuItem* find = MenuAccessors::MenuWindowFindWindow();
        if (!find)
            throw NilObjectException("the menu bar has no Find item");
        find->SetVisible(false);
        // 12: the update bridge: no update backend on this platform; the
        // check reports that it could not run.
        Globals::InitializeSparkle({}, {}, QFile::encodeName(applicationDirPath()).toStdString());
        // 13: the outside entry points, last.
        if (StartEventsListener)
            StartEventsListener();
    });
}

void MainApp::ShowStartWarning(const QString& warning)
{
    qWarning("Sivlo: %s", qPrintable(warning));
    startWarnings_.push_back(warning);
    ShowStartWarnings();
}

void MainApp::ShowStartWarnings()
{
    // Once each, and without holding up the start, over the window in front
    // (the drop window in the iconized mode): a box that is its window's
    // stays in front of it, however late the window manager carries out the
    // restore's raising and activating of the windows.
    if (Starting())
        return;
    QWidget* front = Globals::isIconized && IconizeWD::IsOpen() ? static_cast<QWidget*>(IconizeWD::Shared())
                                                                 : FrontDocumentWindow();
    for (const QString& warning : std::exchange(startWarnings_, {})) {
        // Titled as every alert (WindowTitles::AlertTitle); asked to be
        // active after the restore's front window was, so that the keys
        // typed next are its (Return answers it).
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), warning, QMessageBox::Ok, ModalParent(front));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        WindowShowing::BringToFront(box);
    }
    // What the first window found wrong with the presets files as it read
    // them.
    PresetsAlertsOver::ShowHeld(front);
}
