/*
 * Reports each press of the button through Action, with whether a mouse-down came before it. The
 * mouse-down sets `wasTheMouse`, and the later clicked signal reads and clears it in onPressed.
 */
#include "controls/CmdEnterAwareDefaultPushButton.h"

#include "errors/GuardedHandler.h"

#include <QMouseEvent>

CmdEnterAwareDefaultPushButton::CmdEnterAwareDefaultPushButton(QWidget* parent)
    : CmdEnterAwareDefaultPushButton(QString(), parent)
{
}

CmdEnterAwareDefaultPushButton::CmdEnterAwareDefaultPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    connect(this, &QAbstractButton::clicked, this, &CmdEnterAwareDefaultPushButton::onPressed);
}

bool CmdEnterAwareDefaultPushButton::DoMouseDown(int, int)
{
    return false;
}

void CmdEnterAwareDefaultPushButton::mousePressEvent(QMouseEvent* e)
{
    GuardedHandler("CmdEnterAwareDefaultPushButton.MouseDown", [&] {
        wasTheMouse = true;
        const QPoint at = e->position().toPoint();
        emit MouseDown(at.x(), at.y());
        if (DoMouseDown(at.x(), at.y())) {
            e->accept();
            return;
        }
        QPushButton::mousePressEvent(e);
    });
}

void CmdEnterAwareDefaultPushButton::onPressed()
{
    GuardedHandler("CmdEnterAwareDefaultPushButton.Action", [&] {
        // Read before it is cleared. Clearing it here makes a following press by Return, with no
        // mouse-down of its own, report true.
        const bool byKeyboard = !wasTheMouse;
        wasTheMouse = false;
        emit Action(byKeyboard);
    });
}
