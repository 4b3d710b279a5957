/*
 * Runs a help tag on one single-shot timer that counts first the delay, then the display time.
 * Show arms it, or calls DoShow at once for a delay of 0. When it fires, Action reads `shown` to
 * tell which wait has ended: DoShow puts the tag up and rearms the timer, Hide ends the cycle.
 */
#include "controls/MyTooltip.h"

#include "controls/MacHelpTags.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QWidget>

MyTooltip::MyTooltip(QWidget* relativeTo) : QObject(relativeTo), relativeTo(relativeTo)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { GuardedHandler("MyTooltip.Action", [&] { Action(); }); });
}

MyTooltip::~MyTooltip()
{
    // Never leave a tag on screen or a timer armed behind.
    try {
        Hide();
    } catch (...) {
    }
}

void MyTooltip::setSingleShot(int period)
{
    timer.start(period);
}

void MyTooltip::Show(const QString& newMessage, int newX, int newY, int delay, int newShowFor)
{
    Guarded("MyTooltip.Show", [&] {
        if (shown)
            Hide();
        message = newMessage;
        x = newX;
        y = newY;
        showFor = newShowFor;
        if (delay == 0)
            DoShow();
        else
            setSingleShot(delay);
    });
}

void MyTooltip::DoShow()
{
    Guarded("MyTooltip.DoShow", [&] {
        if (!relativeTo || !relativeTo->window())
            throw NilObjectException("the tooltip's control is gone");
        // Mapped when the tag goes up, not when Show is called, so a control that moved during the
        // delay still gets it in place.
        const QPoint global = relativeTo->mapToGlobal(QPoint(x, y));
        MacHelpTags::ShowTag(global.x(), global.y(), message);
        // Counted as shown even when nothing could be put up, so that the
        // removal runs as usual.
        shown = true;
        setSingleShot(showFor);
    });
}

void MyTooltip::Action()
{
    Guarded("MyTooltip.Action", [&] {
        timer.stop();
        if (shown)
            Hide();
        else
            DoShow();
    });
}

void MyTooltip::Hide()
{
    Guarded("MyTooltip.Hide", [&] {
        timer.stop();
        // The one tag on screen is shared, so a tooltip that is merely pending must not take down
        // another's.
        if (isShown()) {
            MacHelpTags::HideTag();
            shown = false;
        }
    });
}

bool MyTooltip::isShown() const
{
    return shown;
}
