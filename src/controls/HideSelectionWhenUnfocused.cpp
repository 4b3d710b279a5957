#include "controls/HideSelectionWhenUnfocused.h"

#include <QEvent>
#include <QWidget>

HideSelectionWhenUnfocused::HideSelectionWhenUnfocused(QWidget* control)
    : QObject(control), shown_(control->palette())
{
    control->installEventFilter(this);
    Hide(control);
}

bool HideSelectionWhenUnfocused::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (control && event->type() == QEvent::FocusIn)
        Show(control);
    else if (control && event->type() == QEvent::FocusOut)
        Hide(control);
    return QObject::eventFilter(watched, event);
}

void HideSelectionWhenUnfocused::Show(QWidget* control)
{
    QPalette p = control->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, shown_.color(group, QPalette::Highlight));
        p.setColor(group, QPalette::HighlightedText, shown_.color(group, QPalette::HighlightedText));
    }
    control->setPalette(p);
}

void HideSelectionWhenUnfocused::Hide(QWidget* control)
{
    QPalette p = control->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, p.color(group, QPalette::Base));
        p.setColor(group, QPalette::HighlightedText, p.color(group, QPalette::Text));
    }
    control->setPalette(p);
}
