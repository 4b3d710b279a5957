/*
 * Ties a catalogue entry to its editor: the entry takes its caption from the filter, listens to
 * itself, and when pressed gives the editor a new action for that filter.
 */
#include "editors/AddActionToList.h"

#include "editors/EditCommandPresetWD.h"
#include "engine/TextFilter.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "errors/QtTextConversion.h"
#include "presets/CommandTextAction.h"

namespace {

QString FilterName(const std::shared_ptr<TextFilter>& filter)
{
    if (!filter)
        throw NilObjectException("AddActionToList: no filter");
    return Utf8ToQString(filter->getName());
}

} // namespace

// The base is initialised before the members, so FilterName reads the parameter before it is moved
// from.
AddActionToList::AddActionToList(std::shared_ptr<TextFilter> filter, EditCommandPresetWD* w)
    : FilterSelectorElement(FilterName(filter), QString()), filter(std::move(filter)), w(w)
{
    Guarded("AddActionToList.Constructor", [&] { setActionListener(this); });
}

bool AddActionToList::Action()
{
    return Guarded("AddActionToList.Action", [&] {
        // The QPointer turns null once the editor is destroyed; a press then adds nothing.
        if (w)
            w->addAction(std::make_shared<CommandPresetTextAction>(filter, 0));
        return true;
    }, true);
}
