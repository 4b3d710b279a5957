#include "controls/AccKeyActionStaticText.h"

#include "errors/GuardedHandler.h"

#include <QEvent>

AccKeyActionStaticText::AccKeyActionStaticText(QWidget* parent) : QLabel(parent) {}

AccKeyActionStaticText::AccKeyActionStaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void AccKeyActionStaticText::addActionNotificationReceiver(ActionNotificationReceiver*)
{
    // The receiver is not kept: nothing in the program listens to labels.
    Guarded("AccKeyActionStaticText.addActionNotificationReceiver", [] {});
}

void AccKeyActionStaticText::removeActionNotificationReceiver(ActionNotificationReceiver*)
{
    Guarded("AccKeyActionStaticText.removeActionNotificationReceiver", [] {});
}

void AccKeyActionStaticText::AcceleratorKey()
{
    // The list is read afresh at each step: a receiver may change it.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i]->PerformAction();
    emit AcceleretorKey();
}

bool AccKeyActionStaticText::event(QEvent* e)
{
    if (e->type() == QEvent::Shortcut)
        GuardedHandler("AccKeyActionStaticText.AcceleratorKey", [this] { AcceleratorKey(); });
    return QLabel::event(e);
}
