#pragma once

#include <QString>

#include <memory>
#include <string>

class QIcon;
class QPixmap;

// The program's data files (pictures, documents) and the accessors named
// after them. The folder is looked for anew at each attempt to read: beside
// the executable ("share/sivlo" next to it, or "../share/sivlo" for an
// installed program), then the build's data folder, then the install
// prefix's "share/sivlo".
namespace Resources {

// The folder in use, or the empty string when none exists.
QString ResourcesFolder();

// Makes every accessor read from `folder` (the empty string: search again as
// above). For tests.
void SetResourcesFolderForTesting(const QString& folder);

// A picture file of the folder. The first successful read is kept and the
// same picture returned from then on; while the file is missing or cannot
// be read, Get answers null and looks again at its next call.
class PictureResource
{
public:
    explicit PictureResource(QString fileName);
    ~PictureResource();
    const QPixmap* Get();

private:
    QString fileName_;
    std::unique_ptr<QPixmap> picture_;
};

// A document file of the folder, read whole and kept. It is tried once: a
// missing or unreadable file gives the empty text for the rest of the run.
class TextResource
{
public:
    explicit TextResource(QString fileName);
    const std::string& Get();
    // Empties the kept text; it is not read again.
    void Release() { text_.clear(); text_.shrink_to_fit(); }

private:
    QString fileName_;
    bool loaded_ = false;
    std::string text_;
};

// Pictures (null while missing). AppIcon is the application's icon, 256 x 256.
const QPixmap* AppIcon();
const QPixmap* KorviaLogo();
const QPixmap* ActionsPict();
const QPixmap* appicon320();
const QPixmap* appicon321();
const QPixmap* appicon322();
const QPixmap* appicon323();
const QPixmap* back_available();
const QPixmap* forward_available();
const QPixmap* icon_iconize();
const QPixmap* PrefsDateAndTimeIcon();
const QPixmap* PrefsGeneralIcon();
const QPixmap* PrefsTextIcon();
const QPixmap* PrefsVersionCheckIcon();
const QPixmap* tabs();
const QPixmap* ToolbarCopyAllIcon();
const QPixmap* ToolBarFindIcon();
const QPixmap* ToolbarFixClipboard();
const QPixmap* ToolbarNewWindow();
const QPixmap* ToolbarPasteIcon();
const QPixmap* ToolbarPasteOverIcon();
const QPixmap* ToolbarStatisticsIcon();

// The program's icon in every size the desktop draws it (16 to 512 pixels),
// built into the program, so that its windows and its tray icon carry it
// whether it is installed or runs from the build folder.
QIcon ApplicationIcon();

// The path of the drop window's sound "washing.wav", looked for at the first
// call only; empty when it is missing.
const QString& washing();

// Notes on standard error, once per file and run, that a picture or sound is
// missing: the window that wanted it goes on without it.
void LogMissingOnce(const QString& fileName);

// The two rich-text documents' source text (empty when missing).
const std::string& LicenseAgreement();
const std::string& Acknowledgements();

// At the end of the run: forgets the two documents' text (the pictures stay
// until the process ends).
void ReleaseCachedDocuments();

} // namespace Resources
