/*
 * Finds the program's data files on disk and keeps what was read from them. File lookups go
 * through ResourcesFolder, which walks the candidate folders anew at each call, so what is
 * remembered is the result for a file and not the folder. Pictures remember success only, while
 * the documents and the sound path remember a failure too. The application icon takes another
 * path, through Qt's built-in resources, and needs no data folder. Pictures are QPixmaps, so their
 * accessors need the GUI application to exist first.
 */
#include "platform/Resources.h"

#include "errors/QtTextConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSet>

#include <cstdio>

namespace Resources {

namespace {

// Returned by reference, so that SetResourcesFolderForTesting can write the same string
// ResourcesFolder reads.
QString& FolderForTesting()
{
    static QString folder;
    return folder;
}

QStringList Candidates()
{
    QStringList folders;
    // applicationDirPath needs the application object; before it exists only the two folders fixed
    // at build time are tried.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        folders << exeDir + QStringLiteral("/share/sivlo") << exeDir + QStringLiteral("/../share/sivlo");
    }
    folders << QStringLiteral(SIVLO_BUILD_DATA_DIR) << QStringLiteral(SIVLO_DATA_DIR);
    return folders;
}

// Pictures read once stay for the whole run: the caches are never freed.
const QPixmap* Picture(PictureResource*& cache, const char* fileName)
{
    // `cache` is the accessor's own static pointer, so the file name counts at the first call
    // only.
    if (!cache)
        cache = new PictureResource(Utf8ToQString(fileName));
    return cache->Get();
}

} // namespace

QString ResourcesFolder()
{
    // A test folder that does not exist gives the empty string and never falls back to the
    // candidates, so a test can run with no data at all.
    if (!FolderForTesting().isEmpty())
        return QFileInfo(FolderForTesting()).isDir() ? FolderForTesting() : QString();
    for (const QString& folder : Candidates()) {
        // Cleaned because a candidate may hold "..": "/opt/bin/../share/sivlo" comes back as
        // "/opt/share/sivlo".
        if (QFileInfo(folder).isDir())
            return QDir::cleanPath(folder);
    }
    return {};
}

void SetResourcesFolderForTesting(const QString& folder)
{
    // Pictures, documents and the sound path already read are kept, so set this before their first
    // use.
    FolderForTesting() = folder;
}

PictureResource::PictureResource(QString fileName)
    : fileName_(std::move(fileName))
{
}

PictureResource::~PictureResource() = default;

const QPixmap* PictureResource::Get()
{
    if (picture_)
        return picture_.get();
    const QString folder = ResourcesFolder();
    if (folder.isEmpty())
        return nullptr;
    auto picture = std::make_unique<QPixmap>();
    // Stored only after a full load: a failure leaves picture_ null, which makes the next Get try
    // again. Once set it is never replaced, so the pointer handed out stays good as long as this
    // object.
    if (picture->load(QDir(folder).filePath(fileName_)) && !picture->isNull())
        picture_ = std::move(picture);
    return picture_.get();
}

TextResource::TextResource(QString fileName)
    : fileName_(std::move(fileName))
{
}

const std::string& TextResource::Get()
{
    if (loaded_)
        return text_;
    // Marked first: whatever happens below, the file is tried only once.
    loaded_ = true;
    const QString folder = ResourcesFolder();
    if (folder.isEmpty())
        return text_;
    QFile file(QDir(folder).filePath(fileName_));
    if (file.open(QIODevice::ReadOnly))
        text_ = file.readAll().toStdString();
    return text_;
}

// Each expansion has a static of its own, which gives every accessor a separate cache.
#define SIVLO_PICTURE(accessor, file)            \
    const QPixmap* accessor()                    \
    {                                            \
        static PictureResource* cache = nullptr; \
        return Picture(cache, file);             \
    }

SIVLO_PICTURE(AppIcon, "sivlo.png")
SIVLO_PICTURE(KorviaLogo, "Korvia Logo.png")
SIVLO_PICTURE(ActionsPict, "ActionsPict.png")
SIVLO_PICTURE(appicon320, "appicon320.png")
SIVLO_PICTURE(appicon321, "appicon321.png")
SIVLO_PICTURE(appicon322, "appicon322.png")
SIVLO_PICTURE(appicon323, "appicon323.png")
SIVLO_PICTURE(back_available, "back_available.png")
SIVLO_PICTURE(forward_available, "forward_available.png")
SIVLO_PICTURE(icon_iconize, "icon_iconize.png")
SIVLO_PICTURE(PrefsDateAndTimeIcon, "PrefsDateAndTimeIcon.png")
SIVLO_PICTURE(PrefsGeneralIcon, "PrefsGeneralIcon.png")
SIVLO_PICTURE(PrefsTextIcon, "PrefsTextIcon.png")
SIVLO_PICTURE(PrefsVersionCheckIcon, "PrefsVersionCheckIcon.png")
SIVLO_PICTURE(tabs, "tabs.png")
SIVLO_PICTURE(ToolbarCopyAllIcon, "ToolbarCopyAllIcon.png")
SIVLO_PICTURE(ToolBarFindIcon, "ToolBarFindIcon.png")
SIVLO_PICTURE(ToolbarFixClipboard, "ToolbarFixClipboard.png")
SIVLO_PICTURE(ToolbarNewWindow, "ToolbarNewWindow.png")
SIVLO_PICTURE(ToolbarPasteIcon, "ToolbarPasteIcon.png")
SIVLO_PICTURE(ToolbarPasteOverIcon, "ToolbarPasteOverIcon.png")
SIVLO_PICTURE(ToolbarStatisticsIcon, "ToolbarStatisticsIcon.png")

#undef SIVLO_PICTURE

QIcon ApplicationIcon()
{
    // One file a size ("16x16/apps/com.korvia.Sivlo.png" ...), as the
    // desktop's icon theme lays them out.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (sizes.hasNext()) {
        // next() gives the whole path, such as ":/icons/16x16", to which the rest is added.
        const QString file = sizes.next() + QStringLiteral("/apps/com.korvia.Sivlo.png");
        if (QFileInfo::exists(file))
            icon.addFile(file);
    }
    return icon;
}

const QString& washing()
{
    // Looked for once: a missing sound stays missing for the run.
    static const QString path = [] {
        const QString folder = ResourcesFolder();
        if (folder.isEmpty())
            return QString();
        const QString file = QDir(folder).filePath(QStringLiteral("washing.wav"));
        return QFileInfo(file).isReadable() ? file : QString();
    }();
    return path;
}

void LogMissingOnce(const QString& fileName)
{
    static QSet<QString> logged;
    if (logged.contains(fileName))
        return;
    logged.insert(fileName);
    std::fprintf(stderr, "Sivlo: the data file \"%s\" is missing or unreadable; going on without it.\n",
                 qUtf8Printable(fileName));
}


namespace {

TextResource& LicenseDocument()
{
    static TextResource document(QStringLiteral("License Agreement.rtf"));
    return document;
}

TextResource& AcknowledgementsDocument()
{
    static TextResource document(QStringLiteral("Acknowledgements.rtf"));
    return document;
}

} // namespace

const std::string& LicenseAgreement()
{
    return LicenseDocument().Get();
}

const std::string& Acknowledgements()
{
    return AcknowledgementsDocument().Get();
}

void ReleaseCachedDocuments()
{
    // References handed out earlier now show empty text. Release leaves loaded_ alone, so a
    // document already tried stays empty.
    LicenseDocument().Release();
    AcknowledgementsDocument().Release();
}

} // namespace Resources
