#include "prefs/PreferencesWD.h"

#include "platform/WindowShowing.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/AppearanceModule.h"
#include "controls/GlobalsGraphics.h"
#include "controls/OnlyNum.h"
#include "controls/WindowTitles.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"
#include "menus/ToolItem.h"
#include "panels/ProgressWheel.h"
#include "platform/Lifecycle.h"
#include "platform/Resources.h"
#include "platform/WindowControls.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/SettingsTable.h"
#include "engine/strings/StringMethods.h"
#include "texts/Locales.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>

#include <algorithm>
#include <optional>
#include <string>

namespace {

QPointer<PreferencesWD> g_window;

// A preview's sunken frame: dark above and to the left, light below and to
// the right, on the window's own background.
class PreviewRect : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        const QRect r = rect();
        g.fillRect(r, palette().color(QPalette::Window));
        g.setPen(palette().color(QPalette::Dark));
        g.drawLine(r.topLeft(), r.topRight());
        g.drawLine(r.topLeft(), r.bottomLeft());
        g.setPen(palette().color(QPalette::Light));
        g.drawLine(r.bottomLeft(), r.bottomRight());
        g.drawLine(r.topRight(), r.bottomRight());
    }
};


void CommitInteger(std::string_view key, std::int32_t value)
{
    SettingsTable::Commit(SettingsTable::Get(key), value, PreferencesEnvironment{});
}

// The number a field holds, read as the setting's reader reads it ("12abc"
// holds 12); none when the field holds none (empty, letters, a lone sign).
std::optional<std::int32_t> TypedNumber(std::string_view text)
{
    std::size_t i = text.find_first_not_of(" \t");
    if (i != std::string_view::npos && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i != std::string_view::npos && i < text.size() && text[i] == '.')
        ++i;
    if (i == std::string_view::npos || i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    return Globals::CInt(text);
}

// A count field commits the number typed, 0 among them; one that holds no
// number keeps the setting it had, rather than becoming a count of 0 that
// the user never typed (no undo at all, indents and tabs of no spaces).
void CommitCount(std::string_view key, std::string_view typed)
{
    if (const std::optional<std::int32_t> number = TypedNumber(typed))
        CommitInteger(key, *number);
}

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
            const int bar = WindowShowing::TitleBarHeight();
            if (frame == g_window->geometry())
                frame.setTop(frame.top() - bar);  // not framed yet
            frame.moveCenter(screen->availableGeometry().center());
            // Where no floating window (the statistics window) covers its
            // title bar, and it covers no other window's.
            g_window->move(WindowShowing::PlaceClear(frame, bar, g_window, false).topLeft());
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

void PreferencesWD::CreateControls()
{
    _CreateControls0();
    _CreateControls1();
    SetTabOrder();
}

void PreferencesWD::_CreateControls0()
{
    const QFont system = Globals::SystemFont(QStringLiteral("System"));
    const QFont small = Globals::SystemFont(QStringLiteral("SmallSystem"));

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("PrefToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    panel_ = new QStackedWidget(root_);
    panel_->setObjectName(QStringLiteral("Panel"));
    controls_->Add(panel_, ControlKind::PagePanel);
    controls_->SetBounds(panel_, QRect(0, 0, kWidth, kPanelHeight));
    for (int page = 0; page < 4; ++page) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("Page%1").arg(page));
        panel_->addWidget(w);
    }
    panel_->setCurrentIndex(0);
    connect(panel_, &QStackedWidget::currentChanged, this,
            [this] { GuardedHandler("PreferencesWD.Panel.Change", [this] { Panel_Change(); }); });

    auto place = [&](QWidget* w, const char* name, int index, const QRect& r, ControlKind kind, const QFont& font) {
        w->setObjectName(QString::fromLatin1(name));
        if (index >= 0)
            w->setProperty("index", index);
        w->setFont(font);
        controls_->Add(w, kind, {});
        controls_->SetBounds(w, r);
    };
    auto label = [&](QWidget* parent, const char* name, int index, const QRect& r, const std::string& caption,
                     Qt::Alignment align, const QFont& font, bool multiLine) {
        auto* l = new QLabel(Utf8ToQString(caption), parent);
        l->setAlignment(align);
        l->setWordWrap(multiLine);
        place(l, name, index, r, ControlKind::Label, font);
        return l;
    };
    auto accKey = [&](QWidget* parent, int index, const QRect& r, const std::string& caption) {
        auto* l = new AccKeyActionStaticText(Utf8ToQString(caption), parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(l, "AccKeyTEXT", index, r, ControlKind::StaticText, system);
        accKeys_[index] = l;
        return l;
    };
    auto radio = [&](QWidget* parent, const char* name, int index, const QRect& r, const std::string& caption) {
        auto* b = new QRadioButton(Utf8ToQString(caption), parent);
        b->setAutoExclusive(true);
        place(b, name, index, r, ControlKind::RadioButton, system);
        return b;
    };
    auto preview = [&](QWidget* page, int index, const QRect& r) {
        auto* rect = new PreviewRect(page);
        place(rect, "PreviewRECT", index, r, ControlKind::Rectangle, system);
        previewRects_[index] = rect;
        // Transparent, so that the sunken frame shows around the text.
        auto* t = label(rect, "PreviewTEXT", index, r, std::string(), Qt::AlignCenter, system, false);
        previewTexts_[index] = t;
    };
    QWidget* updates = panel_->widget(0);
    QWidget* textPage = panel_->widget(1);
    QWidget* timePage = panel_->widget(2);
    QWidget* general = panel_->widget(3);

    // Page 0, Updates.
    lastCheck_ = label(updates, "LastCheckTEXT", -1, {220, 144, 210, 51}, std::string(),
                       Qt::AlignLeft | Qt::AlignTop, small, true);
    wheel_ = new ProgressWheel(updates);
    place(wheel_, "ChasingArrows1", -1, {177, 196, 16, 16}, ControlKind::Other, system);
    wheel_->hide();
    allow_ = new QCheckBox(Utf8ToQString(Locales::kPrefWDAllowCHK()), updates);
    place(allow_, "AllowCHK", -1, {56, 31, 304, 20}, ControlKind::CheckBox, system);
    texts_[2] = label(updates, "text", 2, {77, 59, 356, 73}, Locales::kPrefWDDescriptTEXT(),
                      Qt::AlignLeft | Qt::AlignTop, small, true);

    // Page 1, Text.
    accKey(textPage, 0, {106, 33, 149, 21}, Locales::kPrefWDShowTextAsTEXT());
    accKey(textPage, 1, {106, 65, 149, 20}, Locales::kPrefWDShowTextSizeTEXT());
    fonts_ = new QComboBox(textPage);
    place(fonts_, "FontsPOPUP", -1, {268, 33, 131, 19}, ControlKind::PopupMenu, system);
    sizes_ = new QComboBox(textPage);
    place(sizes_, "SizePOPUP", -1, {268, 65, 76, 20}, ControlKind::PopupMenu, system);
    for (const char* row : SizeRows())
        sizes_->addItem(QString::fromLatin1(row));
    sizes_->setCurrentIndex(-1);
    accKeys_[0]->setBuddy(fonts_);
    accKeys_[1]->setBuddy(sizes_);
    preview(textPage, 0, {166, 99, 239, 31});
    previewTexts_[0]->setFont(Globals::SystemFont(QStringLiteral("System"), 12));
    connect(fonts_, &QComboBox::currentIndexChanged, this,
            [this] { GuardedHandler("PreferencesWD.FontsPOPUP.Change", [this] { UpdateTextPreview(); }); });
    connect(sizes_, &QComboBox::currentIndexChanged, this,
            [this] { GuardedHandler("PreferencesWD.SizePOPUP.Change", [this] { UpdateTextPreview(); }); });

    // Page 2, Time and Date.
    texts_[3] = label(timePage, "text", 3, {49, 43, 178, 20}, Locales::kPrefWDDateFormat(),
                      Qt::AlignRight | Qt::AlignVCenter, system, false);
    groups_[0] = new QWidget(timePage);
    place(groups_[0], "JustToGroup", 0, {234, 34, 222, 100}, ControlKind::Canvas, system);
    groups_[0]->setFocusPolicy(Qt::NoFocus);
    dateFormats_[0] = radio(groups_[0], "DateFormatRADIO", 0, {239, 43, 189, 20}, Locales::kPrefWDDateFormatRADIO_0());
    dateFormats_[1] = radio(groups_[0], "DateFormatRADIO", 1, {239, 75, 189, 20}, Locales::kPrefWDDateFormatRADIO_1());
    dateFormats_[2] = radio(groups_[0], "DateFormatRADIO", 2, {239, 107, 189, 20}, Locales::kPrefWDDateFormatRADIO_2());
    groups_[1] = new QWidget(timePage);
    place(groups_[1], "JustToGroup", 1, {234, 181, 222, 63}, ControlKind::Canvas, system);
    groups_[1]->setFocusPolicy(Qt::NoFocus);
    timeFormats_[1] = radio(groups_[1], "TimeFormatRADIO", 1, {239, 216, 189, 20}, Locales::kPrefWDTimeFormatRADIO_1());
    timeFormats_[0] = radio(groups_[1], "TimeFormatRADIO", 0, {239, 184, 189, 20}, Locales::kPrefWDTimeFormatRADIO_0());
    texts_[4] = label(timePage, "text", 4, {49, 184, 178, 20}, Locales::kPrefWDTimeFormat(),
                      Qt::AlignRight | Qt::AlignVCenter, system, false);
    preview(timePage, 1, {160, 139, 239, 30});
    preview(timePage, 2, {160, 251, 239, 30});
    for (int i = 0; i < 3; ++i) {
        connect(dateFormats_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                GuardedHandler("PreferencesWD.DateFormatRADIO().Action", [&] { DateFormatRADIO_Action(i); });
        });
    }
    for (int i = 0; i < 2; ++i) {
        connect(timeFormats_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                GuardedHandler("PreferencesWD.TimeFormatRADIO().Action", [&] { TimeFormatRADIO_Action(i); });
        });
    }

    // Page 3, General (up to the undo-levels caption).
    texts_[6] = label(general, "text", 6, {20, 31, 230, 20}, Locales::kPrefWDNewSessionsOpenWindowWithTEXT(),
                      Qt::AlignRight | Qt::AlignVCenter, system, false);
    newSessions_[0] = radio(general, "NewSessionRADIO", 0, {259, 31, 258, 20}, Locales::kPrefWDNewSessionRADIO_0());
    newSessions_[2] = radio(general, "NewSessionRADIO", 2, {259, 87, 258, 20}, Locales::kPrefWDNewSessionRADIO_2());
    newSessions_[1] = radio(general, "NewSessionRADIO", 1, {259, 59, 258, 20}, Locales::kPrefWDNewSessionRADIO_1());
    controls_->SetLocks(newSessions_[1], ControlLock::Top);
    for (int i = 0; i < 3; ++i) {
        connect(newSessions_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                GuardedHandler("PreferencesWD.NewSessionRADIO().Action", [&] { NewSessionRADIO_Action(i); });
        });
    }
    accKey(general, 2, {20, 152, 230, 20}, Locales::kPrefWDUndoLevelsTEXT());
    controls_->SetLocks(accKeys_[2], ControlLock::Top);
}

void PreferencesWD::_CreateControls1()
{
    const QFont system = Globals::SystemFont(QStringLiteral("System"));
    QWidget* updates = panel_->widget(0);
    QWidget* general = panel_->widget(3);
    auto place = [&](QWidget* w, const char* name, const QRect& r, ControlKind kind) {
        w->setObjectName(QString::fromLatin1(name));
        w->setFont(system);
        controls_->Add(w, kind, {});
        controls_->SetBounds(w, r);
    };
    auto accKey = [&](int index, const QRect& r, const std::string& caption) {
        auto* l = new AccKeyActionStaticText(Utf8ToQString(caption), general);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setProperty("index", index);
        place(l, "AccKeyTEXT", r, ControlKind::StaticText);
        accKeys_[index] = l;
    };
    accKey(3, {20, 197, 230, 20}, Locales::kPrefWDSpacesShiftActionTEXT());
    accKey(4, {20, 242, 230, 20}, Locales::kPrefWDSpacesReplaceTabActionTEXT());

    // A plain field: any text, committed through its leading number.
    undoLevels_ = new QLineEdit(general);
    place(undoLevels_, "UndoLevelsFLD", {263, 150, 80, 22}, ControlKind::TextField);
    // The two space counts take whole numbers only, and answer the Edit
    // menu's Clear, Copy, Cut, Paste and Select All while they have the focus.
    shiftSpaces_ = new OnlyNum(general);
    place(shiftSpaces_, "ShiftSpacesFLD", {263, 197, 80, 22}, ControlKind::EditField);
    replaceTabSpaces_ = new OnlyNum(general);
    place(replaceTabSpaces_, "ReplaceTabSpacesFLD", {263, 242, 80, 22}, ControlKind::EditField);
    accKeys_[2]->setBuddy(undoLevels_);
    accKeys_[3]->setBuddy(shiftSpaces_);
    accKeys_[4]->setBuddy(replaceTabSpaces_);

    check_ = new QPushButton(Utf8ToQString(Locales::kPrefWDCheckBTN()), updates);
    check_->setAutoDefault(false);
    check_->setDefault(false);
    place(check_, "CheckBTN", {56, 150, 152, 20}, ControlKind::PushButton);
    connect(check_, &QPushButton::clicked, this,
            [this] { GuardedHandler("PreferencesWD.CheckBTN.Action", [this] { CheckBTN_Action(); }); });

    sound_ = new QCheckBox(Utf8ToQString(Locales::kPrefWDSoundEffectsCHK()), general);
    place(sound_, "SoundEffectsCHK", {53, 310, 457, 20}, ControlKind::CheckBox);
    iconizeAtStartup_ = new QCheckBox(Utf8ToQString(Locales::kPrefWDIconizeAtStartupCHK()), general);
    place(iconizeAtStartup_, "IconizeAtStartupCHK", {53, 280, 457, 20}, ControlKind::CheckBox);
    connect(sound_, &QCheckBox::toggled, this,
            [this] { GuardedHandler("PreferencesWD.SoundEffectsCHK.Action", [this] { SoundEffectsCHK_Action(); }); });
    connect(iconizeAtStartup_, &QCheckBox::toggled, this, [this] {
        GuardedHandler("PreferencesWD.IconizeAtStartupCHK.Action", [this] { IconizeAtStartupCHK_Action(); });
    });
}

void PreferencesWD::SetTabOrder()
{
    // Each page's keyboard order, the members of a group in the group's own
    // order at the group's place (Tab enters a group at its chosen button,
    // the arrows go to the one beside it on the screen); the check boxes in
    // their order on the screen.
    const std::vector<std::vector<QWidget*>> pages = {
        {allow_, check_},
        {fonts_, sizes_},
        {dateFormats_[0], dateFormats_[1], dateFormats_[2], timeFormats_[1], timeFormats_[0]},
        {newSessions_[0], newSessions_[2], newSessions_[1], undoLevels_, shiftSpaces_, replaceTabSpaces_,
         iconizeAtStartup_, sound_},
    };
    QWidget* previous = nullptr;
    for (const auto& page : pages) {
        for (QWidget* w : page) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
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

// ---- Behaviour ----------------------------------------------------------------

void PreferencesWD::PrefToolbar_Open()
{
    const struct {
        std::string caption;
        const QPixmap* icon;
    } rows[] = {
        {Locales::kPrefWDGeneralGRP(), Resources::PrefsGeneralIcon()},
        {Locales::kPrefWDTextOptionsGRP(), Resources::PrefsTextIcon()},
        {Locales::kPrefWDTimeDateGRP(), Resources::PrefsDateAndTimeIcon()},
        {Locales::kPrefWDVersionCheckGRP(), Resources::PrefsVersionCheckIcon()},
    };
    // One page at a time: the pushed button is the page shown.
    pageButtons_ = new QActionGroup(this);
    pageButtons_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto* item = new ToolItem(toolbar_);
        item->SetCaption(Utf8ToQString(rows[i].caption));
        item->SetName(QString::fromLatin1(PageButtonNames()[i]));
        if (rows[i].icon)
            item->SetIcon(*rows[i].icon);
        item->SetStyle(ToolItem::ToggleButton);
        pageButtons_->addAction(item);
        buttons_.push_back(item);
    }
    for (ToolItem* item : buttons_) {
        toolbar_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] {
            GuardedHandler("PreferencesWD.PrefToolbar.Action", [&] { PrefToolbar_Action(item); });
        });
    }
    for (ToolItem* item : buttons_) {
        if (PageOfButton(item->Name()) == Globals::PrefWDSelectedPanel)
            item->setChecked(true);
    }
}

void PreferencesWD::PrefToolbar_Action(ToolItem* item)
{
    const int page = PageOfButton(item->Name());
    if (page >= 0)
        panel_->setCurrentIndex(page);
}

void PreferencesWD::Event_Open()
{
    if (QRadioButton* b = DateFormatRADIO(Globals::DateFormat))
        b->setChecked(true);
    if (QRadioButton* b = TimeFormatRADIO(Globals::TimeFormat))
        b->setChecked(true);
    if (QRadioButton* b = NewSessionRADIO(Globals::NewSessionsOpenWindowWith))
        b->setChecked(true);
    undoLevels_->setText(QString::number(Globals::MainWDUndoLevels));
    shiftSpaces_->SetText(std::to_string(Globals::MainWDShiftSpaces));
    replaceTabSpaces_->SetText(std::to_string(Globals::MainWDReplaceTabSpaces));
    RefreshControls();
    if (Globals::PrefWDSelectedPanel >= 0 && Globals::PrefWDSelectedPanel < panel_->count())
        panel_->setCurrentIndex(Globals::PrefWDSelectedPanel);
}

QString PreferencesWD::StatusLine(double seconds)
{
    if (seconds == 0)
        return Utf8ToQString(Locales::kPrefWDStatusTEXT()) + Utf8ToQString(Locales::kPrefWDNeverUpdatedTEXT());
    // The short forms of the Time and Date page's previews, from the same
    // formatter, so that the window shows one locale.
    return Utf8ToQString(Locales::kPrefWDStatusTEXT()) + Utf8ToQString(Locales::kPrefWDLastCheckTEXT()) + QLatin1Char(' ') +
           Utf8ToQString(StringMethods::getTimeWithNthFormat(0, seconds)) + QLatin1Char(' ') +
           Utf8ToQString(Locales::kPrefWDLastCheckPrefixTEXT()) + QLatin1Char(' ') +
           Utf8ToQString(StringMethods::getDateWithNthFormat(0, seconds));
}

void PreferencesWD::RefreshControls()
{
    GuardedHandler("PreferencesWD.RefreshControls", [this] {
        allow_->setChecked(Globals::SUCheckAtStartup);
        lastCheck_->setText(StatusLine(Globals::LastUpdateCheck));
        sound_->setChecked(Globals::SoundEffects);
        iconizeAtStartup_->setChecked(Globals::IconizeAtStartup);
    });
}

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

void PreferencesWD::Panel_Change()
{
    if (panel_->currentIndex() != 1 || fonts_->count() > 0)
        return;
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families())
        names.push_back(QStringToUtf8(family));
    // Byte order, as the binary search compares.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::string chosen = Globals::MainWDTextFont;
    if (chosen.empty() || Globals::SearchWithListSorted(names, chosen) < 0) {
        // A font that is not installed gives way to the theme's font at once.
        chosen = AppearanceModule::ThemeSystemFont;
        if (chosen.empty())
            chosen = QStringToUtf8(Globals::SystemFont(QStringLiteral("System")).family());
        Globals::MainWDTextFont = chosen;
    }
    // A font the list does not name (an alias such as "Sans Serif" that the
    // theme gives) joins it, so that the window shows and commits it.
    if (!chosen.empty() && Globals::SearchWithListSorted(names, chosen) < 0)
        names.insert(std::lower_bound(names.begin(), names.end(), chosen), chosen);

    fonts_->hide();
    {
        const QSignalBlocker quiet(fonts_);
        QStringList rows;
        rows.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names)
            rows.push_back(Utf8ToQString(name));
        fonts_->addItems(rows);
        fonts_->setCurrentIndex(chosen.empty() ? -1 : Globals::SearchWithListSorted(names, chosen));
    }
    fonts_->show();

    std::int32_t size = Globals::MainWDTextSize;
    if (size <= 0)
        size = AppearanceModule::ThemeSystemFontSize > 0 ? AppearanceModule::ThemeSystemFontSize : 12;
    std::vector<std::string> sizeRows;
    for (int i = 0; i < sizes_->count(); ++i)
        sizeRows.push_back(QStringToUtf8(sizes_->itemText(i)));
    std::int32_t row = Globals::Search(sizeRows, std::to_string(size));
    if (row < 0) {
        // A size the ten rows lack (the theme's 11) joins them in its place.
        row = 0;
        while (row < sizes_->count() && Globals::CInt(QStringToUtf8(sizes_->itemText(row))) < size)
            ++row;
        const QSignalBlocker quiet(sizes_);
        sizes_->insertItem(row, QString::number(size));
    }
    const QSignalBlocker quiet(sizes_);
    sizes_->setCurrentIndex(row);
    UpdateTextPreview();
}

void PreferencesWD::UpdateTextPreview()
{
    GuardedHandler("PreferencesWD.UpdateTextPreview", [this] {
        QLabel* preview = previewTexts_[0];
        const QString family = fonts_->currentText();
        QFont font = preview->font();
        if (!family.isEmpty())
            font.setFamily(family);
        const std::int32_t size = Globals::CInt(QStringToUtf8(sizes_->currentText()));
        if (size > 0)
            font.setPointSize(size);
        preview->setFont(font);
        preview->setText(family);
    });
}

void PreferencesWD::DateFormatRADIO_Action(int index)
{
    previewTexts_[1]->setText(Utf8ToQString(StringMethods::getDateWithNthFormat(index)));
    DateFormatRADIOvalue = index;
}

void PreferencesWD::TimeFormatRADIO_Action(int index)
{
    previewTexts_[2]->setText(Utf8ToQString(StringMethods::getTimeWithNthFormat(index)));
    TimeFormatRADIOvalue = index;
}

void PreferencesWD::NewSessionRADIO_Action(int index)
{
    NewSessionOpenWindowWithRADIOvalue = index;
}

void PreferencesWD::SoundEffectsCHK_Action()
{
    Globals::SoundEffects = sound_->isChecked();
}

void PreferencesWD::IconizeAtStartupCHK_Action()
{
    Globals::IconizeAtStartup = iconizeAtStartup_->isChecked();
}

void PreferencesWD::CheckBTN_Action()
{
    wheel_->show();
    check_->setEnabled(false);
    allow_->setEnabled(false);
    const bool ran = hooks().checkForUpdates && hooks().checkForUpdates();
    check_->setEnabled(true);
    allow_->setEnabled(true);
    wheel_->hide();
    if (!ran) {
        // No check ran, so no time is recorded: the line says why.
        lastCheck_->setText(Utf8ToQString(Locales::kPrefWDStatusTEXT()) + Utf8ToQString(Locales::kPrefWDNoUpdateServiceTEXT()));
        return;
    }
    Globals::LastUpdateCheck = PreferencesEnvironment{}.CurrentTime();
    lastCheck_->setText(StatusLine(Globals::LastUpdateCheck));
}

void PreferencesWD::CommitControls()
{
    CommitInteger("NewSessionsOpenWindowWith", NewSessionOpenWindowWithRADIOvalue);
    // Through each count's range: a negative count would break the undo
    // stack and the indent filters.
    CommitCount("MainWDUndoLevels", QStringToUtf8(undoLevels_->text()));
    CommitCount("MainWDShiftSpaces", shiftSpaces_->Text());
    CommitCount("MainWDReplaceTabSpaces", replaceTabSpaces_->Text());
    Globals::SUCheckAtStartup = allow_->isChecked();
    if (fonts_->count() > 0) {
        // Never an empty font nor a size of 0 or below: they keep what they were.
        const std::string font = QStringToUtf8(fonts_->currentText());
        if (!font.empty())
            Globals::MainWDTextFont = font;
        const std::int32_t size = Globals::CInt(QStringToUtf8(sizes_->currentText()));
        if (size > 0)
            CommitInteger("MainWDTextSize", size);
    }
    CommitInteger("DateFormat", DateFormatRADIOvalue);
    CommitInteger("TimeFormat", TimeFormatRADIOvalue);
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
    box->show();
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
