// The Preferences window's pages at work: the page buttons, the settings
// shown in the controls when the window opens, the font list and the
// previews, the update check, and the controls committed into the settings.

#include "prefs/PreferencesWD.h"

#include "controls/AppearanceModule.h"
#include "controls/GlobalsGraphics.h"
#include "controls/OnlyNum.h"
#include "engine/Globals.h"
#include "engine/strings/StringMethods.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/ToolItem.h"
#include "panels/ProgressWheel.h"
#include "platform/Resources.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/SettingsTable.h"
#include "texts/Locales.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
