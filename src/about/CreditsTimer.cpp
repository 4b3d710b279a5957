/*
 * Ties the timer's own timeout to a step that draws the canvas's picture at a falling offset and
 * wraps it.
 */
#include "about/CreditsTimer.h"

#include "about/CreditsCanvas.h"
#include "errors/GuardedHandler.h"

CreditsTimer::CreditsTimer(QObject* parent)
    : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &CreditsTimer::Action);
}

void CreditsTimer::Action()
{
    GuardedHandler("CreditsTimer.Action", [&] {
        if (!theCanvas)
            return;
        theCanvas->ShowScrolled(ypos);
        --ypos;
        // A picture 300 high is last drawn at -319; reaching -320 sets the offset back to 0.
        if (ypos <= -(theCanvas->creditsImage.height() + 20))
            ypos = 0;
    });
}
