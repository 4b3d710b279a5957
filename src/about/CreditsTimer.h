#pragma once

#include <QPointer>
#include <QTimer>

class CreditsCanvas;

// Scrolls a CreditsCanvas: each tick draws its picture one pixel higher and,
// once the picture and 20 blank ticks have passed, starts again from the
// picture's blank band at the bottom. The owner sets the period and starts
// the timer; ticks do nothing until theCanvas is set.
class CreditsTimer : public QTimer
{
    Q_OBJECT

public:
    explicit CreditsTimer(QObject* parent = nullptr);

    QPointer<CreditsCanvas> theCanvas;
    int Ypos() const { return ypos; }

    // One tick.
    void Action();

protected:
    int ypos = 0;
};
