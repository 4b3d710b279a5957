/*
 * Ties a check box to a Boolean in the preferences: the constructor applies the stored value and
 * registers the box with its window's closer, which later calls Close to store the state. Mouse
 * presses first pass through DoMouseDown, which a subclass can override to keep them from the box.
 */
#include "controls/AutoSavePropertyCheckBox.h"

#include "errors/GuardedHandler.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QEvent>
#include <QMouseEvent>

AutoSavePropertyCheckBox::AutoSavePropertyCheckBox(const QString& name, int index, const QString& text,
                                                   QWidget* parent)
    : QCheckBox(text, parent), index_(index)
{
    // OpenValue builds the preference key from the object name, so the name comes first.
    setObjectName(name);
    OpenValue();
    AutoSaveCloser::Register(this, this);
}

AutoSavePropertyCheckBox::~AutoSavePropertyCheckBox()
{
    AutoSaveCloser::Unregister(this);
}

bool AutoSavePropertyCheckBox::event(QEvent* e)
{
    // Qt sends ParentChange after the move, so window() already answers the new window and
    // Register finds or makes the closer there.
    if (e->type() == QEvent::ParentChange)
        AutoSaveCloser::Register(this, this);
    return QCheckBox::event(e);
}

void AutoSavePropertyCheckBox::OpenValue()
{
    GuardedHandler("AutoSavePropertyCheckBox.Open", [this] {
        const std::string key = AutoSaveCloser::Key(objectName(), index_);
        const PrefRef value = CFPreferencesMBS::Shared().CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
        if (value && value->kind() == PrefValue::Kind::Boolean)
            setChecked(value->booleanValue());
        // Raised whether or not a stored value was found; the check above guards only setChecked.
        emit Open();
    });
}

void AutoSavePropertyCheckBox::Close()
{
    GuardedHandler("AutoSavePropertyCheckBox.Close", [this] {
        const std::string key = AutoSaveCloser::Key(objectName(), index_);
        CFPreferencesMBS::Shared().SetAppValue(key, PrefValue::MakeBoolean(isChecked()),
                                               CFPreferencesMBS::kCurrentApplication);
    });
}

bool AutoSavePropertyCheckBox::DoMouseDown()
{
    return false;
}

void AutoSavePropertyCheckBox::mousePressEvent(QMouseEvent* e)
{
    const bool taken = GuardedHandler("AutoSavePropertyCheckBox.MouseDown", [this] { return DoMouseDown(); });
    // A press that was taken never reaches QCheckBox, so the box does not toggle.
    if (taken) {
        e->accept();
        return;
    }
    QCheckBox::mousePressEvent(e);
}
