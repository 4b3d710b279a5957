#pragma once

#include "controls/TextActionTarget.h"
#include "controls/core/UndoItem.h"
#include "document/core/FilterUsageCounts.h"
#include "engine/TextCleaner.h"

#include <cstdint>
#include <memory>
#include <string>

class FilterSelector;
class FilterSelectorElement;
class PresetsManager;
class TextActionListener;
class UndoableTextArea;

// The document window's filter list and preset list, and what a press on
// them does: the pressed element hands over what to run; this part takes the
// text to clean from the text area, runs it through the cleaner and puts the
// result in place as one undo step that carries the element. An element keeps
// its used mark while one of its changes is applied: undoing the last takes
// the mark away, redoing one puts it back, a paste or an emptied text forgets
// them all.
class FilterLists : public TextActionTarget
{
public:
    FilterLists(UndoableTextArea& field, FilterSelector& commands, FilterSelector& presets,
                PresetsManager& presetsManager);
    ~FilterLists() override;
    FilterLists(const FilterLists&) = delete;
    FilterLists& operator=(const FilterLists&) = delete;

    // Fills the filter list with its sections and draws it, then has the
    // presets manager fill the preset list.
    void Open();

    // TextActionTarget: one press.
    bool CleanWith(const Transform& transform, const LineFeedTransform& onLineFeeds,
                   const std::shared_ptr<FilterSelectorElement>& element, bool emptyToo) override;

    // The text to clean: the selection, or the whole text when nothing is
    // selected; its range goes to `range`.
    // The whole text is the text area's own UTF-8, shared, not a copy.
    SharedUtf8 Cleaner_BeforeCleaning(TextCleaner::Range& range);
    // Puts the cleaned text in place of `range` as one undo step carrying
    // `element`, counts the element's use, selects the new text when only a
    // part was cleaned and keeps the scroll position.
    // The text is kept as the text area's new UTF-8, not copied. False, with
    // nothing changed or counted, when the text area refuses the text.
    bool Cleaner_CleaningDone(std::string text, const std::shared_ptr<FilterSelectorElement>& element,
                              const TextCleaner::Range& range);

    // How many changes of `element` are applied to the text now.
    std::int32_t increaseFilterUsageCount(const FilterSelectorElement* element);
    std::int32_t decreaseFilterUsageCount(const FilterSelectorElement* element);
    void resetFilterUsageCount();
    std::int32_t FilterUsageCount(const FilterSelectorElement* element) const;

    // The text area's undo and redo of a change, and its paste.
    void MainFLD_Undone(const UndoAttachmentRef& attachment);
    void MainFLD_Redone(const UndoAttachmentRef& attachment);
    void MainFLD_ResetFilters();
    // The text became empty: every used mark and count goes.
    void ForgetMarks();

    // The action behind "Fix all", which the toolbar's Action menu runs too.
    TextActionListener* FixAllListener() const { return fixAllListener_.get(); }

private:
    void Cleaner_InitFilters();
    void MainPresetsManager_Open();

    UndoableTextArea& field_;
    FilterSelector& commands_;
    FilterSelector& presets_;
    PresetsManager& presetsManager_;
    TextCleaner cleaner_;
    FilterUsageCounts counts_;
    std::shared_ptr<TextActionListener> fixAllListener_;
};
