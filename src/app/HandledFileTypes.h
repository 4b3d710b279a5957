#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

// One kind of file the program knows: what the open and save dialogs offer,
// what the text areas and the drop window take in a drop, and what the
// program opens when the desktop hands it a file.
struct FileType
{
    QString Name;
    // Each with its leading point, separated by semicolons.
    QString Extensions;
    QString MacType;
    QString MacCreator;

    // The dialog filter, as "Plain Text (*.asc *.ascii ...)".
    QString DialogFilter() const;
    // Whether the file's name ends in one of the extensions (ignoring case).
    bool MatchesName(const QString& fileName) const;
};

// The program's file types, made once at start-up and kept for the run.
namespace HandledFileTypes {

void _Initialize();
// The plain-text type, the same object at every call.
const FileType& TextPlain();
// The preferences type; nothing else uses it.
const FileType& ApplicationPrefs();

// The name of the filter that offers every text file by its content type.
inline constexpr const char* kAllTextFiles = "All text files";
// Whether the program opens the file as text: a name of the plain-text type;
// or, for a name with none of the program's extensions (the preferences type
// opens nothing), a text content type by the name and the first bytes. The
// second form reads a name that is not valid UTF-8 by its own bytes.
bool IsPlainText(const QString& path);
bool IsPlainText(const std::filesystem::path& file);
// The open dialog's filters: "Plain Text" first, then "All text files" with
// the text types' own name patterns.
QStringList OpenDialogFilters();
// The save dialog's filters: "Plain Text" first, then every file.
QStringList SaveDialogFilters();

} // namespace HandledFileTypes
