/*
 * Edits a preset made of find-and-replace entries: the list shows them all, the fields and check
 * boxes beside it the selected one. Selecting a row loads its entry into the controls; a change in
 * a control runs its handler, which writes straight into that entry in ActionList and has the row
 * redrawn. Row number and position in ActionList must therefore stay the same whenever entries are
 * added, removed or moved. OK hands the entries to the base class, which writes them to the file.
 */
#include "editors/EditReplacePresetWD.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/GlobalsGraphics.h"
#include "controls/WindowTitles.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/WindowControls.h"
#include "presets/ReplaceAction.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// A label of the tables with its accelerator mark taken out.
QString WithoutFirstAmpersand(const std::string& text)
{
    QString label = Utf8ToQString(text);
    // Only the first mark goes: "&Replace" gives "Replace" and "A && B" gives "A & B". A text
    // without one comes back unchanged.
    const auto at = label.indexOf(QLatin1Char('&'));
    if (at >= 0)
        label.remove(at, 1);
    return label;
}

// Makes the editor's labels, buttons, fields and check boxes, placed
// through its control registry, each handler run under the error guard.
struct ControlMaker
{
    using Handler = void (EditReplacePresetWD::*)();
    EditReplacePresetWD* window;
    WindowControls* controls;

    AccKeyActionStaticText* label(const std::string& caption, const char* name, const QRect& bounds) const
    {
        auto* l = new AccKeyActionStaticText(Utf8ToQString(caption), window);
        l->setTextFormat(Qt::PlainText);
        controls->Place(l, name, ControlKind::StaticText, bounds, ControlLocks());
        return l;
    }
    QPushButton* button(const std::string& caption, const char* name, const QRect& bounds, ControlKind kind,
                        const char* location, Handler action) const
    {
        auto* b = new QPushButton(Utf8ToQString(caption), window);
        b->setAutoDefault(false);
        controls->Place(b, name, kind, bounds, ControlLocks());
        connectGuarded(b, &QPushButton::clicked, location, action);
        return b;
    }
    PresetTextField* field(const char* name, const QRect& bounds, PresetTextField::Check check,
                           const char* location, Handler change) const
    {
        auto* f = new PresetTextField(std::move(check), window);
        controls->Place(f, name, ControlKind::EditField, bounds, ControlLock::Left | ControlLock::Right);
        connectGuarded(f, &SelectAllEditField::TextChange, location, change);
        return f;
    }
    QCheckBox* checkBox(const std::string& caption, const char* name, const QRect& bounds, const char* location,
                        Handler action) const
    {
        auto* c = new QCheckBox(Utf8ToQString(caption), window);
        controls->Place(c, name, ControlKind::CheckBox, bounds, ControlLock::Left | ControlLock::Right);
        // Connected to toggled rather than clicked, so the handler also runs when code changes the
        // box, as ActionsLST_Change does. Setting a box to the state it already has emits nothing.
        connectGuarded(c, &QCheckBox::toggled, location, action);
        return c;
    }
    template <class Sender, class Signal>
    void connectGuarded(Sender* sender, Signal signal, const char* location, Handler handler) const
    {
        // The lambda copies the editor's pointer and not the maker's, because the maker is gone by
        // the time a signal arrives. The editor is also the connection's context, so the
        // connection ends with it. The signal's value is dropped; each handler reads its control
        // instead.
        EditReplacePresetWD* target = window;
        QObject::connect(sender, signal, target, [target, location, handler] {
            GuardedHandler(location, [target, handler] { (target->*handler)(); });
        });
    }
};

} // namespace

EditReplacePresetWD::EditReplacePresetWD(PresetsFile* file, const std::string& name, std::int32_t idx,
                                         QWidget* parent)
    : EditPresetWindow(file, name, idx, parent)
{
    // The controls have to exist before Event_Open, which reads the preset's actions and then
    // calls Open to fill them. The call is made here and not in the base constructor, because only
    // once this constructor's body runs does the virtual call reach this class's Open.
    CreateControls();
    Event_Open();
}

void EditReplacePresetWD::CreateControls()
{
    setObjectName(QStringLiteral("EditReplacePresetWD"));
    // Set before Event_Open, which shows this as the title as long as the name field is empty.
    untitled = WindowTitles::FromCaption(Locales::kMainWDReplacePresetsTXT());
    setFixedSize(493, 409);
    auto* controls = new WindowControls(this);
    controls->SetFrame(1);
    setFont(Globals::SystemFont(QStringLiteral("System")));
    const ControlMaker make{this, controls};

    text0 = make.label(Locales::kEditPresetWindowPresetName(), "text0", {20, 14, 161, 20});
    CancelBTN = make.button(Locales::kEditPresetWindowCancel(), "CancelBTN", {20, 369, 100, 20},
                            ControlKind::PushButton, "EditReplacePresetWD.CancelBTN.Action",
                            &EditReplacePresetWD::CancelBTN_Action);
    OkBTN = make.button(Locales::kEditPresetWindowOK(), "OkBTN", {373, 369, 100, 20}, ControlKind::PushButton,
                        "EditReplacePresetWD.OkBTN.Action", &EditReplacePresetWD::OkBTN_Action);
    OkBTN->setDefault(true);
    OkBTN->setEnabled(false);

    SmartSplitter1 = new SmartSplitter(this);
    SmartSplitter1->MinLimitOffset = 100;
    SmartSplitter1->MaxLimitOffset = 170;
    SmartSplitter1->StopAtMinOffset = true;
    SmartSplitter1->StopAtMaxOffset = true;
    controls->Place(SmartSplitter1, "SmartSplitter1", ControlKind::Canvas, {244, 46, 20, 316}, ControlLocks());
    // The handler reads the control members when the signal arrives, not now, so they may be made
    // further down, but they must exist before the splitter emits Open.
    connect(SmartSplitter1, &SmartSplitter::Open, this, [this] {
        GuardedHandler("EditReplacePresetWD.SmartSplitter1.Open", [this] { SmartSplitter1_Open(); });
    });

    createEntryControls(controls);
    createActionsList(controls);
    PresetNameEDIT = make.field("PresetNameEDIT", {193, 12, 200, 22}, PresetsAlerts::NameProblem,
                                "EditReplacePresetWD.PresetNameEDIT.TextChange",
                                &EditReplacePresetWD::PresetNameEDIT_TextChange);

    setTabOrder(CancelBTN, OkBTN);
    setTabOrder(OkBTN, ReplaceFLD);
    setTabOrder(ReplaceFLD, WithFLD);
    setTabOrder(WithFLD, RegularExpressionCHK);
    setTabOrder(RegularExpressionCHK, MatchCaseCHK);
    setTabOrder(MatchCaseCHK, ActionsLST);
    setTabOrder(ActionsLST, PresetNameEDIT);
    // The user starts with the name.
    PresetNameEDIT->setFocus();
}

void EditReplacePresetWD::createEntryControls(WindowControls* controls)
{
    const ControlMaker make{this, controls};
    text1 = make.label(Locales::kEditReplacePresetWDReplaceTEXT(), "text1", {276, 46, 197, 20});
    text2 = make.label(Locales::kEditReplacePresetWDWithTEXT(), "text2", {276, 112, 197, 20});
    NewReplaceBTN = make.button(Locales::kEditReplacePresetWDNewReplaceBTN(), "NewReplaceBTN", {373, 249, 100, 22},
                                ControlKind::BevelButton, "EditReplacePresetWD.NewReplaceBTN.Action",
                                &EditReplacePresetWD::NewReplaceBTN_Action);
    NewReplaceBTN->setFont(Globals::SystemFont(QStringLiteral("SmallSystem")));
    NewReplaceBTN->setFocusPolicy(Qt::NoFocus);

    ReplaceFLD = make.field("ReplaceFLD", {277, 78, 197, 22}, PresetsAlerts::ReplaceTextProblem,
                            "EditReplacePresetWD.ReplaceFLD.TextChange", &EditReplacePresetWD::ReplaceFLD_TextChange);
    WithFLD = make.field("WithFLD", {277, 144, 197, 22}, PresetsAlerts::ReplaceTextProblem,
                         "EditReplacePresetWD.WithFLD.TextChange", &EditReplacePresetWD::WithFLD_TextChange);
    RegularExpressionCHK = make.checkBox(Locales::kEditReplacePresetWDRegularExpressionCHK(), "RegularExpressionCHK",
                                         {277, 185, 197, 20}, "EditReplacePresetWD.RegularExpressionCHK.Action",
                                         &EditReplacePresetWD::RegularExpressionCHK_Action);
    MatchCaseCHK = make.checkBox(Locales::kEditReplacePresetWDMatchCaseCHK(), "MatchCaseCHK", {276, 217, 197, 20},
                                 "EditReplacePresetWD.MatchCaseCHK.Action", &EditReplacePresetWD::MatchCaseCHK_Action);
}

void EditReplacePresetWD::createActionsList(WindowControls* controls)
{
    ActionsLST = new PresetActionsList(this);
    ActionsLST->setRequiresSelection(true);
    {
        // The entries are drawn in black: on a dark desktop theme the list
        // keeps a white ground so that they stay readable.
        QPalette palette = ActionsLST->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        ActionsLST->setPalette(palette);
    }
    controls->Place(ActionsLST, "ActionsLST", ControlKind::Listbox, {20, 46, 224, 316},
                    ControlLock::Left | ControlLock::Top | ControlLock::Bottom);
    // The list takes three callbacks: one paints a row, one answers a drag, one handles a key and
    // returns whether it used it. Loading an entry hangs on the selection signal instead, so it
    // also follows selections made by code.
    ActionsLST->CellTextPaint = [this](QPainter& g, int row, int) {
        GuardedHandler("EditReplacePresetWD.ActionsLST.CellTextPaint", [&] { ActionsLST_CellTextPaint(g, row); });
    };
    ActionsLST->DragReorderRows = [this](int newPosition) {
        GuardedHandler("EditReplacePresetWD.ActionsLST.DragReorderRows",
                       [&] { ActionsLST_DragReorderRows(newPosition); });
    };
    ActionsLST->KeyDown = [this](QKeyEvent& key) {
        return GuardedHandler("EditReplacePresetWD.ActionsLST.KeyDown", [&] { return ActionsLST_KeyDown(key); });
    };
    connect(ActionsLST, &QListWidget::itemSelectionChanged, this,
            [this] { GuardedHandler("EditReplacePresetWD.ActionsLST.Change", [this] { ActionsLST_Change(); }); });
    GuardedHandler("EditReplacePresetWD.ActionsLST.Open", [this] { ActionsLST_Open(); });
}

void EditReplacePresetWD::ActionsLST_Open()
{
    // Seven lines: empty, find, replacement, empty, two option lines, empty.
    ActionsLST->setDefaultRowHeight(7 * Globals::GetSystemStringHeight(QStringLiteral("System")));
}

void EditReplacePresetWD::SmartSplitter1_Open()
{
    for (QWidget* control : std::initializer_list<QWidget*>{ActionsLST, text1, ReplaceFLD, text2, WithFLD,
                                                             RegularExpressionCHK, MatchCaseCHK})
        SmartSplitter1->attach(control);
}

void EditReplacePresetWD::Open()
{
    Guarded("EditReplacePresetWD.Open", [&] {
        if (idx != -1) {
            PresetNameEDIT->SetText(name);
            PresetNameEDIT->selectAll();
            updateList();
            CheckOkEnable();
        }
        // True for a new preset, and also for an existing one none of whose actions could be read.
        // Otherwise selecting row 0 sets off ActionsLST_Change, which loads the first entry.
        if (ActionsLST->count() == 0) {
            enableEntryControls(false);
        } else {
            ActionsLST->setListIndex(0);
            enableEntryControls(true);
        }
    });
}

void EditReplacePresetWD::enableEntryControls(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{ReplaceFLD, WithFLD, RegularExpressionCHK, MatchCaseCHK})
        control->setEnabled(enabled);
}

// Gives the entry behind the selected row, or null when no row is selected, the row is out of
// range or its action is of another type; the handlers then do nothing. ActionList holds the
// entry, so the pointer must not be kept past a removal.
ReplaceAction* EditReplacePresetWD::selectedEntry() const
{
    const int row = ActionsLST->ListIndex();
    if (row < 0 || static_cast<std::size_t>(row) >= ActionList.size())
        return nullptr;
    return dynamic_cast<ReplaceAction*>(ActionList[static_cast<std::size_t>(row)].get());
}

// Follows each write to an entry. The repaint is asked for explicitly because
// ActionsLST_CellTextPaint draws from the entry itself, options included, and not from the row's
// text.
void EditReplacePresetWD::refreshSelectedRow()
{
    const int row = ActionsLST->ListIndex();
    if (ReplaceAction* entry = selectedEntry())
        ActionsLST->item(row)->setText(Utf8ToQString(entry->getDescriptiveText()));
    ActionsLST->viewport()->update();
}

void EditReplacePresetWD::NewReplaceBTN_Action()
{
    // The entry starts with empty texts and both options off. addAction puts it at the end, so
    // with two entries already there the new one is selected as row 2 and the selection change
    // empties the fields. Enabling the controls matters for the first entry, when they were
    // disabled.
    addAction(std::make_shared<ReplaceAction>(std::string(), std::string(), false, false));
    ActionsLST->setListIndex(ActionsLST->count() - 1);
    enableEntryControls(true);
}

// The selection has already moved when this runs, so a handler set off by SetText or setChecked
// finds the same entry and stores the value just loaded. The copy keeps the four values steady
// meanwhile. With no entry selected those handlers find null, so emptying the controls changes no
// entry.
void EditReplacePresetWD::ActionsLST_Change()
{
    if (ReplaceAction* entry = selectedEntry()) {
        // Each control's own handler writes the entry's value back into it.
        const ReplaceAction values = *entry;
        ReplaceFLD->SetText(values.replaceT);
        WithFLD->SetText(values.swith);
        RegularExpressionCHK->setChecked(values.isRegEx);
        MatchCaseCHK->setChecked(values.matchCase);
        return;
    }
    ReplaceFLD->SetText({});
    WithFLD->SetText({});
    RegularExpressionCHK->setChecked(false);
    MatchCaseCHK->setChecked(false);
}

void EditReplacePresetWD::ReplaceFLD_TextChange()
{
    if (ReplaceAction* entry = selectedEntry()) {
        entry->replaceT = ReplaceFLD->Text();
        refreshSelectedRow();
    }
}

void EditReplacePresetWD::WithFLD_TextChange()
{
    if (ReplaceAction* entry = selectedEntry()) {
        entry->swith = WithFLD->Text();
        refreshSelectedRow();
    }
}

void EditReplacePresetWD::RegularExpressionCHK_Action()
{
    if (ReplaceAction* entry = selectedEntry()) {
        entry->isRegEx = RegularExpressionCHK->isChecked();
        refreshSelectedRow();
    }
}

void EditReplacePresetWD::MatchCaseCHK_Action()
{
    if (ReplaceAction* entry = selectedEntry()) {
        entry->matchCase = MatchCaseCHK->isChecked();
        refreshSelectedRow();
    }
}

void EditReplacePresetWD::ActionsLST_CellTextPaint(QPainter& g, int row)
{
    // For a moment during a removal the list has one row more than ActionList; the check keeps a
    // row without an entry from reading past the end.
    if (row < 0 || static_cast<std::size_t>(row) >= ActionList.size())
        return;
    if (const auto* entry = dynamic_cast<const ReplaceAction*>(ActionList[static_cast<std::size_t>(row)].get()))
        DrawReplaceAction(g, *entry);
}

void EditReplacePresetWD::DrawReplaceAction(QPainter& g, const ReplaceAction& action)
{
    Guarded("EditReplacePresetWD.DrawReplaceAction", [&] {
        g.save();
        QFont font = Globals::SystemFont(QStringLiteral("System"));
        // Height and ascent come from the regular face, before the font is made bold, so labels
        // and values share their baselines.
        const QFontMetrics metrics(font);
        const int h = metrics.height();
        const int a = metrics.ascent();
        font.setBold(true);
        g.setFont(font);
        g.setPen(QColor(0, 0, 0));
        const std::string replaceLabel = Locales::kEditReplacePresetWDReplaceTEXT();
        const std::string withLabel = Locales::kEditReplacePresetWDWithTEXT();
        g.drawText(5, a + h, WithoutFirstAmpersand(replaceLabel));
        g.drawText(5, a + 2 * h, WithoutFirstAmpersand(withLabel));
        // Measured on the labels as they stand, with one blank, in bold.
        const QFontMetricsF bold(font);
        // Rounded up so that the value clears its label: a width of 41.3 becomes 42, and the text
        // begins at 5 + 42 = 47.
        const int wR = static_cast<int>(std::ceil(bold.horizontalAdvance(Utf8ToQString(replaceLabel) + QLatin1Char(' '))));
        const int wW = static_cast<int>(std::ceil(bold.horizontalAdvance(Utf8ToQString(withLabel) + QLatin1Char(' '))));
        font.setBold(false);
        g.setFont(font);
        g.drawText(5 + wR, a + h, Utf8ToQString(action.replaceT));
        g.drawText(5 + wW, a + 2 * h, Utf8ToQString(action.swith));
        int line = 4;
        if (action.isRegEx)
            g.drawText(5, a + line++ * h, Utf8ToQString(Locales::kEditReplacePresetWDRegularExpressionCHK()));
        if (action.matchCase)
            g.drawText(5, a + line * h, Utf8ToQString(Locales::kEditReplacePresetWDMatchCaseCHK()));
        g.restore();
    });
}

// Returns true only when a row was removed. With three entries and row 1 selected, the second
// entry and its row go, no row is selected afterwards and the controls are emptied; CheckOkEnable
// switches OK off once no entry is left.
bool EditReplacePresetWD::ActionsLST_KeyDown(QKeyEvent& key)
{
    bool removed = false;
    // Keypad Enter and Backspace remove the selected entry; Return stays the
    // default button's, and forward Delete removes nothing.
    if (key.key() == Qt::Key_Enter || key.key() == Qt::Key_Backspace) {
        const int row = ActionsLST->ListIndex();
        if (row != -1) {
            {
                // While the entry and its row go, no selection change may
                // load an entry into the controls (they would write it into
                // another); afterwards no row is selected.
                const QSignalBlocker quiet(ActionsLST);
                removeAction(row);
                delete ActionsLST->takeItem(row);
                ActionsLST->setListIndex(-1);
            }
            // Called by hand, since the list's selection signal was blocked during the removal.
            ActionsLST_Change();
            CheckOkEnable();
            removed = true;
        }
    }
    if (ActionsLST->count() == 0)
        enableEntryControls(false);
    // The key that removed the entry does not also confirm the editor.
    return removed;
}

std::unique_ptr<EditPresetWindow> EditReplacePresetOpener::editPreset(PresetsFile* file, const std::string& name,
                                                                      std::int32_t idx, QWidget* parent)
{
    // The caller owns the editor through the returned pointer; a child widget deleted that way
    // takes itself out of its parent. The constructor has already filled the editor, so it only
    // needs showing.
    return Guarded("EditReplacePresetOpener.editPreset", [&]() -> std::unique_ptr<EditPresetWindow> {
        return std::make_unique<EditReplacePresetWD>(file, name, idx, parent);
    });
}
