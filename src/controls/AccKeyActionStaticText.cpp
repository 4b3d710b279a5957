#include "controls/AccKeyActionStaticText.h"

#include <QEvent>

AccKeyActionStaticText::AccKeyActionStaticText(QWidget* parent) : QLabel(parent) {}

AccKeyActionStaticText::AccKeyActionStaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void AccKeyActionStaticText::addActionNotificationReceiver(ActionNotificationReceiver*) {}

void AccKeyActionStaticText::removeActionNotificationReceiver(ActionNotificationReceiver*) {}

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
        AcceleratorKey();
    return QLabel::event(e);
}
