// The document window's file: reading a text file into the window (File >
// Open, a file dropped on the text), writing the window's text out (Save As),
// and the whole text to and from the clipboard (Copy All, Paste Over).

#include "document/MainWindow.h"

#include "controls/EditMenuSupport.h"
#include "controls/PlainMessage.h"
#include "controls/UndoableTextArea.h"
#include "document/core/TextFile.h"
#include "document/core/TextPositions.h"
#include "errors/GuardedHandler.h"
#include "panels/IconizeWD.h"
#include "texts/Locales.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

namespace {

std::filesystem::path LocalPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A locale text with "%1" filled with the file's path.
std::string WithPath(const std::string& text, const QString& path)
{
    return QString::fromStdString(text).arg(path).toStdString();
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

} // namespace

bool MainWindow::OpenTextIn(const QString& path, bool undoable)
{
    return OpenTextIn(LocalPath(path), undoable);
}

bool MainWindow::OpenTextIn(const std::filesystem::path& file, bool undoable)
{
    return GuardedHandler("MainWindow.OpenTextIn", [&] {
        // As the user sees it, in the alerts.
        const QString path = QFile::decodeName(QByteArray::fromStdString(file.string()));
        TextFile::ReadResult result = TextFile::Read(file);
        if (result.status == TextFile::ReadStatus::TooLarge) {
            const bool agreed = hooks().confirmLargeFile ? hooks().confirmLargeFile(this, path)
                                                         : AskOpenLarge(this, path);
            if (!agreed)
                return false;
            result = TextFile::Read(file, true);
        }
        if (result.status != TextFile::ReadStatus::Ok) {
            if (!result.error.empty())
                qWarning("Sivlo: %s could not be opened: %s", qPrintable(path), result.error.c_str());
            if (hooks().alert)
                hooks().alert(this, Locales::kMainWDCantOpenTextFileMESSAGE(),
                              WithPath(Locales::kMainWDCantOpenTextFileEXPLANATION(), path));
            return false;
        }
        UndoableTextArea& field = *MainFLD();
        if (!undoable) {
            field.SetText(result.text);
            field.resetUndoActions();
            return true;
        }
        // One step of its own, neither merged with the typing before it nor
        // continued by the typing after it.
        const std::int64_t newLength = TextPositions::Chars(result.text);
        field.setFinalize();
        if (field.TextLength() != 0)
            field.TextChanged(0, 0, field.TextLength(), newLength, nullptr);
        else
            field.TextAdded(0, newLength, nullptr);
        {
            const UndoableTextArea::WorkingUnderTheHood guard(field);
            field.SetText(result.text);
        }
        field.setFinalize();
        return true;
    }, false);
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

bool MainWindow::SaveTextIn(const QString& path)
{
    return GuardedHandler("MainWindow.SaveTextIn", [&] {
        std::string error;
        // The text goes to the file piece by piece as it is read out of the
        // text area: a large text is never held a second time in memory.
        const auto text = [this](const AtomicFile::Put& put) { return MainFLD()->WriteText(put); };
        if (TextFile::Save(LocalPath(path), text, error))
            return true;
        qWarning("Sivlo: %s could not be saved: %s", qPrintable(path), error.c_str());
        if (hooks().alert)
            hooks().alert(this, Locales::kMainWDCantCreateTextFileMESSAGE(),
                          WithPath(Locales::kMainWDCantCreateTextFileEXPLANATION(), path));
        return false;
    }, false);
}

bool MainWindow::_MenuFileSaveAs_Action()
{
    return GuardedHandler("MainWindow.MenuFileSaveAs", [this] {
        QString path;
        if (hooks().chooseSaveFile) {
            path = hooks().chooseSaveFile(this);
        } else {
            path = QFileDialog::getSaveFileName(this, QString(),
                                                QString::fromStdString(Locales::kUntitledTextFileName()));
        }
        if (!path.isEmpty())
            SaveTextIn(path);
        return true;
    }, false);
}

bool MainWindow::_MenuEditCopyAll_Action()
{
    return GuardedHandler("MainWindow.MenuEditCopyAll", [this] {
        // Also an empty text: the clipboard then holds an empty text.
        const std::string text = mainField_->Text();
        EditMenuSupport::CopyToClipboard(QString::fromStdString(text));
        mainField_->doAddRecents();
        return true;
    }, false);
}

bool MainWindow::_MenuEditPasteOver_Action()
{
    return GuardedHandler("MainWindow.MenuEditPasteOver", [this] {
        mainField_->selectAll();
        mainField_->doPaste();
        mainField_->viewport()->update();
        return true;
    }, false);
}
