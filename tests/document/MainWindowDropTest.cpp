#include "DocumentWindowFixture.h"

#include "document/core/TextFile.h"
#include "texts/Locales.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Drop
{
    bool entered = false;  // the drag was taken when it entered
    bool dropped = false;  // the drop was taken
    Qt::DropAction action = Qt::IgnoreAction;
};

// Plays a drag onto `target` as the platform delivers it (enter, move, drop),
// proposing a move as file managers often do, then runs what the drop queued.
Drop DropOnto(QWidget* target, QPoint at, const QMimeData& data)
{
    Drop result;
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    QDragMoveEvent move(at, possible, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &move);
    // Sent also after a refused enter: a drop that still arrives must change
    // nothing either.
    QDropEvent drop(QPointF(at), possible, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    result.action = drop.dropAction();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return result;
}

// A row of a table of file drops.
struct FilesCase
{
    const char* name;
    QStringList paths;
};

class WindowDrop : public DocumentWindowFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        MainWindow::hooks().confirmLargeFile = [this](QWidget*, const QString&) {
            ++largeFileQuestions;
            return false;
        };
        field->SetText("before");
        field->resetUndoActions();
    }

    static QMimeData* Files(const QStringList& paths, const QString& text = {})
    {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << (path.contains(QLatin1String("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
        data->setUrls(urls);
        // As file managers do, the paths spelt out as text too.
        if (!text.isEmpty())
            data->setText(text);
        return data;
    }

    Drop DropAtStart(const QMimeData& data) { return DropOnto(field->viewport(), QPoint(2, 2), data); }
    // Drops the files as file managers offer them, their paths spelt out as text too.
    Drop DropFilesAtStart(const QStringList& paths)
    {
        const std::unique_ptr<QMimeData> data(Files(paths, paths.join(QLatin1Char('\n'))));
        return DropAtStart(*data);
    }
    std::size_t Steps() const { return field->History().Actions().size(); }
    void Undo() { ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo"))); }

    int largeFileQuestions = 0;
};

TEST_F(WindowDrop, AFileReplacesTheWholeTextAsOneStepAndIsTakenAsACopy)
{
    const QString first = Write(QStringLiteral("first.txt"), QByteArray("\xef\xbb\xbf" "dropped\r\ntext"));
    const QString second = Write(QStringLiteral("second.txt"), QByteArray("second"));
    const FilesCase cases[] = {
        {"one file", {first}},
        {"two files: only the first opens", {first, second}},
    };
    for (const auto& c : cases) {
        field->SetText("before");
        field->resetUndoActions();
        const Drop drop = DropFilesAtStart(c.paths);
        EXPECT_TRUE(drop.entered) << c.name;
        EXPECT_TRUE(drop.dropped) << c.name;
        // Never a move: the file manager must not delete the file.
        EXPECT_EQ(drop.action, Qt::CopyAction) << c.name;
        EXPECT_TRUE(QFile::exists(c.paths.constFirst())) << c.name;
        EXPECT_EQ(field->Text(), "dropped\r\ntext") << c.name;
        EXPECT_EQ(Steps(), 1u) << c.name;
        Undo();
        EXPECT_EQ(field->Text(), "before") << c.name;
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(WindowDrop, AFileIntoAnEmptyTextIsOneStepToo)
{
    field->SetText("");
    field->resetUndoActions();
    std::unique_ptr<QMimeData> data(Files({Write(QStringLiteral("a.txt"), QByteArray("abc"))}));
    EXPECT_TRUE(DropAtStart(*data).dropped);
    EXPECT_EQ(field->Text(), "abc");
    EXPECT_EQ(Steps(), 1u);
    EXPECT_TRUE(window->text(0)->isHidden());
    Undo();
    EXPECT_EQ(field->Text(), "");
    // The text is empty again: the hint is back.
    EXPECT_FALSE(window->text(0)->isHidden());
}

TEST_F(WindowDrop, TextIsInsertedAtTheDropPointAsOneStep)
{
    QMimeData data;
    data.setText(QString::fromUtf8("XY\xf0\x9f\x98\x80"));
    const Drop drop = DropAtStart(data);
    EXPECT_TRUE(drop.entered);
    EXPECT_TRUE(drop.dropped);
    EXPECT_EQ(field->Text(), "XY\xf0\x9f\x98\x80" "before");
    EXPECT_EQ(Steps(), 1u);
    Undo();
    EXPECT_EQ(field->Text(), "before");
}

// A drop is a change of its own, as a paste is: it never merges with the
// typing before it, and the typing after it starts a new step.
TEST_F(WindowDrop, DroppedTextNeverMergesWithTyping)
{
    struct Row
    {
        const char* name;
        const char* typedAfter;
        std::vector<std::string> undone; // the text after each Undo, in order
    };
    const Row rows[] = {
        {"drop_right_after_typing", "", {"base", ""}},
        {"typing_after_the_drop", "more", {"baseEXT", "base", ""}},
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        field->SetText("");
        field->resetUndoActions();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("base"));
        ASSERT_EQ(field->Text(), "base");
        // Onto the caret, right behind the typed text.
        QMimeData data;
        data.setText(QStringLiteral("EXT"));
        EXPECT_TRUE(DropOnto(field->viewport(), field->cursorRect().center(), data).dropped);
        ASSERT_EQ(field->Text(), "baseEXT");
        field->SetSelStart(field->TextLength());
        QTest::keyClicks(field, QString::fromLatin1(row.typedAfter));
        for (const std::string& expected : row.undone) {
            Undo();
            EXPECT_EQ(field->Text(), expected);
        }
    }
}

TEST_F(WindowDrop, WhatIsNoTextFileIsRefusedAndChangesNothing)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString picture = Write(QStringLiteral("picture.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString text = Write(QStringLiteral("later.txt"), QByteArray("later"));
    const FilesCase cases[] = {
        {"a folder", {folder}},
        {"a FIFO", {fifo}},
        {"a missing file", {dir.filePath(QStringLiteral("missing.txt"))}},
        {"a picture", {picture}},
        // The first item decides: a text file after it is not opened.
        {"a folder, then a text file", {folder, text}},
    };
    for (const auto& c : cases) {
        const Drop drop = DropFilesAtStart(c.paths);
        EXPECT_FALSE(drop.entered) << c.name;
        EXPECT_FALSE(drop.dropped) << c.name;
        // Neither the file nor its path spelt out as text comes in.
        EXPECT_EQ(field->Text(), "before") << c.name;
        EXPECT_EQ(Steps(), 0u) << c.name;
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(WindowDrop, AFirstItemThatIsNoFileBringsItsTextAndNoLaterFile)
{
    const QString file = Write(QStringLiteral("later.txt"), QByteArray("later"));
    std::unique_ptr<QMimeData> data(Files({QStringLiteral("https://example.org/page"), file},
                                          QStringLiteral("https://example.org/page")));
    const Drop drop = DropAtStart(*data);
    EXPECT_TRUE(drop.dropped);
    EXPECT_EQ(field->Text(), "https://example.org/pagebefore");
    EXPECT_EQ(Steps(), 1u);
}

TEST_F(WindowDrop, AVeryLargeFileAsksFirstAndARefusalChangesNothing)
{
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: above the limit without using the disk.
    ASSERT_TRUE(file.resize(qint64(TextFile::kAskAboveBytes) + 1));
    file.close();
    std::unique_ptr<QMimeData> data(Files({path}));
    EXPECT_TRUE(DropAtStart(*data).dropped);
    EXPECT_EQ(largeFileQuestions, 1);
    EXPECT_EQ(field->Text(), "before");
    EXPECT_EQ(Steps(), 0u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(WindowDrop, ATextFileThatCannotBeReadGetsTheOpenAlert)
{
    // Root reads every file: a file that vanishes between the drag and the
    // reading stands in for an unreadable one.
    const QString path = Write(QStringLiteral("gone.txt"), QByteArray("gone"));
    std::unique_ptr<QMimeData> data(Files({path}));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QFile::remove(path));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], Locales::kMainWDCantOpenTextFileMESSAGE());
    EXPECT_EQ(field->Text(), "before");
    EXPECT_EQ(Steps(), 0u);
}

TEST_F(WindowDrop, OpeningAFileIsUndoneAndNotUndoableOnRequest)
{
    const QString path = Write(QStringLiteral("a.txt"), QByteArray("opened"));
    EXPECT_TRUE(window->OpenTextIn(path, true));
    EXPECT_EQ(field->Text(), "opened");
    Undo();
    EXPECT_EQ(field->Text(), "before");

    // Not undoable: the new text starts with nothing to undo.
    field->SetText("typed");
    field->TextAdded(0, 5, nullptr);
    EXPECT_TRUE(window->OpenTextIn(path, false));
    EXPECT_EQ(field->Text(), "opened");
    EXPECT_EQ(Steps(), 0u);
}

} // namespace
