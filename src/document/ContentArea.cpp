/*
 * Passes a resize to QWidget, then calls the owner's callback if set.
 */
#include "document/ContentArea.h"

void ContentArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (resized)
        resized();
}
