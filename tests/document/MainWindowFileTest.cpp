#include "DocumentWindowFixture.h"

#include "app/EntryPoints.h"
#include "document/core/TextFile.h"
#include "panels/IconizeWD.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A document window whose alerts and questions are recorded instead of shown.
using WindowFile = DocumentWindowFixture;

TEST_F(WindowFile, OpenPlacesTheDecodedTextWithItsLineEnds)
{
    const struct {
        const char* name;
        QByteArray bytes;
        std::string text;
    } cases[] = {
        {"latin1.txt", QByteArray("caf\xe9\r\nna\xefve"), "caf\xc3\xa9\r\nna\xc3\xafve"},
        {"utf8-mark.txt", QByteArray("\xef\xbb\xbf\xc3\xa9t\xc3\xa9\n"), "\xc3\xa9t\xc3\xa9\n"},
        {"empty.txt", QByteArray(), ""},
    };
    for (const auto& c : cases) {
        field->SetText("before");
        EXPECT_TRUE(window->OpenTextIn(Write(QString::fromLatin1(c.name), c.bytes))) << c.name;
        EXPECT_EQ(field->Text(), c.text) << c.name;
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(WindowFile, AFileThatCannotBeReadGetsTheAlertAndKeepsTheText)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString paths[] = {fifo, dir.filePath(QStringLiteral("missing.txt")), dir.path()};
    for (const QString& path : paths) {
        alerts.clear();
        explanations.clear();
        field->SetText("kept");
        EXPECT_FALSE(window->OpenTextIn(path)) << path.toStdString();
        EXPECT_EQ(field->Text(), "kept");
        ASSERT_EQ(alerts.size(), 1u) << path.toStdString();
        EXPECT_EQ(alerts[0], Locales::kMainWDCantOpenTextFileMESSAGE());
        EXPECT_NE(explanations[0].find(path.toStdString()), std::string::npos) << explanations[0];
    }
}

TEST_F(WindowFile, SaveAsWritesTheTextWithItsMarkAndAFailureKeepsTheOldFile)
{
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    MainWindow::hooks().chooseSaveFile = [&](QWidget*) { return target; };
    field->SetText("a\r\xc3\xa9");
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs")));
    EXPECT_EQ(Read(target), QByteArray("\xef\xbb\xbf" "a\r\xc3\xa9"));
    EXPECT_TRUE(alerts.empty());

    // Cancelled: nothing written.
    MainWindow::hooks().chooseSaveFile = [](QWidget*) { return QString(); };
    field->SetText("other");
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs")));
    EXPECT_EQ(Read(target), QByteArray("\xef\xbb\xbf" "a\r\xc3\xa9"));

    // A folder that does not exist: the alert names the file.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.txt"));
    EXPECT_FALSE(window->SaveTextIn(nowhere));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], Locales::kMainWDCantCreateTextFileMESSAGE());
    EXPECT_NE(explanations[0].find(nowhere.toStdString()), std::string::npos);
}

// Save As over an existing file keeps what the file is: its mode, its other
// names, the link the user chose it by. A file that no one may write gets
// the save-failure alert naming it, and stays as it was.
TEST_F(WindowFile, SaveAsOverAFileKeepsWhatItIsAndLeavesALockedOneAlone)
{
    const auto mode = [](const QString& path) {
        struct stat info{};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    };
    const QString priv = Write(QStringLiteral("private.txt"), "old");
    ::chmod(QFile::encodeName(priv).constData(), 0600);
    const QString first = Write(QStringLiteral("first.txt"), "old");
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink("private.txt", QFile::encodeName(link).constData()), 0);
    const QString locked = Write(QStringLiteral("locked.txt"), "old");
    ::chmod(QFile::encodeName(locked).constData(), 0444);

    field->SetText("new");
    const QByteArray saved("\xef\xbb\xbf" "new");
    for (const QString& chosen : {priv, first, link}) {
        MainWindow::hooks().chooseSaveFile = [&](QWidget*) { return chosen; };
        EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs")));
    }
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(Read(priv), saved);
    EXPECT_EQ(mode(priv), 0600u);
    EXPECT_EQ(Read(second), saved) << "the file's other name";
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    MainWindow::hooks().chooseSaveFile = [&](QWidget*) { return locked; };
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs")));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], Locales::kMainWDCantCreateTextFileMESSAGE());
    EXPECT_NE(explanations[0].find(locked.toStdString()), std::string::npos) << explanations[0];
    EXPECT_EQ(Read(locked), QByteArray("old"));
    EXPECT_EQ(mode(locked), 0444u);
}

TEST_F(WindowFile, CopyAllFromTheMenuCopiesAlsoAnEmptyText)
{
    const char* const cases[] = {"", "a\r\nb\rc\n\xf0\x9f\x98\x80"};
    for (const char* text : cases) {
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        field->SetText(text);
        EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuEditCopyAll"))) << text;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data && data->hasText()) << text;
        EXPECT_EQ(data->text().toStdString(), text);
        EXPECT_EQ(field->Text(), text);
    }
}

TEST_F(WindowFile, PasteOverReplacesTheWholeTextAsOneStep)
{
    field->SetText("old text");
    field->resetUndoActions();
    QGuiApplication::clipboard()->setText(QString::fromUtf8("new\r\n\xf0\x9f\x98\x80"));
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuEditPasteOver")));
    EXPECT_EQ(field->Text(), "new\r\n\xf0\x9f\x98\x80");
    EXPECT_EQ(field->History().Actions().size(), 1u);
    ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
    EXPECT_EQ(field->Text(), "old text");

    // Nothing to paste: the text stays, wholly selected.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuEditPasteOver")));
    EXPECT_EQ(field->Text(), "old text");
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelLength(), 8);
}

// A text from outside goes in as one undo step after whatever was typed: in
// place of the whole text, or after it and two of the text's own line ends.
TEST_F(WindowFile, PlaceTextIsOneStepAfterTheTyping)
{
    const struct {
        const char* name;
        const char* before;
        const char* typed;
        const char* text;
        bool append;
        const char* placed;
    } rows[] = {
        {"replace_after_typing", "", "abc", "hello", false, "hello"},
        {"replace_an_empty_text", "", "", "b", false, "b"},
        {"append_to_an_empty_text", "", "", "b", true, "\n\nb"},
        {"append_after_typing", "", "a", "b", true, "a\n\nb"},
        {"append_with_crlf", "x\r\ny", "", "b", true, "x\r\ny\r\n\r\nb"},
        {"append_with_cr", "x\ry", "z", "b", true, "x\ryz\r\rb"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        field->SetText(row.before);
        field->resetUndoActions();
        field->setFocus();
        field->SetSelStart(field->TextLength());
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        const std::string typed = field->Text();
        EXPECT_TRUE(window->placeText(row.text, row.append));
        EXPECT_EQ(field->Text(), row.placed);
        ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
        EXPECT_EQ(field->Text(), typed);
        ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditRedo")));
        EXPECT_EQ(field->Text(), row.placed);
    }
}

// Save As keeps the saved text in the window's history, as Copy All does;
// a cancelled Save As keeps nothing.
TEST_F(WindowFile, SaveAsKeepsTheTextInTheHistory)
{
    const QString target = dir.filePath(QStringLiteral("kept.txt"));
    field->SetText("saved text");
    const std::int32_t tail = window->History()->Tail();
    MainWindow::hooks().chooseSaveFile = [](QWidget*) { return QString(); };
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs")));
    EXPECT_EQ(window->History()->Tail(), tail);
    MainWindow::hooks().chooseSaveFile = [&](QWidget*) { return target; };
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs")));
    ASSERT_NE(window->History()->Tail(), tail);
    EXPECT_EQ(window->History()->SlotText((window->History()->Tail() + 9) % 10), "saved text");
}

// The Save dialog offers the plain-text type first, then every file, and
// opens in the folder of the window's file, else in the folder used last,
// else in the user's documents folder.
TEST_F(WindowFile, TheSaveDialogOffersPlainTextInTheRightFolder)
{
    MainWindow::hooks().chooseSaveFile = nullptr;
    QTemporaryDir gone;
    ASSERT_TRUE(gone.isValid());
    const QString goneFile = gone.filePath(QStringLiteral("was.txt"));
    QFile(goneFile).open(QIODevice::WriteOnly);
    const QString opened = Write(QStringLiteral("opened.txt"), "from a file");
    struct Seen
    {
        QStringList filters;
        QString selectedFilter;
        QString folder;
        QStringList file;
    };
    // Shows the real dialog of `w`'s Save As and cancels it once seen.
    const auto saveAs = [](MainWindow* w) {
        Seen seen;
        QTimer::singleShot(0, w, [&] {
            auto* dialog = w->findChild<QFileDialog*>(QStringLiteral("SaveAsDialog"));
            if (!dialog)
                return;
            seen = {dialog->nameFilters(), dialog->selectedNameFilter(), dialog->directory().absolutePath(),
                    dialog->selectedFiles()};
            dialog->reject();
        });
        EXPECT_TRUE(w->MenuHandler(QStringLiteral("MenuFileSaveAs")));
        return seen;
    };

    // A window whose text came from a file.
    ASSERT_TRUE(window->OpenTextIn(opened));
    Seen seen = saveAs(window);
    ASSERT_EQ(seen.filters.size(), 2);
    EXPECT_TRUE(seen.filters[0].startsWith(QStringLiteral("Plain Text (*.asc "))) << seen.filters[0].toStdString();
    EXPECT_TRUE(seen.filters[0].contains(QStringLiteral("*.txt")));
    EXPECT_EQ(seen.filters[1], QStringLiteral("All Files (*)"));
    EXPECT_EQ(seen.selectedFilter, seen.filters[0]);
    EXPECT_EQ(seen.folder, QFileInfo(opened).absolutePath());
    ASSERT_EQ(seen.file.size(), 1);
    EXPECT_EQ(QFileInfo(seen.file[0]).fileName().toStdString(), Locales::kUntitledTextFileName());

    // A new window has no file: the folder used last.
    App()->CreateNewDocument();
    MainWindow* fresh = App()->vettoreFinestre.back();
    EXPECT_EQ(saveAs(fresh).folder, QFileInfo(opened).absolutePath());

    // The folder used last is gone: the documents folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(window->OpenTextIn(goneFile));
    ASSERT_TRUE(gone.remove());
    App()->CreateNewDocument();
    EXPECT_EQ(saveAs(App()->vettoreFinestre.back()).folder, QDir(documents).absolutePath());
}

// Without a documents folder the dialogs open in the home folder, never in
// the folder the program happened to be started from; the Open dialog, like
// the Save dialog, starts where a file was opened or saved last.
TEST_F(WindowFile, TheDialogsStartInTheLastFolderUsedElseDocumentsElseHome)
{
    MainWindow::hooks().chooseSaveFile = nullptr;
    const QString home = QDir::homePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(home)) << documents.toStdString();
    QDir(documents).removeRecursively();
    // Started from elsewhere, as from a launcher or a terminal.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    // The folder each dialog shows once it is up; the dialog is then cancelled.
    const auto shownFolder = [](const QString& dialogName, const std::function<void()>& open) {
        std::string folder = "(no dialog)";
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                folder = dialog->objectName() == dialogName ? dialog->directory().absolutePath().toStdString()
                                                            : "(another dialog)";
                dialog->reject();
            }
        });
        open();
        return folder;
    };
    const auto saveDialog = [&] {
        return shownFolder(QStringLiteral("SaveAsDialog"),
                           [&] { EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileSaveAs"))); });
    };
    const auto openDialog = [&] {
        return shownFolder(QStringLiteral("OpenDialog"),
                           [] { EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileOpen"))); });
    };

    // A fresh home: no documents folder, no folder used yet.
    EXPECT_EQ(saveDialog(), home.toStdString());
    EXPECT_EQ(openDialog(), home.toStdString());
    // With a documents folder.
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(saveDialog(), QDir(documents).absolutePath().toStdString());
    EXPECT_EQ(openDialog(), QDir(documents).absolutePath().toStdString());
    // A file opened from a folder: both dialogs start there, also in a
    // window that has no file of its own.
    const QString opened = Write(QStringLiteral("opened.txt"), "text");
    App()->ChooseFileToOpen = [&] { return opened; };
    EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileOpen")));
    App()->ChooseFileToOpen = nullptr;
    EXPECT_EQ(openDialog(), QFileInfo(opened).absolutePath().toStdString());
    EXPECT_EQ(saveDialog(), QFileInfo(opened).absolutePath().toStdString());
    QDir::setCurrent(started);
}

// Declining the question about a very large file opens nothing: no window is
// left behind, empty, by File > Open, by a file handed in from outside or by
// one dropped on the drop window.
TEST_F(WindowFile, DecliningAVeryLargeFileOpensNoWindow)
{
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(TextFile::kAskAboveBytes) + 1));  // sparse: nothing written
    }
    int questions = 0;
    MainWindow::hooks().confirmLargeFile = [&](QWidget*, const QString& path) {
        ++questions;
        EXPECT_EQ(path, big);
        return false;
    };
    const struct {
        const char* name;
        std::function<void()> open;
    } rows[] = {
        {"file_open", [&] {
             App()->ChooseFileToOpen = [&] { return big; };
             EXPECT_TRUE(App()->MenuHandler(QStringLiteral("MenuFileOpen")));
             App()->ChooseFileToOpen = nullptr;
         }},
        {"from_outside", [&] {
             EntryPoints entry(*App());
             entry.handlers().openFiles({QFile::encodeName(big).toStdString()}, [] {});
         }},
        {"drop_window", [&] { IconizeWD::hooks().openFileInNewDocument(big); }},
    };
    field->SetText("kept");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        questions = 0;
        const std::size_t before = App()->vettoreFinestre.size();
        row.open();
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(App()->vettoreFinestre.size(), before);
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(field->Text(), "kept");
    }
}

} // namespace
