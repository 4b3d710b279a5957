#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

// Collects the paint events a widget gets (installed as its event filter):
// how many, and the areas they ask for; installed on a window, also how many
// times the window was drawn (each drawing paints what is due in it, once).
class PaintRecorder : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted |= static_cast<QPaintEvent*>(event)->region();
        }
        if (event->type() == QEvent::UpdateRequest)
            ++drawings;
        return false;
    }
    int paints = 0;
    int drawings = 0;
    QRegion painted;
};
