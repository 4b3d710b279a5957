#pragma once

#include "controls/FilterSelectorActionListener.h"
#include "controls/FilterSelectorElement.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class PresetsFile;
class QWidget;
class TextActionTarget;

// One preset of the presets list: pressing it runs every action of the preset
// over the document's text (the selection, or the whole text) and hands the
// result back once, as one change. It is its own element's listener.
class ApplyPresetFilterSelectorElement : public FilterSelectorElement, public FilterSelectorActionListener
{
public:
    ApplyPresetFilterSelectorElement(const QString& name, std::int32_t idx, PresetsFile* file,
                                     TextActionTarget* cleaner);

    // Answers true: the element is never shown pressed. A replace entry that
    // stops the preset (an invalid pattern) shows its message and leaves the
    // text as it was.
    bool Action() override;

    // The control whose window shows the message of a stopped preset.
    QPointer<QWidget> messageParent;

    // Shows a plain message box; tests put in their own.
    using MessageBox = std::function<void(QWidget* parent, const QString& text)>;
    static MessageBox SetMessageBox(MessageBox box);

private:
    TextActionTarget* cleaner;
    PresetsFile* file;
    std::int32_t idx;
};
