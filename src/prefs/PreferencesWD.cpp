// The Preferences window itself: the one window at a time, its place when it
// opens, its File menu, and what activating and closing it do (the close
// commits every control and saves). Its controls are made in
// PreferencesWDLayout.cpp; what they show and commit is PreferencesWDSettings.cpp.

#include "prefs/PreferencesWD.h"

#include "controls/WindowTitles.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"
#include "platform/Lifecycle.h"
#include "platform/OnScreen.h"
#include "platform/WindowControls.h"
#include "platform/WindowShowing.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>

#include <string>
#include <vector>

namespace {

QPointer<PreferencesWD> g_window;

} // namespace

PreferencesWD::Hooks& PreferencesWD::hooks()
{
    static Hooks h;
    return h;
}

const std::vector<const char*>& PreferencesWD::SizeRows()
{
    static const std::vector<const char*> rows = {"8", "9", "10", "12", "13", "14", "16", "18", "24", "36"};
    return rows;
}

const std::vector<const char*>& PreferencesWD::PageButtonNames()
{
    static const std::vector<const char*> names = {"General", "Testo", "DataeOra", "Update"};
    return names;
}

int PreferencesWD::PageOfButton(const QString& name)
{
    static const int pages[] = {3, 1, 2, 0};
    const auto& names = PageButtonNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return pages[i];
    }
    return -1;
}

PreferencesWD* PreferencesWD::Shared()
{
    if (!g_window) {
        g_window = new PreferencesWD;
        // Centred on the screen of the window in front.
        QWidget* parent = QApplication::activeWindow();
        QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        g_window->show();
        if (screen) {
            QRect frame = g_window->frameGeometry();
            const QMargins margins = FrameMargins(g_window);
            if (frame == g_window->geometry())
                frame = frame.marginsAdded(margins);  // not framed yet
            frame.moveCenter(screen->availableGeometry().center());
            // Where no floating window (the statistics window) covers its
            // title bar, and it covers no other window's.
            g_window->move(PlaceClear(frame, margins.top(), g_window, false).topLeft());
        }
    }
    return g_window;
}

PreferencesWD* PreferencesWD::Existing()
{
    return g_window;
}

bool PreferencesWD::CommitIfOpen()
{
    PreferencesWD* window = g_window;
    if (!window || window->closed_)
        return false;
    GuardedHandler("PreferencesWD.Close", [&] {
        Globals::PrefWDSelectedPanel = window->panel_->currentIndex();
        window->CommitControls();
    });
    return true;
}

PreferencesWD::PreferencesWD()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    AddMenuHandlers();
    GuardedHandler("PreferencesWD.PrefToolbar.Open", [this] { PrefToolbar_Open(); });
    GuardedHandler("PreferencesWD.Open", [this] { Event_Open(); });
}

PreferencesWD::~PreferencesWD()
{
    if (g_window == this)
        g_window = nullptr;
}

void PreferencesWD::Layout()
{
    Menu::Shared()->SetMenuBarOf(this);
    // Named as the window manager lists it; the menu item's caption without its ellipsis.
    setWindowTitle(WindowTitles::FromCaption(Locales::kMENUPreferences()));
    // Fixed size, a close button only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // The toolbar cannot be hidden: no toolbar menu on the window.
    setContextMenuPolicy(Qt::PreventContextMenu);
    root_ = new QWidget(this);
    root_->setObjectName(QStringLiteral("PreferencesWDContent"));
    root_->setFixedSize(kWidth, kHeight);
    setCentralWidget(root_);
    controls_ = new WindowControls(root_);
}

void PreferencesWD::AddMenuHandlers()
{
    handlers_.AddMenuHandler(QStringLiteral("MenuFileClose"), [this] { return _MenuFileClose_Action(); });
}

bool PreferencesWD::MenuHandler(const QString& itemName)
{
    return handlers_.Handle(itemName);
}

void PreferencesWD::EnableMenuItems(MenuEnabling& menu)
{
    menu.SetEnabled(QStringLiteral("MenuFileClose"), true);
}

bool PreferencesWD::_MenuFileClose_Action()
{
    close();
    return true;
}

QLabel* PreferencesWD::text(int index) const
{
    return (index == 2 || index == 3 || index == 4 || index == 6) ? texts_[index] : nullptr;
}

AccKeyActionStaticText* PreferencesWD::AccKeyTEXT(int index) const
{
    return index >= 0 && index < 5 ? accKeys_[index] : nullptr;
}

QWidget* PreferencesWD::PreviewRECT(int index) const
{
    return index >= 0 && index < 3 ? previewRects_[index] : nullptr;
}

QLabel* PreferencesWD::PreviewTEXT(int index) const
{
    return index >= 0 && index < 3 ? previewTexts_[index] : nullptr;
}

QWidget* PreferencesWD::JustToGroup(int index) const
{
    return index >= 0 && index < 2 ? groups_[index] : nullptr;
}

QRadioButton* PreferencesWD::DateFormatRADIO(int index) const
{
    return index >= 0 && index < 3 ? dateFormats_[index] : nullptr;
}

QRadioButton* PreferencesWD::TimeFormatRADIO(int index) const
{
    return index >= 0 && index < 2 ? timeFormats_[index] : nullptr;
}

QRadioButton* PreferencesWD::NewSessionRADIO(int index) const
{
    return index >= 0 && index < 3 ? newSessions_[index] : nullptr;
}

ToolItem* PreferencesWD::PageButton(int toolbarIndex) const
{
    return toolbarIndex >= 0 && toolbarIndex < static_cast<int>(buttons_.size()) ? buttons_[toolbarIndex] : nullptr;
}

// ---- Activating and closing -------------------------------------------------

void PreferencesWD::Event_Activate()
{
    GuardedHandler("PreferencesWD.Activate", [this] {
        // The update box keeps what the user chose before the window was
        // last left: only the close commits it.
        lastCheck_->setText(StatusLine(Globals::LastUpdateCheck));
        sound_->setChecked(Globals::SoundEffects);
        iconizeAtStartup_->setChecked(Globals::IconizeAtStartup);
    });
}

Globals::SaveResult PreferencesWD::Save()
{
    if (hooks().savePreferences)
        return hooks().savePreferences();
    // The settings alone, when the application has bound no save of its own.
    return Globals::SaveSettings(CFPreferencesMBS::Shared());
}

QString PreferencesWD::SaveFailedMessage()
{
    return tr("Your settings could not be saved.");
}

void PreferencesWD::ReportFailedSave(const std::string& error)
{
    // The close goes on: the chosen values stay in effect, and the next
    // save (another close, the quit) writes them. No parent: this window is
    // closing, and a window the program disables would take the box with it.
    qWarning("Sivlo: the settings could not be saved: %s", error.c_str());
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(), SaveFailedMessage(),
                                QMessageBox::Ok);
    box->setInformativeText(Utf8ToQString(error));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    WindowShowing::BringToFront(box);
}

bool PreferencesWD::Event_CancelClose(bool quitting)
{
    (void)quitting;
    return GuardedHandler("PreferencesWD.CancelClose", [this] {
        Globals::PrefWDSelectedPanel = panel_->currentIndex();
        // The save this step would make is joined to the close's own: the
        // close writes once, the page included.
        savePending_ = true;
        return false;
    }, false);
}

void PreferencesWD::Event_Close()
{
    if (closed_)
        return;
    closed_ = true;
    GuardedHandler("PreferencesWD.Close", [this] {
        // The quit under way saves once for everyone, with what the window
        // committed when the quit began; it shows the same values still.
        const bool writes = !Lifecycle::Program().QuitBegun();
        CommitControls();
        savePending_ = false;
        if (!writes)
            return;
        if (const Globals::SaveResult saved = Save(); !saved)
            ReportFailedSave(saved.error);
        if (hooks().updateDocumentWindows)
            hooks().updateDocumentWindows();
    });
}

bool PreferencesWD::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return QMainWindow::event(e);
}

void PreferencesWD::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void PreferencesWD::closeEvent(QCloseEvent* e)
{
    if (Event_CancelClose(Lifecycle::Program().QuitGoesAhead())) {
        e->ignore();
        return;
    }
    Event_Close();
    QMainWindow::closeEvent(e);
}
