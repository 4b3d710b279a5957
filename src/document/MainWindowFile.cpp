// The document window's file: reading a text file into the window (File >
// Open, a file dropped on the text), writing the window's text out (Save As),
// and the whole text to and from the clipboard (Copy All, Paste Over).

#include "document/MainWindow.h"

#include "controls/EditMenuSupport.h"
#include "controls/PlainMessage.h"
#include "controls/UndoableTextArea.h"
#include "document/KeptSessionText.h"
#include "document/core/TextFile.h"
#include "engine/strings/Utf8.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "panels/IconizeWD.h"
#include "texts/Locales.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <filesystem>

namespace {

std::filesystem::path LocalPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A locale text with "%1" filled with the file's path.
std::string WithPath(const std::string& text, const QString& path)
{
    return QStringToUtf8(Utf8ToQString(text).arg(path));
}

// The folder a file was last opened from or saved to, in any window.
QString& LastFolder()
{
    static QString folder;
    return folder;
}

bool AskOpenLarge(QWidget* parent, const QString& path)
{
    QMessageBox box(QMessageBox::Question, QString(),
                    MainWindow::tr("The file \"%1\" is very large.").arg(path), QMessageBox::NoButton,
                    ModalParent(parent));
    box.setInformativeText(MainWindow::tr("Opening it may take a long time and much memory. Open it anyway?"));
    QPushButton* open = box.addButton(MainWindow::tr("Open"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == open;
}

// The alert's explanation for a line of `units` UTF-16 units that the text
// area refused, and what became of it.
std::string LineTooLongExplanation(qint64 units, const QString& outcome)
{
    const QLocale locale;
    return QStringToUtf8(MainWindow::tr("A line can hold at most %1 characters; this one would have %2. %3")
                             .arg(locale.toString(SelectAllTextArea::kLongestLine), locale.toString(units), outcome));
}

// The alert's explanation for a line of `units` UTF-16 units whose layout's
// memory could not be had, and what became of it.
std::string OutOfMemoryExplanation(qint64 units, const QString& outcome)
{
    const QLocale locale;
    const qint64 megabytes = units * SelectAllTextArea::kLayoutBytesPerUnit >> 20;
    return QStringToUtf8(MainWindow::tr("Showing a line of %1 characters takes about %2 MB of memory, more than the "
                                        "program can have now. %3")
                             .arg(locale.toString(units), locale.toString(megabytes), outcome));
}

// The alert's explanation for a text of `bytes` whose memory could not be
// had, and what became of it.
std::string TextOutOfMemoryExplanation(qint64 bytes, const QString& outcome)
{
    const QLocale locale;
    const auto megabytes = [&locale](qint64 n) { return locale.toString(double(n) / (1 << 20), 'f', 1); };
    return QStringToUtf8(MainWindow::tr("Putting in a text of %1 MB takes about %2 MB of memory, more than the "
                                        "program can have now. %3")
                             .arg(megabytes(bytes), megabytes(bytes * SelectAllTextArea::kChangeBytesPerByte),
                                  outcome));
}

// The alert's explanation for a file of `bytes` whose reading could not have
// the memory it takes, and what became of it.
std::string ReadOutOfMemoryExplanation(std::uintmax_t bytes, const QString& outcome)
{
    const QLocale locale;
    return QStringToUtf8(MainWindow::tr("Reading a file of %1 MB takes more memory than the program can have now. %2")
                             .arg(locale.toString(double(bytes) / (1 << 20), 'f', 1), outcome));
}

} // namespace

bool MainWindow::OpenTextIn(const QString& path, bool undoable)
{
    return OpenTextIn(LocalPath(path), undoable);
}

bool MainWindow::OpenTextIn(const std::filesystem::path& file, bool undoable)
{
    return GuardedHandler("MainWindow.OpenTextIn", [&] {
        std::optional<std::string> text = ReadTextFile(this, file);
        if (!text)
            return false;
        PutFileText(file, std::move(*text), undoable);
        return true;
    }, false);
}

std::optional<std::string> MainWindow::ReadTextFile(QWidget* near, const std::filesystem::path& file)
{
    // As the user sees it, in the question and the alert.
    const QString path = QFile::decodeName(QByteArray::fromStdString(file.string()));
    TextFile::ReadResult result = TextFile::Read(file);
    if (result.status == TextFile::ReadStatus::TooLarge) {
        const bool agreed = hooks().confirmLargeFile ? hooks().confirmLargeFile(near, path) : AskOpenLarge(near, path);
        if (!agreed)
            return std::nullopt;
        result = TextFile::Read(file, true);
    }
    if (result.status == TextFile::ReadStatus::NoMemory) {
        qWarning("Sivlo: %s not opened: not enough memory to read it", qPrintable(path));
        if (hooks().alert)
            hooks().alert(near, QStringToUtf8(tr("Out of memory")),
                          ReadOutOfMemoryExplanation(result.bytes, tr("The file \"%1\" was not opened.").arg(path)));
        return std::nullopt;
    }
    if (result.status != TextFile::ReadStatus::Ok) {
        if (!result.error.empty())
            qWarning("Sivlo: %s could not be opened: %s", qPrintable(path), result.error.c_str());
        if (hooks().alert)
            hooks().alert(near, Locales::kMainWDCantOpenTextFileMESSAGE(),
                          WithPath(Locales::kMainWDCantOpenTextFileEXPLANATION(), path));
        return std::nullopt;
    }
    // Refused before any window takes it: a line longer than the text area
    // can lay out, or one whose layout's memory cannot be had now.
    const qint64 longest = SelectAllTextArea::LongestLine(result.text);
    if (longest > SelectAllTextArea::kLongestLine) {
        qWarning("Sivlo: %s not opened: a line of %lld characters", qPrintable(path), static_cast<long long>(longest));
        if (hooks().alert)
            hooks().alert(near, QStringToUtf8(tr("The file \"%1\" has a line too long to show.").arg(path)),
                          LineTooLongExplanation(longest, tr("The file was not opened.")));
        return std::nullopt;
    }
    if (longest >= SelectAllTextArea::kMemoryCheckedLine && !SelectAllTextArea::LayoutMemoryAvailable(longest)) {
        qWarning("Sivlo: %s not opened: no memory to show a line of %lld characters", qPrintable(path),
                 static_cast<long long>(longest));
        if (hooks().alert)
            hooks().alert(near, QStringToUtf8(tr("Out of memory")),
                          OutOfMemoryExplanation(longest, tr("The file \"%1\" was not opened.").arg(path)));
        return std::nullopt;
    }
    if (!MemoryForText(near, result.text, tr("The file \"%1\" was not opened.").arg(path)))
        return std::nullopt;
    return std::move(result.text);
}

bool MainWindow::MemoryForText(QWidget* near, std::string_view text, const QString& outcome)
{
    const auto bytes = static_cast<qint64>(text.size());
    if (bytes < SelectAllTextArea::kMemoryCheckedChange || SelectAllTextArea::ChangeMemoryAvailable(bytes))
        return true;
    qWarning("Sivlo: a text of %lld bytes was not put in a window: not enough memory", static_cast<long long>(bytes));
    QTimer::singleShot(0, qApp, [near = QPointer<QWidget>(near), bytes, outcome] {
        GuardedHandler("MainWindow.MemoryForText", [&] {
            if (hooks().alert)
                hooks().alert(near, QStringToUtf8(tr("Out of memory")), TextOutOfMemoryExplanation(bytes, outcome));
        });
    });
    return false;
}

void MainWindow::PutFileText(const std::filesystem::path& file, std::string&& text, bool undoable)
{
    UndoableTextArea& field = *MainFLD();
    // The file's text becomes the area's UTF-8 as it is, without a copy.
    const SharedUtf8 shared(std::move(text));
    if (undoable) {
        field.ReplaceAsOneStep(0, field.TextLength(), shared, nullptr, SelectAfter::TextStart);
    } else {
        field.SetSharedText(shared);
        field.resetUndoActions();
        field.SetSelStart(0);
    }
    NoteFile(QFile::decodeName(QByteArray::fromStdString(file.string())));
}

// The text area takes dropped text itself; a dropped file comes here. Files
// take the drop window's rule: regular files whose content type is text.
void MainWindow::MainFLD_Open()
{
    GuardedHandler("MainWindow.MainFLD.Open", [this] {
        mainField_->AcceptFileDrops(&IconizeWD::IsPlainTextFile);
        // Opened once the drop is over, so that a question or an alert about
        // the file does not keep the program the file came from waiting.
        connect(mainField_, &SelectAllTextArea::FilesDropped, this, &MainWindow::MainFLD_DropObject,
                Qt::QueuedConnection);
    });
}

void MainWindow::MainFLD_DropObject(const QList<QUrl>& items)
{
    GuardedHandler("MainWindow.MainFLD.DropObject", [&] {
        // The first item only; the rest of the same drag is ignored.
        if (!items.isEmpty() && items.constFirst().isLocalFile())
            OpenTextIn(items.constFirst().toLocalFile(), true);
    });
}

bool MainWindow::placeText(const std::string& text, bool append)
{
    return GuardedHandler("MainWindow.placeText", [&] {
        UndoableTextArea& field = *MainFLD();
        if (!append)
            return field.ReplaceAsOneStep(0, field.TextLength(), text);
        // Two of the text's own line ends, then the text, at the end.
        const std::string lineEnd = QStringToUtf8(field.OwnLineEnd());
        return field.ReplaceAsOneStep(field.TextLength(), 0, lineEnd + lineEnd + text);
    }, false);
}

void MainWindow::PutSessionText(const SessionWindow& state)
{
    UndoableTextArea* field = MainFLD();
    const SessionText& text = state.MainWDLastTextModified;
    const qint64 longest = text.File() ? 0 : SelectAllTextArea::LongestLine(text);
    if (text.File() || longest > SelectAllTextArea::kLongestLine) {
        // Not read, or not shown, and not lost: the window keeps it.
        if (field->TextLength() > 0)
            field->SetText({});
        kept_->Keep(state, text.File() ? KeptSessionText::Kind::InFile : KeptSessionText::Kind::TooLong);
        if (text.File())
            return;
        // Told once the restore has moved on, over the window once it shows.
        QTimer::singleShot(0, this, [this, longest] {
            GuardedHandler("MainWindow.PutSessionText", [&] {
                if (tellingLineTooLong_ || !hooks().alert)
                    return;
                const QScopedValueRollback<bool> telling(tellingLineTooLong_, true);
                hooks().alert(this,
                              QStringToUtf8(tr("The text of %1 has a line too long to show.").arg(windowTitle())),
                              LineTooLongExplanation(longest, tr("The window was left empty; the text stays in the "
                                                                 "session until you give the window a text of its "
                                                                 "own (Undo brings it back).")));
            });
        });
        return;
    }
    // The whole text in place of the whole text, as the plain setter puts
    // it, the session's own string kept by the text area: no copy of it.
    if (!text.empty()) {
        field->SetSelStart(0);
        field->SetSelLength(field->TextLength());
        field->SetSelSharedText(SharedUtf8(text.Shared()));
    } else if (field->TextLength() > 0) {
        field->SetText({});
    }
    field->SetSelStart(state.MainWDFieldSelStart);
    field->SetSelLength(state.MainWDFieldSelLength);
    // The scroll range exists only once the text is there.
    field->verticalScrollBar()->setValue(state.MainWDFieldScrollPos);
}

void MainWindow::KeepSessionText(const SessionWindow& state)
{
    kept_->Keep(state, KeptSessionText::Kind::Waiting);
}

const SessionWindow* MainWindow::KeptText() const
{
    return kept_->State();
}

bool MainWindow::TakesTextFromOutside()
{
    PutKeptTextIn();
    return !kept_->KindKept();
}

void MainWindow::PutKeptTextIn()
{
    if (std::optional<SessionWindow> waiting = kept_->TakeWaiting())
        PutSessionText(*waiting);
}

void MainWindow::MainFLD_LineNeedsMemory(qint64 units)
{
    GuardedHandler("MainWindow.MainFLD.LineNeedsMemory", [&] {
        if (tellingLineTooLong_ || !hooks().alert)
            return;
        const QScopedValueRollback<bool> telling(tellingLineTooLong_, true);
        hooks().alert(this, QStringToUtf8(tr("Out of memory")),
                      OutOfMemoryExplanation(units, tr("The text was left as it was.")));
    });
}

void MainWindow::MainFLD_TextNeedsMemory(qint64 bytes)
{
    GuardedHandler("MainWindow.MainFLD.TextNeedsMemory", [&] {
        qWarning("Sivlo: a text of %lld bytes was not put in: not enough memory", static_cast<long long>(bytes));
        if (tellingLineTooLong_ || !hooks().alert)
            return;
        const QScopedValueRollback<bool> telling(tellingLineTooLong_, true);
        hooks().alert(this, QStringToUtf8(tr("Out of memory")),
                      TextOutOfMemoryExplanation(bytes, tr("The text was left as it was.")));
    });
}

void MainWindow::MainFLD_LineTooLong(qint64 units)
{
    GuardedHandler("MainWindow.MainFLD.LineTooLong", [&] {
        if (tellingLineTooLong_ || !hooks().alert)
            return;
        const QScopedValueRollback<bool> telling(tellingLineTooLong_, true);
        hooks().alert(this, QStringToUtf8(tr("The text would have a line too long to show.")),
                      LineTooLongExplanation(units, tr("The text was left as it was.")));
    });
}

bool MainWindow::SaveTextIn(const QString& path)
{
    return GuardedHandler("MainWindow.SaveTextIn", [&] {
        std::string error;
        // The text goes to the file piece by piece as it is read out of the
        // text area: a large text is never held a second time in memory.
        const auto text = [this](const AtomicFile::Put& put) { return MainFLD()->WriteText(put); };
        if (TextFile::Save(LocalPath(path), text, error)) {
            NoteFile(path);
            return true;
        }
        qWarning("Sivlo: %s could not be saved: %s", qPrintable(path), error.c_str());
        if (hooks().alert)
            hooks().alert(this, Locales::kMainWDCantCreateTextFileMESSAGE(),
                          WithPath(Locales::kMainWDCantCreateTextFileEXPLANATION(), path));
        return false;
    }, false);
}

QString MainWindow::InterruptedSaves()
{
    const std::vector<AtomicFile::LeftSafeCopy> left = AtomicFile::LeftSafeCopies();
    if (left.empty())
        return QString();
    // A name may hold line ends and words of its own: quoted and escaped,
    // none of it reads as this box's words.
    const auto shown = [](const std::filesystem::path& path) { return Utf8ToQString(Utf8::QuotedName(path.string())); };
    // The first line says what happened; a paragraph for each file follows.
    QStringList lines{tr("A save was cut short before the new text was whole on the disk.")};
    for (const AtomicFile::LeftSafeCopy& copy : left) {
        if (copy.file.empty())
            lines << tr("A file may hold only part of its new text; the text it held before is kept in %1.")
                         .arg(shown(copy.copy));
        else
            lines << tr("%1 may hold only part of its new text; the text it held before is kept in %2.")
                         .arg(shown(copy.file), shown(copy.copy));
    }
    lines << tr("A kept copy stays until you remove it.");
    return lines.join(QStringLiteral("\n\n"));
}

bool MainWindow::_MenuFileSaveAs_Action()
{
    return GuardedHandler("MainWindow.MenuFileSaveAs", [this] {
        const QString path = hooks().chooseSaveFile ? hooks().chooseSaveFile(this) : ChooseSaveFile();
        if (path.isEmpty())
            return true;
        // The text as it was saved can be gone back to, as after Copy All.
        mainField_->doAddRecents();
        SaveTextIn(path);
        return true;
    }, false);
}

QStringList& MainWindow::SaveDialogFilters()
{
    static QStringList filters;
    return filters;
}

void MainWindow::NoteFile(const QString& path)
{
    fileFolder_ = QFileInfo(path).absolutePath();
    LastFolder() = fileFolder_;
}

QString MainWindow::SaveFolder() const
{
    if (!fileFolder_.isEmpty() && QFileInfo(fileFolder_).isDir())
        return fileFolder_;
    return LastUsedFolder();
}

QString MainWindow::LastUsedFolder()
{
    // A folder that does not exist would leave the dialog in the program's
    // working folder, wherever the program was started from.
    for (const QString& folder : {LastFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

QString MainWindow::ChooseSaveFile()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!SaveDialogFilters().isEmpty())
        dialog.setNameFilters(SaveDialogFilters());
    dialog.setDirectory(SaveFolder());
    dialog.selectFile(Utf8ToQString(Locales::kUntitledTextFileName()));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool MainWindow::_MenuEditCopyAll_Action()
{
    return GuardedHandler("MainWindow.MenuEditCopyAll", [this] {
        // Also an empty text: the clipboard then holds an empty text.
        const std::string text = mainField_->Text();
        EditMenuSupport::CopyToClipboard(Utf8ToQString(text));
        mainField_->doAddRecents();
        return true;
    }, false);
}

bool MainWindow::_MenuEditPasteOver_Action()
{
    return GuardedHandler("MainWindow.MenuEditPasteOver", [this] {
        mainField_->selectAll();
        mainField_->doPaste(true);
        mainField_->viewport()->update();
        return true;
    }, false);
}
