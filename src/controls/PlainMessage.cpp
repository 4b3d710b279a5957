#include "controls/PlainMessage.h"

#include <QMessageBox>

void ShowPlainMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
