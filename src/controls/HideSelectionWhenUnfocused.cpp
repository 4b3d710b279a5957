#include "controls/HideSelectionWhenUnfocused.h"

#include <QFocusEvent>
#include <QWidget>

HideSelectionWhenUnfocused::HideSelectionWhenUnfocused(QWidget* control, InactiveWindow inactive)
    : QObject(control), shown_(control->palette()), inactive_(inactive)
{
    control->installEventFilter(this);
    // Made before its window is active: shown, as over any window that is
    // not, where the choice is so.
    if (inactive_ == InactiveWindow::Hides)
        Hide(control);
}

bool HideSelectionWhenUnfocused::eventFilter(QObject* watched, QEvent* event)
{
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control)
        return QObject::eventFilter(watched, event);
    const bool showsInactive = inactive_ == InactiveWindow::Shows;
    switch (event->type()) {
    case QEvent::FocusIn:
        Show(control);
        break;
    case QEvent::FocusOut: {
        // The window going inactive, or a menu opened over it, leaves the
        // control its window's focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (!showsInactive || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                               reason != Qt::MenuBarFocusReason))
            Hide(control);
        break;
    }
    case QEvent::WindowDeactivate:
        if (showsInactive)
            Show(control);
        break;
    case QEvent::WindowActivate:
        // The focus comes back to the control after this, when it had it.
        if (showsInactive && control->window()->focusWidget() != control)
            Hide(control);
        break;
    default:
        break;
    }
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
