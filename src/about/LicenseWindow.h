#pragma once

#include "about/DocumentViewer.h"

#include <QPointer>

// The viewer of the licence agreement ("License Agreement.rtf").
class LicenseWindow : public DocumentViewer
{
    Q_OBJECT

public:
    // The open viewer, or a new one with the document loaded (not shown).
    static LicenseWindow* Shared();
    // The Help menu's command: shows the viewer modally and returns when it
    // has closed.
    static void showLicenseWindow();

private:
    explicit LicenseWindow(QWidget* parent = nullptr);
    static inline QPointer<LicenseWindow> s_open;
};
