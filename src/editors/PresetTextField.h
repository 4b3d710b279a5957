#pragma once

#include "controls/SelectAllEditField.h"
#include "presets/PresetsAlerts.h"

#include <functional>
#include <optional>
#include <string_view>

// A text field of the preset editors whose text goes into a preset file: a
// preset's name, or the find or replacement text of a replace entry. An edit
// of the user (typing, pasting, dropping) that would leave a text the file
// cannot hold (a character Mac OS Roman has none for, or too long for its
// field) is refused as it is made, with the message; the text stays as it
// was. Text set by the program is taken as it is.
class PresetTextField : public SelectAllEditField
{
    Q_OBJECT

public:
    using Check = std::function<std::optional<PresetsAlert>(std::string_view text)>;

    PresetTextField(Check check, QWidget* parent = nullptr);

protected:
    void PerformUserEdit(const UserEdit& edit) override;
    bool MenuEditPaste() override;

private:
    // True when the text with `edit` made is one the file can hold; otherwise
    // the user is told why.
    bool accepts(const UserEdit& edit) const;

    Check check;
};
