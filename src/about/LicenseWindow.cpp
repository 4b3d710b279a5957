/*
 * Gives the general document viewer the licence's texts and accessor, and keeps one such window at
 * a time.
 */
#include "about/LicenseWindow.h"

#include "platform/Resources.h"
#include "texts/Locales.h"

LicenseWindow::LicenseWindow(QWidget* parent)
    : DocumentViewer({Locales::kLicenseWindowTitle(), Locales::kLicenseWindowCloseBTN(), "LicenseWindow.PushButton1.Action",
                      "LicenseWindow.EditField1.Open", &Resources::LicenseAgreement},
                     parent)
{
    setObjectName(QStringLiteral("LicenseWindow"));
}

LicenseWindow* LicenseWindow::Shared()
{
    // The QPointer turns null when closing deletes the viewer, so the next call builds a new one.
    if (!s_open)
        s_open = new LicenseWindow();
    return s_open;
}

void LicenseWindow::showLicenseWindow()
{
    Shared()->exec();
}
