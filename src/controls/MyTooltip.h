#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

// A help tag bound to one control: shows a message at a point of that control
// after a delay (at once for 0), keeps it up for a while, then removes it.
// Idle, pending (the timer counts down the delay) or shown (it counts down
// the display time); any new request replaces the previous one.
class MyTooltip : public QObject
{
    Q_OBJECT

public:
    // The control owns the tooltip; the tooltip only points back at it.
    explicit MyTooltip(QWidget* relativeTo);
    ~MyTooltip() override;

    // x and y are in the control's coordinates; delay and showFor in ms.
    void Show(const QString& message, int x, int y, int delay, int showFor);
    void Hide();
    bool isShown() const;

    // The timer fired: show a pending tag, or remove a shown one.
    void Action();

    // The timer as the tooltip last set it: mode 0 off, 1 single shot.
    int timerMode() const { return timer.isActive() ? 1 : 0; }
    int timerPeriod() const { return timer.interval(); }

private:
    void DoShow();
    void setSingleShot(int period);

    QString message;
    QPointer<QWidget> relativeTo;
    int showFor = 0;
    bool shown = false;
    int x = 0;
    int y = 0;
    QTimer timer;
};
