/*
 * Gives DocumentViewer the texts, names and document loader of the acknowledgements, and keeps one
 * viewer through s_open, a QPointer that turns null once the viewer is destroyed, so that the next
 * request builds another.
 */
#include "about/AcknowledgementsWindow.h"

#include "platform/Resources.h"
#include "texts/Locales.h"

AcknowledgementsWindow::AcknowledgementsWindow(QWidget* parent)
    : DocumentViewer({Locales::kAcknowledgementsWindowTitle(), Locales::kAcknowledgementsWindowCloseBTN(), "AcknowledgementsWindow.PushButton1.Action",
                      "AcknowledgementsWindow.EditField1.Open", &Resources::Acknowledgements},
                     parent)
{
    setObjectName(QStringLiteral("AcknowledgementsWindow"));
}

AcknowledgementsWindow* AcknowledgementsWindow::Shared()
{
    if (!s_open)
        s_open = new AcknowledgementsWindow();
    return s_open;
}

void AcknowledgementsWindow::showAcknowledgementsWindow()
{
    Shared()->exec();
}
