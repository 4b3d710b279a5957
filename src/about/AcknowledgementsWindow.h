#pragma once

#include "about/DocumentViewer.h"

#include <QPointer>

// The viewer of the acknowledgements ("Acknowledgements.rtf").
class AcknowledgementsWindow : public DocumentViewer
{
    Q_OBJECT

public:
    // The open viewer, or a new one with the document loaded (not shown).
    static AcknowledgementsWindow* Shared();
    // The Help menu's command: shows the viewer modally and returns when it
    // has closed.
    static void showAcknowledgementsWindow();

private:
    explicit AcknowledgementsWindow(QWidget* parent = nullptr);
    static inline QPointer<AcknowledgementsWindow> s_open;
};
