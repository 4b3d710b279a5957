#pragma once

#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A document window as the program makes it, with its alerts recorded and its
// beeps counted instead of shown and heard, and a temporary folder for files.
// Every window is closed and the window's hooks come back at the end.
//
// A fixture that adds to SetUp calls this one first and stops when it failed:
//     DocumentWindowFixture::SetUp();
//     if (HasFatalFailure())
//         return;
class DocumentWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = MainWindow::hooks();
        MainWindow::hooks().alert = [this](QWidget*, const std::string& message, const std::string& explanation) {
            alerts.push_back(message);
            explanations.push_back(explanation);
        };
        MainWindow::hooks().beep = [this] { ++beeps; };
        // The first-run number of undo steps; the settings are not read here.
        Globals::MainWDUndoLevels = 40;
        ASSERT_TRUE(dir.isValid());
        App()->CreateNewDocument();
        ASSERT_FALSE(App()->vettoreFinestre.empty());
        window = App()->vettoreFinestre.back();
        ASSERT_TRUE(window);
        field = window->MainFLD();
    }
    void TearDown() override
    {
        MainWindow::hooks() = saved;
        for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
            if (w)
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows the window, in front, on its presets page (the "Macros" tab).
    void ShowOnPresetsPage()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->OptionsTAB()->setValue(2);
        window->FakeTabPANEL()->setCurrentIndex(2);
        QApplication::processEvents();
    }

    // Writes `bytes` to the file `name` in the temporary folder; answers its path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The file's bytes; nothing when it cannot be read.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MainWindow::Hooks saved;
    QTemporaryDir dir;
    QPointer<MainWindow> window;
    UndoableTextArea* field = nullptr;
    // Each alert's message and, at the same index, its explanation.
    std::vector<std::string> alerts;
    std::vector<std::string> explanations;
    int beeps = 0;
};
