#pragma once

#include <QPushButton>

// A push button that tells its handler whether the press came from the mouse:
// a click, or Return or Enter on the default button (or any other press the
// platform makes without the mouse).
class CmdEnterAwareDefaultPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CmdEnterAwareDefaultPushButton(QWidget* parent = nullptr);
    explicit CmdEnterAwareDefaultPushButton(const QString& text, QWidget* parent = nullptr);

signals:
    // The button was pressed; byKeyboard when no mouse-down on the button
    // came before.
    void Action(bool byKeyboard);
    void MouseDown(int x, int y);

protected:
    // The answer of the mouse-down: true takes the click from the button.
    // The window's MouseDown signal sees every mouse-down.
    virtual bool DoMouseDown(int x, int y);

    void mousePressEvent(QMouseEvent* e) override;

    // True from a mouse-down on the button until the next press.
    bool wasTheMouse = false;

private:
    void onPressed();
};
