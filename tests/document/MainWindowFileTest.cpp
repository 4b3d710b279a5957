#include "DocumentWindowFixture.h"

#include "texts/Locales.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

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

} // namespace
