#include "app/AppIdentity.h"

#include <QApplication>

void SetUpApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Sivlo"));
    // No display name: Qt would append it to every window title on X11
    // ("Statistics — Sivlo"). The desktop learns the program's name and icon
    // from its launcher entry instead, which the windows name through the
    // desktop file name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.korvia.Sivlo"));
    QApplication::setApplicationVersion(QStringLiteral(SIVLO_SHORT_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Korvia"));
    QApplication::setOrganizationDomain(QStringLiteral("korvia.com"));
}
