/*
 * Builds and runs the editor window of a command preset: a name field, the list of the preset's
 * steps and a scrolling catalogue of filters, with a splitter between list and catalogue. The
 * constructor creates the controls and then calls Event_Open. The catalogue is filled while the
 * controls are created, from a fixed table of ids looked up in Globals::TextFilterMap, so that map
 * must be built before a window is made. A pressed catalogue entry comes back to the window
 * through addAction, while a key press in the list removes a step.
 */
#include "editors/EditCommandPresetWD.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorSection.h"
#include "controls/GlobalsGraphics.h"
#include "controls/WindowTitles.h"
#include "editors/AddActionToList.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"
#include "errors/QtTextConversion.h"
#include "platform/WindowControls.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

const std::vector<EditCommandPresetWD::CatalogueSection>& EditCommandPresetWD::Catalogue()
{
    // Built on the first call and shared by later windows. It holds the title functions, not their
    // texts, so each window asks for its captions when it fills its catalogue. The order here is
    // the order in which sections and filters are added; the flag is passed on as isLast, so a
    // section put after the final one has to take it over.
    static const std::vector<CatalogueSection> sections = {
        {Locales::kMainWDFixSECTION, false,
         {"TFFixParagraphs", "TFFixSpaces", "CTFReplaceTabsWithSpaces", "CTFReplaceSpacesWithTabs",
          "TFRemoveQuotingCharacters", "TFAddQuotingCharacters", "TFRemoveReturns", "TFRemoveMultiReturns"}},
        {Locales::kMainWDTransformSECTION, false,
         {"TFConvertSmartQuotes", "TFConvertStraightQuotes", "CTFShiftTextRight", "CTFShiftTextLeft",
          "TFSortLinesAsc", "TFSortLinesDesc", "TFRemoveDuplicateLines"}},
        {Locales::kMainWDTextCaseSECTION, false,
         {"TFCapitalizeSentences", "TFCapitalizeWords", "TFUppercase", "TFLowercase", "TFrAndOMCasE"}},
        {Locales::kMainWDConvertSECTION, false,
         {"TFConvertLineBreaksCR", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF", "TFRot13", "TFToEllipsis",
          "TFFromEllipsis", "TFEncodingMac2Win", "TFEncodingWin2Mac", "TFStripNonAscii"}},
        {Locales::kMainWDReverseSECTION, false, {"TFReverseChar", "TFReverseEachWord", "TFReverseWords"}},
        {Locales::kMainWDFunSECTION, true, {"TFupsideDown", "TFMirror"}},
    };
    return sections;
}

EditCommandPresetWD::EditCommandPresetWD(PresetsFile* file, const std::string& name, std::int32_t idx,
                                         QWidget* parent)
    : EditPresetWindow(file, name, idx, parent)
{
    // The controls come first because Open writes into the name field. Both calls stand here
    // rather than in the base constructor, where a virtual call would not yet reach this class.
    CreateControls();
    Event_Open();
}

void EditCommandPresetWD::CreateControls()
{
    setObjectName(QStringLiteral("EditCommandPresetWD"));
    untitled = WindowTitles::FromCaption(Locales::kMainWDActionPresetsTXT());
    setFixedSize(493, 409);
    auto* controls = new WindowControls(this);
    controls->SetFrame(1);
    const ControlLocks none;
    const auto system = Globals::SystemFont(QStringLiteral("System"));
    setFont(system);

    text = new AccKeyActionStaticText(Utf8ToQString(Locales::kEditPresetWindowPresetName()), this);
    text->setTextFormat(Qt::PlainText);
    controls->Place(text, "text", ControlKind::StaticText, {20, 14, 161, 20}, none);

    PresetNameEDIT = new PresetTextField(PresetsAlerts::NameProblem, this);
    controls->Place(PresetNameEDIT, "PresetNameEDIT", ControlKind::EditField, {193, 12, 200, 22},
                    ControlLock::Left | ControlLock::Right);
    connect(PresetNameEDIT, &SelectAllEditField::TextChange, this, [this] {
        GuardedHandler("EditCommandPresetWD.PresetNameEDIT.TextChange", [this] { PresetNameEDIT_TextChange(); });
    });

    ActionsLST = new PresetActionsList(this);
    controls->Place(ActionsLST, "ActionsLST", ControlKind::Listbox, {20, 46, 200, 316},
                    ControlLock::Left | ControlLock::Top | ControlLock::Bottom);
    ActionsLST->DragReorderRows = [this](int newPosition) {
        GuardedHandler("EditCommandPresetWD.ActionsLST.DragReorderRows",
                       [&] { ActionsLST_DragReorderRows(newPosition); });
    };
    // Unlike the drag callback, this one returns a value: true means the key has been used up.
    ActionsLST->KeyDown = [this](QKeyEvent& key) {
        return GuardedHandler("EditCommandPresetWD.ActionsLST.KeyDown", [&] { return ActionsLST_KeyDown(key); });
    };
    GuardedHandler("EditCommandPresetWD.ActionsLST.Open", [this] { ActionsLST_Open(); });

    CancelBTN = new QPushButton(Utf8ToQString(Locales::kEditPresetWindowCancel()), this);
    // In a dialog an auto-default button becomes the default one while it has the focus. Switching
    // that off on both buttons leaves Return with OkBTN.
    CancelBTN->setAutoDefault(false);
    controls->Place(CancelBTN, "CancelBTN", ControlKind::PushButton, {20, 369, 100, 20}, none);
    connect(CancelBTN, &QPushButton::clicked, this,
            [this] { GuardedHandler("EditCommandPresetWD.CancelBTN.Action", [this] { CancelBTN_Action(); }); });

    OkBTN = new QPushButton(Utf8ToQString(Locales::kEditPresetWindowOK()), this);
    OkBTN->setAutoDefault(false);
    OkBTN->setDefault(true);
    // Open returns early for idx -1, without CheckOkEnable, so a new preset starts with this
    // button disabled.
    OkBTN->setEnabled(false);
    controls->Place(OkBTN, "OkBTN", ControlKind::PushButton, {381, 369, 100, 20}, none);
    connect(OkBTN, &QPushButton::clicked, this,
            [this] { GuardedHandler("EditCommandPresetWD.OkBTN.Action", [this] { OkBTN_Action(); }); });

    // Created before the catalogue, because ActionsFilterSelector_Open, called further down, hands
    // this bar over to it.
    ActionsScroll = new QScrollBar(Qt::Vertical, this);
    ActionsScroll->setRange(0, 100);
    ActionsScroll->setSingleStep(1);
    ActionsScroll->setPageStep(20);
    ActionsScroll->setTracking(true);
    controls->Place(ActionsScroll, "ActionsScroll", ControlKind::ScrollBar, {463, 46, 16, 316},
                    ControlLock::Top | ControlLock::Right | ControlLock::Bottom);

    ActionsFilterSelector = new FilterSelector(this);
    // A click in the catalogue leaves the keyboard focus where it was, in the name field or the
    // list.
    ActionsFilterSelector->setFocusPolicy(Qt::NoFocus);
    controls->Place(ActionsFilterSelector, "ActionsFilterSelector", ControlKind::Canvas, {234, 46, 230, 316},
                    ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);
    GuardedHandler("EditCommandPresetWD.ActionsFilterSelector.Open", [this] { ActionsFilterSelector_Open(); });

    // The bar takes the controls that touch it: the list on its left, the
    // catalogue on its right.
    theSplitter = new SmartSplitter(this);
    // Neighbouring frames share one pixel column: the list covers x 20 to 219, this bar 219 to
    // 234, the catalogue 234 to 463 and the scroll bar 463 to 478. When one frame changes, its
    // neighbours must follow or they no longer touch.
    controls->Place(theSplitter, "theSplitter", ControlKind::Canvas, {219, 46, 16, 316},
                    ControlLock::Top | ControlLock::Bottom);
    connect(theSplitter, &SmartSplitter::Moved, this, [this](int delta) {
        GuardedHandler("EditCommandPresetWD.theSplitter.Moved", [&] { theSplitter_Moved(delta); });
    });

    // Each pair starts where the previous one ended, which makes a single chain. The catalogue is
    // left out as it takes no focus.
    setTabOrder(PresetNameEDIT, ActionsLST);
    setTabOrder(ActionsLST, CancelBTN);
    setTabOrder(CancelBTN, OkBTN);
    setTabOrder(OkBTN, ActionsScroll);
}

void EditCommandPresetWD::ActionsLST_Open()
{
    // Three lines tall, holding one line of text.
    ActionsLST->setDefaultRowHeight(3 * Globals::GetSystemStringHeight(QStringLiteral("System")));
}

void EditCommandPresetWD::ActionsFilterSelector_Open()
{
    if (!Globals::TextFilterMap)
        throw NilObjectException("EditCommandPresetWD: the filter registry is not built");
    for (const CatalogueSection& entry : Catalogue()) {
        auto section = std::make_shared<FilterSelectorSection>(Utf8ToQString(entry.title({})), entry.isLast);
        for (const char* id : entry.ids)
            addToFilterSelector(Globals::TextFilterMap->Value(id), *section);
        ActionsFilterSelector->add(section);
    }
    // The catalogue follows its bar's value itself.
    ActionsFilterSelector->theScroll(ActionsScroll);
    // Called once, after all sections and the scroll bar have been handed over.
    ActionsFilterSelector->updateList();
}

void EditCommandPresetWD::addToFilterSelector(const std::shared_ptr<TextFilter>& filter,
                                              FilterSelectorSection& section)
{
    // Entries are made anew for each window because each points back to its own editor; the filter
    // inside is the shared one from the map.
    Guarded("EditCommandPresetWD.addToFilterSelector",
            [&] { section.add(std::make_shared<AddActionToList>(filter, this)); });
}

void EditCommandPresetWD::Open()
{
    Guarded("EditCommandPresetWD.Open", [&] {
        // With idx -1 nothing is loaded: name, steps and OK button stay as CreateControls left
        // them.
        if (idx == -1)
            return;
        PresetNameEDIT->SetText(name);
        // Typing straight away replaces the whole old name.
        PresetNameEDIT->selectAll();
        updateList();
        CheckOkEnable();
    });
}

bool EditCommandPresetWD::ActionsLST_KeyDown(QKeyEvent& key)
{
    // Keypad Enter and Backspace remove the selected step; Return stays the
    // default button's, and forward Delete removes nothing.
    if (key.key() != Qt::Key_Enter && key.key() != Qt::Key_Backspace)
        return false;
    const int row = ActionsLST->ListIndex();
    // With no step selected the key is reported as unused.
    if (row == -1)
        return false;
    // The same index serves the stored steps and the list rows, so both removals belong together;
    // doing only one would leave later rows pointing at the wrong steps.
    removeAction(row);
    // takeItem gives up ownership of the item, so it has to be deleted here.
    delete ActionsLST->takeItem(row);
    // The list would select the row that takes the removed one's place.
    ActionsLST->setListIndex(-1);
    CheckOkEnable();
    // The key that removed the step does not also confirm the editor.
    return true;
}

// The catalogue is passed the size it already has, since width() includes the move. From 230 wide,
// a delta of 10 leaves width() at 220; subtracting delta again would wrongly give 210.
void EditCommandPresetWD::theSplitter_Moved(int delta)
{
    // The bar lies on the catalogue's left: the catalogue is now narrower by delta.
    ActionsFilterSelector->resizeTo(ActionsFilterSelector->width(), ActionsFilterSelector->height());
    (void)delta;
}

// The window comes back with its controls built and Event_Open already run. The caller owns it
// through the returned pointer and should destroy it before the parent, since a Qt parent deletes
// its children too.
std::unique_ptr<EditPresetWindow> EditCommandPresetOpener::editPreset(PresetsFile* file, const std::string& name,
                                                                      std::int32_t idx, QWidget* parent)
{
    return Guarded("EditCommandPresetOpener.editPreset", [&]() -> std::unique_ptr<EditPresetWindow> {
        return std::make_unique<EditCommandPresetWD>(file, name, idx, parent);
    });
}
