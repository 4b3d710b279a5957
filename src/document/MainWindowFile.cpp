// The document window's file: reading a text file into the window and
// writing the window's text out (Save As).

#include "document/MainWindow.h"

#include "controls/UndoableTextArea.h"
#include "document/core/TextFile.h"
#include "errors/GuardedHandler.h"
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
                    MainWindow::tr("The file \"%1\" is very large.").arg(path), QMessageBox::NoButton, parent);
    box.setInformativeText(MainWindow::tr("Opening it may take a long time and much memory. Open it anyway?"));
    QPushButton* open = box.addButton(MainWindow::tr("Open"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == open;
}

} // namespace

bool MainWindow::OpenTextIn(const QString& path)
{
    return GuardedHandler("MainWindow.OpenTextIn", [&] {
        const std::filesystem::path file = LocalPath(path);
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
        MainFLD()->SetText(result.text);
        return true;
    }, false);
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
