#include "app/AppIdentity.h"

#include <QApplication>

void SetUpApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Sivlo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sivlo"));
    QApplication::setApplicationVersion(QStringLiteral(SIVLO_SHORT_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Korvia"));
    QApplication::setOrganizationDomain(QStringLiteral("korvia.com"));
}
