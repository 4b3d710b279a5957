/*
 * Decides whether a file counts as plain text and builds the name filters of the open and save
 * dialogs. Both file types are made on the first call that needs them and then kept, since each
 * accessor runs the initializer itself. Their semicolon-separated extension lists serve two ends:
 * matching a file's name, and making glob patterns for the dialogs. Qt's MIME database adds the
 * text types that the lists do not name.
 */
#include "app/HandledFileTypes.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <fstream>
#include <memory>

namespace {

std::unique_ptr<FileType> g_prefs;
std::unique_ptr<FileType> g_textPlain;

// ".c;.txt" becomes "*.c" and "*.txt"; empty parts are skipped, so a stray semicolon adds no bare
// "*" that would match every file.
QStringList Patterns(const QString& extensions)
{
    QStringList patterns;
    for (const QString& ext : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + ext;
    return patterns;
}

} // namespace

QString FileType::DialogFilter() const
{
    return Name + QStringLiteral(" (") + Patterns(Extensions).join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool FileType::MatchesName(const QString& fileName) const
{
    // The size test wants something before the extension: "a.TXT" matches ".txt", but a file named
    // just ".txt" does not.
    for (const QString& ext : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (fileName.endsWith(ext, Qt::CaseInsensitive) && fileName.size() > ext.size())
            return true;
    return false;
}

namespace HandledFileTypes {

void _Initialize()
{
    // An object already made is left alone, so references handed out earlier stay valid when this
    // runs again.
    if (!g_prefs) {
        g_prefs = std::make_unique<FileType>();
        g_prefs->Name = QStringLiteral("Sivlo Preferences");
        g_prefs->Extensions = QStringLiteral(".prefs;.pref;.inf");
        g_prefs->MacType = QStringLiteral("pref");
        g_prefs->MacCreator = QStringLiteral("Sv1o");
    }
    if (!g_textPlain) {
        g_textPlain = std::make_unique<FileType>();
        g_textPlain->Name = QStringLiteral("Plain Text");
        g_textPlain->Extensions = QStringLiteral(
            ".asc;.ascii;.asp;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.htm;.html;.i3;.j;.java;.jsp;.m2;.m3;.mak;"
            ".php;.php3;.phps;.text;.txt;.xml;.xsl");
        g_textPlain->MacType = QStringLiteral("TEXT");
        g_textPlain->MacCreator = QStringLiteral("????");
    }
}

const FileType& TextPlain()
{
    _Initialize();
    return *g_textPlain;
}

const FileType& ApplicationPrefs()
{
    _Initialize();
    return *g_prefs;
}

bool IsPlainText(const QString& path)
{
    return IsPlainText(std::filesystem::path(QFile::encodeName(path).toStdString()));
}

bool IsPlainText(const std::filesystem::path& file)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(file.filename().string()));
    if (TextPlain().MatchesName(name))
        return true;
    // Settled before the content is looked at, or a preferences file holding readable text could
    // pass as plain text.
    if (ApplicationPrefs().MatchesName(name))
        return false;
    // The Mac file type "TEXT" has no Linux counterpart; the content type
    // that is or inherits text/plain stands in for it: by the name's pattern,
    // else by the first bytes, as QMimeDatabase decides it for a file (the
    // bytes read here by the path's own bytes).
    QByteArray head(16 * 1024, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), head.size());
    // A file shorter than the buffer ends the read early; cutting to the count keeps the zero
    // padding out of the type detection. A file that cannot be opened leaves no bytes.
    head.resize(static_cast<qsizetype>(in.gcount()));
    static const QMimeDatabase db;
    return db.mimeTypeForFileNameAndData(name, head).inherits(QStringLiteral("text/plain"));
}

QStringList OpenDialogFilters()
{
    static const QMimeDatabase db;
    QStringList globs;
    for (const QMimeType& type : db.allMimeTypes()) {
        if (!type.inherits(QStringLiteral("text/plain")))
            continue;
        // Several types can share a pattern, so each is added once.
        for (const QString& glob : type.globPatterns())
            if (!globs.contains(glob))
                globs << glob;
    }
    for (const QString& pattern : Patterns(TextPlain().Extensions))
        if (!globs.contains(pattern))
            globs << pattern;
    return {TextPlain().DialogFilter(),
            QString::fromLatin1(kAllTextFiles) + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

QStringList SaveDialogFilters()
{
    return {TextPlain().DialogFilter(), QStringLiteral("All Files (*)")};
}

} // namespace HandledFileTypes
