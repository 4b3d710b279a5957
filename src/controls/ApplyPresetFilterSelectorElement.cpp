#include "controls/ApplyPresetFilterSelectorElement.h"

#include "controls/PlainMessage.h"
#include "controls/FilterSelector.h"
#include "errors/QtTextConversion.h"

#include "controls/TextActionTarget.h"
#include "errors/core/AbortCleaningException.h"
#include "errors/core/Guarded.h"
#include "presets/PresetsFile.h"


namespace {

ApplyPresetFilterSelectorElement::MessageBox& CurrentMessageBox()
{
    static ApplyPresetFilterSelectorElement::MessageBox box = ShowPlainMessage;
    return box;
}

} // namespace

ApplyPresetFilterSelectorElement::ApplyPresetFilterSelectorElement(const QString& name, std::int32_t idx,
                                                                   PresetsFile* file, TextActionTarget* cleaner)
    : FilterSelectorElement(name, QString()), cleaner(cleaner), file(file), idx(idx)
{
    Guarded("ApplyPresetFilterSelectorElement.Constructor", [&] { setActionListener(this); });
}

ApplyPresetFilterSelectorElement::MessageBox ApplyPresetFilterSelectorElement::SetMessageBox(MessageBox box)
{
    MessageBox previous = std::move(CurrentMessageBox());
    CurrentMessageBox() = box ? std::move(box) : MessageBox(ShowPlainMessage);
    return previous;
}

bool ApplyPresetFilterSelectorElement::Action()
{
    // No guard of its own: any other failure goes on to the list, which
    // drops it with the document's text untouched.
    // Over the document window, never over the list: the window disables
    // its list while another window (a message) is in front, and a message
    // over a disabled control would take no key and no click.
    QWidget* window = messageParent ? messageParent->window() : nullptr;
    try {
        // Read anew at every press: the presets may have changed since. An
        // action the file cannot read is told of, one message each, over the
        // window, and left out.
        std::vector<TextActionRef> actions;
        {
            const PresetsAlerts::ScopedHandler alerts(
                [window](const PresetsAlert& alert) { CurrentMessageBox()(window, TableText(alert.text())); });
            actions = file->getActionsForPreset(idx);
        }
        const auto runAll = [&](const std::string& text) {
            // The first step reads the text itself: a copy of it to start
            // from would be one more whole copy in fresh memory.
            FilterOutput output;
            bool first = true;
            for (const auto& action : actions) {
                if (action) {
                    FilterOutput step = action->run(first ? text : output.text);
                    first = false;
                    output.text = std::move(step.text);
                    // After a line-break filter, the line ends stay the ones it wrote.
                    output.ownLineEnds = output.ownLineEnds || step.ownLineEnds;
                }
            }
            if (first)
                output.text = text;
            return output;
        };
        // One change, however many actions ran, also on an empty text.
        if (cleaner)
            cleaner->CleanWith(runAll, {}, weak_from_this().lock(), true);
        return true;
    } catch (const AbortCleaningException& abort) {
        CurrentMessageBox()(window, TableText(abort.Message()));
        // Nothing was applied, so nothing is to be shown as applied.
        return true;
    }
}
