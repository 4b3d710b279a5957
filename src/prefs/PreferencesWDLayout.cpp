// The Preferences window's controls: made in their order, each with its
// name, font, place and page, and the keyboard order of each page.

#include "prefs/PreferencesWD.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/GlobalsGraphics.h"
#include "controls/OnlyNum.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "panels/ProgressWheel.h"
#include "platform/WindowControls.h"
#include "texts/Locales.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A preview's sunken frame: dark above and to the left, light below and to
// the right, on the window's own background.
class PreviewRect : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The background is filled first, since a later fill would cover the lines. The light lines
    // come last, so the bottom left and top right corners, which they share with the dark ones,
    // end up light.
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

} // namespace

// Enters each control in the window's registry: named, numbered within its
// array (an index of -1 for a control of its own), in its font, at its place.
class PreferencesWD::Placer
{
public:
    explicit Placer(WindowControls& controls)
        : system(Globals::SystemFont(QStringLiteral("System")))
        , small(Globals::SystemFont(QStringLiteral("SmallSystem")))
        , controls_(controls)
    {
    }

    const QFont system;
    const QFont small;

    // Rectangles are in the page's coordinates even when the parent is a group or a preview frame:
    // the first date button, at 239, 43, belongs to a group at 234, 34 that is only 222 wide, so
    // measured from the group's own corner it would lie outside.
    void Place(QWidget* w, const char* name, int index, const QRect& r, ControlKind kind, const QFont& font) const
    {
        w->setObjectName(QString::fromLatin1(name));
        // A control of its own gets no property at all, so reading it back gives an invalid
        // QVariant rather than -1.
        if (index >= 0)
            w->setProperty("index", index);
        w->setFont(font);
        controls_.Add(w, kind, {});
        controls_.SetBounds(w, r);
    }

    QLabel* Label(QWidget* parent, const char* name, int index, const QRect& r, const std::string& caption,
                  Qt::Alignment align, const QFont& font, bool multiLine) const
    {
        auto* l = new QLabel(Utf8ToQString(caption), parent);
        l->setAlignment(align);
        l->setWordWrap(multiLine);
        Place(l, name, index, r, ControlKind::Label, font);
        return l;
    }

    // A caption right-aligned before the control it names.
    AccKeyActionStaticText* AccKey(QWidget* parent, int index, const QRect& r, const std::string& caption) const
    {
        auto* l = new AccKeyActionStaticText(Utf8ToQString(caption), parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Place(l, "AccKeyTEXT", index, r, ControlKind::StaticText, system);
        return l;
    }

    // Auto-exclusive buttons exclude their siblings under the same parent, so the parent passed
    // here decides the group. Two independent choices on one page need a container each, or
    // choosing in one would clear the other.
    QRadioButton* Radio(QWidget* parent, const char* name, int index, const QRect& r,
                        const std::string& caption) const
    {
        auto* b = new QRadioButton(Utf8ToQString(caption), parent);
        b->setAutoExclusive(true);
        Place(b, name, index, r, ControlKind::RadioButton, system);
        return b;
    }

    // A preview's frame and, inside it with the same bounds, its text,
    // transparent so that the sunken frame shows around it.
    std::pair<QWidget*, QLabel*> Preview(QWidget* page, int index, const QRect& r) const
    {
        auto* rect = new PreviewRect(page);
        Place(rect, "PreviewRECT", index, r, ControlKind::Rectangle, system);
        return {rect, Label(rect, "PreviewTEXT", index, r, std::string(), Qt::AlignCenter, system, false)};
    }

private:
    WindowControls& controls_;
};

// The order matters: the first half makes the page panel and the undo caption that the second half
// uses, and the tab order needs the controls of both. The placer lives only for this call, so no
// handler connected on the way may hold on to it.
void PreferencesWD::CreateControls()
{
    const Placer placer(*controls_);
    _CreateControls0(placer);
    _CreateControls1(placer);
    SetTabOrder();
}

// The toolbar starts empty; PrefToolbar_Open adds its buttons. The panel gets its pages before the
// page functions run, because they fetch their page by number.
void PreferencesWD::_CreateControls0(const Placer& placer)
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("PrefToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    // QMainWindow lists a toolbar's view action in its context menu; disabled, it cannot be used
    // there to hide the page buttons.
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    panel_ = new QStackedWidget(root_);
    panel_->setObjectName(QStringLiteral("Panel"));
    controls_->Add(panel_, ControlKind::PagePanel);
    controls_->SetBounds(panel_, QRect(0, 0, kWidth, kPanelHeight));
    // addWidget hands the page to the panel, which then owns it. The functions that fill the pages
    // fix the numbers: 0 updates, 1 text, 2 time and date, 3 general. The toolbar lists them in
    // another order, so a button's position is not its page number.
    for (int page = 0; page < 4; ++page) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("Page%1").arg(page));
        panel_->addWidget(w);
    }
    panel_->setCurrentIndex(0);
    // Connected once the pages are in and page 0 is current, so that building the panel does not
    // run the handler. Panel_Change puts off listing the fonts until page 1 is first shown.
    connect(panel_, &QStackedWidget::currentChanged, this,
            [this] { GuardedHandler("PreferencesWD.Panel.Change", [this] { Panel_Change(); }); });

    CreateUpdatesPage(placer);
    CreateTextPage(placer);
    CreateTimePage(placer);
    CreateGeneralPageTop(placer);
}

void PreferencesWD::CreateUpdatesPage(const Placer& placer)
{
    QWidget* updates = panel_->widget(0);
    lastCheck_ = placer.Label(updates, "LastCheckTEXT", -1, {220, 144, 210, 51}, std::string(),
                              Qt::AlignLeft | Qt::AlignTop, placer.small, true);
    wheel_ = new ProgressWheel(updates);
    placer.Place(wheel_, "ChasingArrows1", -1, {177, 196, 16, 16}, ControlKind::Other, placer.system);
    // Hidden explicitly, it stays hidden when its page is shown; CheckBTN_Action shows it for the
    // length of a check.
    wheel_->hide();
    allow_ = new QCheckBox(Utf8ToQString(Locales::kPrefWDAllowCHK()), updates);
    placer.Place(allow_, "AllowCHK", -1, {56, 31, 304, 20}, ControlKind::CheckBox, placer.system);
    texts_[2] = placer.Label(updates, "text", 2, {77, 59, 356, 73}, Locales::kPrefWDDescriptTEXT(),
                             Qt::AlignLeft | Qt::AlignTop, placer.small, true);
}

// Leaves the font list empty: Panel_Change takes a count of 0 as the sign that the list has yet to
// be filled, so a row added here would stop it from listing the fonts and choosing the current
// font and size.
void PreferencesWD::CreateTextPage(const Placer& placer)
{
    QWidget* textPage = panel_->widget(1);
    accKeys_[0] = placer.AccKey(textPage, 0, {106, 33, 149, 21}, Locales::kPrefWDShowTextAsTEXT());
    accKeys_[1] = placer.AccKey(textPage, 1, {106, 65, 149, 20}, Locales::kPrefWDShowTextSizeTEXT());
    fonts_ = new QComboBox(textPage);
    placer.Place(fonts_, "FontsPOPUP", -1, {268, 33, 131, 19}, ControlKind::PopupMenu, placer.system);
    sizes_ = new QComboBox(textPage);
    placer.Place(sizes_, "SizePOPUP", -1, {268, 65, 76, 20}, ControlKind::PopupMenu, placer.system);
    for (const char* row : SizeRows())
        sizes_->addItem(QString::fromLatin1(row));
    // Adding the first row to an empty combo box selects it, so the choice is cleared again;
    // Panel_Change picks the row of the size in use.
    sizes_->setCurrentIndex(-1);
    accKeys_[0]->setBuddy(fonts_);
    accKeys_[1]->setBuddy(sizes_);
    std::tie(previewRects_[0], previewTexts_[0]) = placer.Preview(textPage, 0, {166, 99, 239, 31});
    previewTexts_[0]->setFont(Globals::SystemFont(QStringLiteral("System"), 12));
    // Connected after the rows and the preview label are in place, since the handler writes to the
    // label. Panel_Change blocks the boxes' signals while it fills them and then updates the
    // preview once itself.
    connect(fonts_, &QComboBox::currentIndexChanged, this,
            [this] { GuardedHandler("PreferencesWD.FontsPOPUP.Change", [this] { UpdateTextPreview(); }); });
    connect(sizes_, &QComboBox::currentIndexChanged, this,
            [this] { GuardedHandler("PreferencesWD.SizePOPUP.Change", [this] { UpdateTextPreview(); }); });
}

// The array index, not the order of creation, is the format number that gets stored: time button 1
// is made before button 0 but lies below it, at 216 against 184.
void PreferencesWD::CreateTimePage(const Placer& placer)
{
    QWidget* timePage = panel_->widget(2);
    const QFont& system = placer.system;
    texts_[3] = placer.Label(timePage, "text", 3, {49, 43, 178, 20}, Locales::kPrefWDDateFormat(),
                             Qt::AlignRight | Qt::AlignVCenter, system, false);
    groups_[0] = new QWidget(timePage);
    placer.Place(groups_[0], "JustToGroup", 0, {234, 34, 222, 100}, ControlKind::Canvas, system);
    groups_[0]->setFocusPolicy(Qt::NoFocus);
    dateFormats_[0] = placer.Radio(groups_[0], "DateFormatRADIO", 0, {239, 43, 189, 20},
                                   Locales::kPrefWDDateFormatRADIO_0());
    dateFormats_[1] = placer.Radio(groups_[0], "DateFormatRADIO", 1, {239, 75, 189, 20},
                                   Locales::kPrefWDDateFormatRADIO_1());
    dateFormats_[2] = placer.Radio(groups_[0], "DateFormatRADIO", 2, {239, 107, 189, 20},
                                   Locales::kPrefWDDateFormatRADIO_2());
    groups_[1] = new QWidget(timePage);
    placer.Place(groups_[1], "JustToGroup", 1, {234, 181, 222, 63}, ControlKind::Canvas, system);
    groups_[1]->setFocusPolicy(Qt::NoFocus);
    timeFormats_[1] = placer.Radio(groups_[1], "TimeFormatRADIO", 1, {239, 216, 189, 20},
                                   Locales::kPrefWDTimeFormatRADIO_1());
    timeFormats_[0] = placer.Radio(groups_[1], "TimeFormatRADIO", 0, {239, 184, 189, 20},
                                   Locales::kPrefWDTimeFormatRADIO_0());
    texts_[4] = placer.Label(timePage, "text", 4, {49, 184, 178, 20}, Locales::kPrefWDTimeFormat(),
                             Qt::AlignRight | Qt::AlignVCenter, system, false);
    std::tie(previewRects_[1], previewTexts_[1]) = placer.Preview(timePage, 1, {160, 139, 239, 30});
    std::tie(previewRects_[2], previewTexts_[2]) = placer.Preview(timePage, 2, {160, 251, 239, 30});
    for (int i = 0; i < 3; ++i) {
        // Toggled rather than clicked, so that Event_Open's setChecked also fills the preview and
        // DateFormatRADIOvalue. Going from button 0 to 2 signals off for 0 and on for 2; the test
        // passes only the second, so the action runs once, with 2.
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
}

// The three buttons are children of the page itself, so another radio button placed directly on it
// would join their group. On the screen they run 0, 1, 2, with tops at 31, 59 and 87, though they
// are made in the order 0, 2, 1.
void PreferencesWD::CreateGeneralPageTop(const Placer& placer)
{
    // Up to the undo levels' caption; _CreateControls1 makes the rest.
    QWidget* general = panel_->widget(3);
    texts_[6] = placer.Label(general, "text", 6, {20, 31, 230, 20}, Locales::kPrefWDNewSessionsOpenWindowWithTEXT(),
                             Qt::AlignRight | Qt::AlignVCenter, placer.system, false);
    newSessions_[0] = placer.Radio(general, "NewSessionRADIO", 0, {259, 31, 258, 20},
                                   Locales::kPrefWDNewSessionRADIO_0());
    newSessions_[2] = placer.Radio(general, "NewSessionRADIO", 2, {259, 87, 258, 20},
                                   Locales::kPrefWDNewSessionRADIO_2());
    newSessions_[1] = placer.Radio(general, "NewSessionRADIO", 1, {259, 59, 258, 20},
                                   Locales::kPrefWDNewSessionRADIO_1());
    controls_->SetLocks(newSessions_[1], ControlLock::Top);
    for (int i = 0; i < 3; ++i) {
        connect(newSessions_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                GuardedHandler("PreferencesWD.NewSessionRADIO().Action", [&] { NewSessionRADIO_Action(i); });
        });
    }
    accKeys_[2] = placer.AccKey(general, 2, {20, 152, 230, 20}, Locales::kPrefWDUndoLevelsTEXT());
    controls_->SetLocks(accKeys_[2], ControlLock::Top);
}

// Depends on _CreateControls0 for the pages and for the undo caption, whose buddy is only made
// here. The three number fields wait for CommitControls, while the two check boxes made here write
// their settings the moment they are toggled.
void PreferencesWD::_CreateControls1(const Placer& placer)
{
    QWidget* updates = panel_->widget(0);
    QWidget* general = panel_->widget(3);
    const QFont& system = placer.system;
    accKeys_[3] = placer.AccKey(general, 3, {20, 197, 230, 20}, Locales::kPrefWDSpacesShiftActionTEXT());
    accKeys_[4] = placer.AccKey(general, 4, {20, 242, 230, 20}, Locales::kPrefWDSpacesReplaceTabActionTEXT());

    // A plain field: any text, committed through its leading number.
    undoLevels_ = new QLineEdit(general);
    placer.Place(undoLevels_, "UndoLevelsFLD", -1, {263, 150, 80, 22}, ControlKind::TextField, system);
    // The two space counts take whole numbers only, and answer the Edit
    // menu's Clear, Copy, Cut, Paste and Select All while they have the focus.
    shiftSpaces_ = new OnlyNum(general);
    placer.Place(shiftSpaces_, "ShiftSpacesFLD", -1, {263, 197, 80, 22}, ControlKind::EditField, system);
    replaceTabSpaces_ = new OnlyNum(general);
    placer.Place(replaceTabSpaces_, "ReplaceTabSpacesFLD", -1, {263, 242, 80, 22}, ControlKind::EditField, system);
    accKeys_[2]->setBuddy(undoLevels_);
    accKeys_[3]->setBuddy(shiftSpaces_);
    accKeys_[4]->setBuddy(replaceTabSpaces_);

    check_ = new QPushButton(Utf8ToQString(Locales::kPrefWDCheckBTN()), updates);
    check_->setAutoDefault(false);
    check_->setDefault(false);
    placer.Place(check_, "CheckBTN", -1, {56, 150, 152, 20}, ControlKind::PushButton, system);
    connect(check_, &QPushButton::clicked, this,
            [this] { GuardedHandler("PreferencesWD.CheckBTN.Action", [this] { CheckBTN_Action(); }); });

    sound_ = new QCheckBox(Utf8ToQString(Locales::kPrefWDSoundEffectsCHK()), general);
    placer.Place(sound_, "SoundEffectsCHK", -1, {53, 310, 457, 20}, ControlKind::CheckBox, system);
    iconizeAtStartup_ = new QCheckBox(Utf8ToQString(Locales::kPrefWDIconizeAtStartupCHK()), general);
    placer.Place(iconizeAtStartup_, "IconizeAtStartupCHK", -1, {53, 280, 457, 20}, ControlKind::CheckBox, system);
    // RefreshControls sets this box too and may so fire toggled, but the action then writes back
    // the value just read from the setting.
    connect(sound_, &QCheckBox::toggled, this,
            [this] { GuardedHandler("PreferencesWD.SoundEffectsCHK.Action", [this] { SoundEffectsCHK_Action(); }); });
    connect(iconizeAtStartup_, &QCheckBox::toggled, this, [this] {
        GuardedHandler("PreferencesWD.IconizeAtStartupCHK.Action", [this] { IconizeAtStartupCHK_Action(); });
    });
}

// Links the 17 controls into one chain of 16 steps, with sound_ at the end. The calls must go from
// front to back: setTabOrder moves its second widget to just behind the first, so a step relies on
// the one before it.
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
            // Kept across the end of a page, so check_ is followed by fonts_. Tab passes over
            // controls on hidden pages, which is why one chain can serve all four.
            previous = w;
        }
    }
}
