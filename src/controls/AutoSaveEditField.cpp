#include "controls/AutoSaveEditField.h"

#include "errors/GuardedHandler.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QEvent>

AutoSaveEditField::AutoSaveEditField(const QString& name, int index, QWidget* parent)
    : SelectAllTextArea(parent), index_(index)
{
    setObjectName(name);
    Open();
    AutoSaveCloser::Register(this, this);
}

AutoSaveEditField::~AutoSaveEditField()
{
    AutoSaveCloser::Unregister(this);
}

bool AutoSaveEditField::event(QEvent* e)
{
    // Moved into another window: its closer stores the text from now on.
    if (e->type() == QEvent::ParentChange)
        AutoSaveCloser::Register(this, this);
    return SelectAllTextArea::event(e);
}

void AutoSaveEditField::Open()
{
    GuardedHandler("AutoSaveEditField.Open", [this] {
        const std::string key = AutoSaveCloser::Key(objectName(), index_);
        const PrefRef value = CFPreferencesMBS::Shared().CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
        if (value && value->kind() == PrefValue::Kind::String)
            SetText(value->stringValue());
    });
}

void AutoSaveEditField::Close()
{
    GuardedHandler("AutoSaveEditField.Close", [this] {
        const std::string key = AutoSaveCloser::Key(objectName(), index_);
        CFPreferencesMBS::Shared().SetAppValue(key, PrefValue::MakeString(Text()),
                                               CFPreferencesMBS::kCurrentApplication);
    });
}
