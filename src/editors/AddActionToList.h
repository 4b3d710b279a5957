#pragma once

#include "controls/FilterSelectorActionListener.h"
#include "controls/FilterSelectorElement.h"

#include <QPointer>

#include <memory>

class EditCommandPresetWD;
class TextFilter;

// One filter of the command preset editor's catalogue: pressing it appends a
// step of that filter to the preset. It acts as a button, never shown pressed
// or selected, so the same filter can be added again.
class AddActionToList : public FilterSelectorElement, public FilterSelectorActionListener
{
public:
    AddActionToList(std::shared_ptr<TextFilter> filter, EditCommandPresetWD* w);

    bool Action() override;

    const std::shared_ptr<TextFilter>& getFilter() const { return filter; }

private:
    // The registry's own instance, not a copy.
    std::shared_ptr<TextFilter> filter;
    QPointer<EditCommandPresetWD> w;
};
