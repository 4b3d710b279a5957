/*
 * Runs filters and presets over the text area and keeps the used marks of the list elements in
 * step with undo. Open fills the command list from a fixed table, then ties in the presets
 * manager. A run goes from CleanWith through Cleaner_BeforeCleaning, which picks the range and its
 * text, to Cleaner_CleaningDone, which counts the use and replaces the range as one undo step
 * carrying the element. Undo and redo events hand that element back, and counts_ decides whether
 * its mark changes.
 */
#include "document/FilterLists.h"

#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/PresetsManager.h"
#include "controls/TextActionListener.h"
#include "controls/UndoableTextArea.h"
#include "document/Caption.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/GuardedHandler.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "texts/Locales.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>

#include <vector>

namespace {

struct SectionRow
{
    std::string (*title)(std::string_view);
    std::vector<const char*> ids; // null: the window's own "Fix all"
};

// The table is built on the first call and then reused. Its row order is the order in which
// sections are added, and every id that is not null must be a key of Globals::TextFilterMap, or
// filling the list throws.
const std::vector<SectionRow>& FilterSections()
{
    static const std::vector<SectionRow> sections = {
        {&Locales::kMainWDQuickCleanSECTION, {nullptr}},
        {&Locales::kMainWDFixSECTION,
         {"TFFixParagraphs", "TFFixSpaces", "CTFReplaceTabsWithSpaces", "CTFReplaceSpacesWithTabs",
          "TFRemoveQuotingCharacters", "TFAddQuotingCharacters", "TFRemoveReturns", "TFRemoveMultiReturns"}},
        {&Locales::kMainWDTransformSECTION,
         {"TFConvertSmartQuotes", "TFConvertStraightQuotes", "CTFShiftTextRight", "CTFShiftTextLeft",
          "TFSortLinesAsc", "TFSortLinesDesc", "TFRemoveDuplicateLines"}},
        {&Locales::kMainWDTextCaseSECTION,
         {"TFCapitalizeSentences", "TFCapitalizeWords", "TFUppercase", "TFLowercase", "TFrAndOMCasE"}},
        {&Locales::kMainWDConvertSECTION,
         {"TFConvertLineBreaksCR", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF", "TFRot13", "TFToEllipsis",
          "TFFromEllipsis", "TFEncodingMac2Win", "TFEncodingWin2Mac", "TFStripNonAscii"}},
        {&Locales::kMainWDReverseSECTION, {"TFReverseChar", "TFReverseEachWord", "TFReverseWords"}},
        {&Locales::kMainWDFunSECTION, {"TFupsideDown", "TFMirror"}},
    };
    return sections;
}

// What a change made through a list carries in its undo record: the element
// that made it. Held weakly, so that a preset list rebuilt since then leaves
// the record harmless.
class ElementAttachment : public UndoAttachment
{
public:
    explicit ElementAttachment(std::weak_ptr<FilterSelectorElement> e) : element(std::move(e)) {}
    std::weak_ptr<FilterSelectorElement> element;
};

// The list element an undo record carries, while it still exists.
std::shared_ptr<FilterSelectorElement> CarriedElement(const UndoAttachmentRef& attachment)
{
    // A missing attachment, one of another type such as the paste marker, and an element that no
    // longer exists all give null here.
    auto* carried = dynamic_cast<ElementAttachment*>(attachment.get());
    return carried ? carried->element.lock() : nullptr;
}

} // namespace

FilterLists::FilterLists(UndoableTextArea& field, FilterSelector& commands, FilterSelector& presets,
                         PresetsManager& presetsManager)
    : field_(field), commands_(commands), presets_(presets), presetsManager_(presetsManager)
{
}

FilterLists::~FilterLists() = default;

void FilterLists::Open()
{
    GuardedHandler("MainWindow.Cleaner.Open", [this] {
        Cleaner_InitFilters();
        commands_.updateList();
    });
    GuardedHandler("MainWindow.MainPresetsManager.Open", [this] {
        // The manager gets its list and its cleaner here, before its own Open runs.
        MainPresetsManager_Open();
        presetsManager_.Open();
    });
}

void FilterLists::Cleaner_InitFilters()
{
    GuardedHandler("MainWindow.Cleaner.InitFilters", [this] {
        const auto& sections = FilterSections();
        for (std::size_t s = 0; s < sections.size(); ++s) {
            const SectionRow& row = sections[s];
            // The flag is true for the last section alone: with the seven rows above, s = 6 gives
            // 7 == 7. A row added at the end takes it over.
            auto section = std::make_shared<FilterSelectorSection>(Caption(row.title({})), s + 1 == sections.size());
            for (const char* id : row.ids) {
                if (!id) {
                    // This filter is made here instead of being looked up, so the row needs no
                    // registry. Its listener is also kept in a member, unlike those of the other
                    // rows.
                    fixAllListener_ = TextActionListener::Create(std::make_shared<SpecialTFFixAll>(), *section, this);
                    continue;
                }
                if (!Globals::TextFilterMap)
                    throw NilObjectException("the filter registry is not built");
                std::shared_ptr<TextFilter> filter = Globals::TextFilterMap->Value(id);
                // An id in the table without a registered filter stops the filling at this point;
                // sections added before it stay in the list.
                if (!filter)
                    throw NilObjectException(std::string("no filter ") + id);
                TextActionListener::Create(std::move(filter), *section, this);
            }
            commands_.add(section);
        }
    });
}

void FilterLists::MainPresetsManager_Open()
{
    GuardedHandler("MainWindow.MainPresetsManager.Open", [this] {
        presetsManager_.filterSel = &presets_;
        presetsManager_.cleaner = this;
    });
}

// Returns true when the cleaned text was put in, and false when there was nothing to clean or the
// text area refused the result. With emptyToo set, the transform runs on an empty text as well,
// for one that can produce text from nothing.
bool FilterLists::CleanWith(const Transform& transform, const LineFeedTransform& onLineFeeds,
                            const std::shared_ptr<FilterSelectorElement>& element, bool emptyToo)
{
    TextCleaner::Range range;
    std::string cleaned;
    {
        // The inner scope lets go of the shared old text before the replacement starts; the
        // cleaned result is a string of its own.
        const SharedUtf8 text = Cleaner_BeforeCleaning(range);
        if (text.Size() == 0 && !emptyToo)
            return false;
        cleaned = cleaner_.Clean(text.View(), transform, onLineFeeds);
    }
    return Cleaner_CleaningDone(std::move(cleaned), element, range);
}

SharedUtf8 FilterLists::Cleaner_BeforeCleaning(TextCleaner::Range& range)
{
    SharedUtf8 text;
    Guarded("MainWindow.Cleaner.BeforeCleaning", [&] {
        // The busy cursor lasts until the press that runs the filter has
        // been answered, also when the filter fails on its way.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors stack in Qt, so this one restore matches the one set above. The zero
        // timer fires once control is back in the event loop, and it is queued before the steps
        // below that might throw.
        QTimer::singleShot(0, &field_, [] { QGuiApplication::restoreOverrideCursor(); });
        range = TextCleaner::RangeToClean(field_.SelStart(), field_.SelLength(), field_.TextLength());
        // A selection yields just its own text, while no selection means the whole text. The range
        // is filled in for the caller, which passes it on to Cleaner_CleaningDone.
        text = field_.SelLength() != 0 ? field_.SharedTextMid(range.start, range.length)
                                       : SharedUtf8(field_.SharedText());
    });
    return text;
}

bool FilterLists::Cleaner_CleaningDone(std::string text, const std::shared_ptr<FilterSelectorElement>& element,
                                       const TextCleaner::Range& range)
{
    // A result the text area refuses (a line too long to show) leaves the
    // text, its undo and the element's count as they were.
    if (!field_.AcceptsText(range.start, range.length, text))
        return false;
    increaseFilterUsageCount(element.get());
    UndoAttachmentRef attachment;
    if (element)
        attachment = std::make_shared<ElementAttachment>(element);
    // A cleaned part stays selected; after the whole text the caret stays
    // where the new text leaves it.
    const bool partial = !(range.start == 0 && range.length == field_.TextLength());
    field_.ReplaceAsOneStep(range.start, range.length, SharedUtf8(std::move(text)), attachment,
                            partial ? SelectAfter::NewText : SelectAfter::Caret);
    QScrollBar* bar = field_.verticalScrollBar();
    bar->setValue(bar->value());
    return true;
}

std::int32_t FilterLists::increaseFilterUsageCount(const FilterSelectorElement* element)
{
    return GuardedHandler("MainWindow.increaseFilterUsageCount", [&]() -> std::int32_t {
        // A change made without a list element has nothing to count and answers 0.
        return element ? counts_.increaseFilterUsageCount(element) : 0;
    }, 0);
}

std::int32_t FilterLists::decreaseFilterUsageCount(const FilterSelectorElement* element)
{
    return GuardedHandler("MainWindow.decreaseFilterUsageCount",
                          [&]() -> std::int32_t { return counts_.decreaseFilterUsageCount(element); }, 0);
}

void FilterLists::resetFilterUsageCount()
{
    GuardedHandler("MainWindow.resetFilterUsageCount", [this] { counts_.resetFilterUsageCount(); });
}

std::int32_t FilterLists::FilterUsageCount(const FilterSelectorElement* element) const
{
    return counts_.count(element);
}

void FilterLists::MainFLD_Undone(const UndoAttachmentRef& attachment)
{
    GuardedHandler("MainWindow.MainFLD.Undone", [&] {
        // The local pointer keeps the element alive through the handler, even if a list drops it
        // meanwhile.
        const std::shared_ptr<FilterSelectorElement> element = CarriedElement(attachment);
        if (counts_.Undone(element.get()) != FilterUsageCounts::Mark::Cleared)
            return;
        element->selected = false;
        // The element may belong to either list, so both are refreshed.
        commands_.updateList();
        presets_.updateList();
    });
}

void FilterLists::MainFLD_Redone(const UndoAttachmentRef& attachment)
{
    GuardedHandler("MainWindow.MainFLD.Redone", [&] {
        const std::shared_ptr<FilterSelectorElement> element = CarriedElement(attachment);
        // Mirrors MainFLD_Undone: the element is marked again when the count reports Set, and any
        // other answer leaves both lists untouched.
        if (counts_.Redone(element.get()) != FilterUsageCounts::Mark::Set)
            return;
        element->selected = true;
        commands_.updateList();
        presets_.updateList();
    });
}

// Clears all marks of the command list and all counts together, where the undo and redo handlers
// above deal with the one element a record carries.
void FilterLists::MainFLD_ResetFilters()
{
    GuardedHandler("MainWindow.MainFLD.ResetFilters", [this] {
        commands_.deselectAllElements();
        resetFilterUsageCount();
    });
}

void FilterLists::ForgetMarks()
{
    for (const FilterSelector* list : {&commands_, &presets_}) {
        for (const auto& section : list->getSections()) {
            for (const auto& element : section->getElements()) {
                // The counts tell which elements were marked through use, so they must be read
                // before the reset below. A selected element with a count of 0 keeps its
                // selection.
                if (counts_.count(element.get()) > 0)
                    element->selected = false;
            }
        }
    }
    counts_.resetFilterUsageCount();
    commands_.updateList();
}
