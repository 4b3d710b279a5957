#pragma once

#include <QTimer>
#include <QWidget>

class QPainter;

// The busy wheel: twelve spokes, one of them brightest, turning while the
// wheel is shown. It turns only while visible, so a hidden wheel costs nothing.
class ProgressWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent = nullptr);

    // The spoke drawn brightest; grows by one at each step of the turn.
    int Step() const { return step_; }

    static void Draw(QPainter& g, const QRect& area, int step, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};
