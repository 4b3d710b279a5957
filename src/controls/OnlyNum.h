#pragma once

#include "controls/SelectAllEditField.h"

// A field for whole numbers: refuses, as they are typed, the keys that
// cannot belong to a signed number (and, while IsDecimal is set, lets the
// decimal separators through). It looks at each key alone, so signs and
// separators are accepted anywhere; pasted text is not filtered.
class OnlyNum : public SelectAllEditField
{
    Q_OBJECT
public:
    explicit OnlyNum(QWidget* parent = nullptr) : SelectAllEditField(parent) {}

protected:
    // True keeps the key from the field.
    bool KeyDown(const QKeyEvent& key, const UserEdit* edit) override;

    bool IsDecimal = false;
};
