#pragma once

#include "AppWindows.h"
#include "WaitLimits.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

// What the tests of large texts in the real document window share.
namespace LargeTextWindows {

// A text well over the size from which a whole-text change switches
// documents, with lines long enough to wrap.
inline std::string BigText()
{
    std::string text;
    for (int i = 0; text.size() < 400000; ++i)
        text += i % 3 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 a line long enough to wrap in the area, on and on, "
                             "until it reaches the other side\n"
                           : i % 3 == 1 ? "quick fox\n" : "line\n";
    return text;
}

// Each test starts and ends with no window open, keeping undo steps.
class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppWindows::CloseAll();
        Globals::MainWDUndoLevels = 40;
    }
    void TearDown() override { AppWindows::CloseAll(); }

    // A document window showing `text`, with every line of it laid out (as
    // after the window was resized).
    MainWindow* Window(const std::string& text)
    {
        App()->CreateNewDocument();
        MainWindow* window = App()->vettoreFinestre.back();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kSettleTimeoutMs));
        UndoableTextArea* field = window->MainFLD();
        field->SetText(text);
        field->resetUndoActions();
        field->resize(field->width() - 40, field->height());
        QApplication::processEvents();
        return window;
    }
};

} // namespace LargeTextWindows
