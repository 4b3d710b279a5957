#include "AppWindows.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Set before anything looks the two members up: this program runs as on a Qt
// whose plain-text layout has no text width to reach.
const bool g_noWidth = ::setenv("SIVLO_TEST_NO_LAYOUT_WIDTH", "1", 1) == 0;

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;
void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
    g_previous(type, context, message);
}

} // namespace

// Without the text width of Qt's plain-text layout the program still starts
// and a large text works through a whole session (opened from a file, changed
// as a whole, undone, typed into, resized and left quiet): its line layouts
// are simply kept, and the log says so once.
TEST(LargeTextNoLayoutWidth, ASessionWorksAndKeepsTheLayouts)
{
    ASSERT_TRUE(g_noWidth);
    g_previous = qInstallMessageHandler(&Collect);
    AppWindows::CloseAll();
    Globals::MainWDUndoLevels = 40;
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += i % 2 ? "quick fox, a line long enough to wrap in the area, on and on and on\n" : "line\r\n";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();

    App()->CreateNewDocument();
    MainWindow* window = App()->vettoreFinestre.back();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    UndoableTextArea* field = window->MainFLD();
    ASSERT_TRUE(window->OpenTextIn(path));
    ASSERT_EQ(field->Text(), text);

    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    QTextDocument* before = field->document();
    field->ReplaceAsOneStep(0, field->TextLength(), upper, nullptr);
    EXPECT_NE(field->document(), before) << "a whole-text change shows a new document";
    EXPECT_EQ(field->Text(), upper);
    ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
    EXPECT_EQ(field->Text(), text);

    field->resize(field->width() - 30, field->height());
    QApplication::processEvents();
    QAbstractTextDocumentLayout* layout = field->document()->documentLayout();
    field->Quiet().Settle();
    EXPECT_EQ(field->document()->documentLayout(), layout) << "the layouts are kept";

    field->setFocus();
    field->SetSelStart(4);
    QTest::keyClicks(field, QStringLiteral("xy"));
    field->viewport()->repaint();
    std::string typed = text;
    typed.insert(4, "xy");
    EXPECT_EQ(field->Text(), typed);
    ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditUndo")));
    EXPECT_EQ(field->Text(), text);
    ASSERT_TRUE(field->MenuHandler(QStringLiteral("MenuEditRedo")));
    EXPECT_EQ(field->Text(), typed);

    EXPECT_EQ(g_warnings.filter(QStringLiteral("text width")).size(), 1) << g_warnings.join(u'\n').toStdString();
    qInstallMessageHandler(g_previous);
    AppWindows::CloseAll();
}
