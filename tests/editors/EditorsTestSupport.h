/*
 * Gives the editor tests a throwaway pair of preset files and a record of every message sent to
 * the two handlers it replaces. SetUp swaps in handlers that append to one shared vector, and
 * TearDown puts the earlier ones back before the files and folder go. Fixtures built on this one
 * add their own steps after its SetUp and before its TearDown. Entry builds what
 * storeReplacePreset stores, and Descriptions turns entries into strings, so lists are compared by
 * content and not by pointer.
 */
#pragma once

#include "TestFiles.h"
#include "editors/EditPresetWindow.h"
#include "engine/Globals.h"
#include "presets/CommandActionStorage.h"
#include "presets/PresetsFile.h"
#include "presets/ReplaceAction.h"
#include "presets/ReplaceActionStorage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A test of the editors on two fresh preset files of their own, with the
// messages the user would see collected instead of shown.
class EditorsTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the paths below are built from its folder.
        TempFolderTest::SetUp();
        Globals::InitTextFilterMap();
        commands = std::make_unique<PresetsFile>(folder / "Commands Presets", std::make_unique<CommandActionStorage>());
        replace = std::make_unique<PresetsFile>(folder / "Replace Presets", std::make_unique<ReplaceActionStorage>());
        // Both handlers capture this, so they must not outlive the fixture. The setter returns the
        // handler it replaces, which is kept for TearDown.
        previousBox = EditPresetWindow::SetMessageBox(
            [this](QWidget*, const QString& text) { messages.push_back(text.toStdString()); });
        previousAlerts = PresetsAlerts::SetHandler(
            [this](const PresetsAlert& alert) { messages.push_back(alert.message + "\n\n" + alert.explanation); });
    }
    void TearDown() override
    {
        PresetsAlerts::SetHandler(std::move(previousAlerts));
        EditPresetWindow::SetMessageBox(std::move(previousBox));
        // The files are closed while their folder still exists.
        commands.reset();
        replace.reset();
        TempFolderTest::TearDown();
    }

    std::string replaceBytes() const { return ReadFileBytes(folder / "Replace Presets"); }
    std::string commandBytes() const { return ReadFileBytes(folder / "Commands Presets"); }

    // A replace preset stored directly through the file.
    void storeReplacePreset(const std::string& name, std::vector<TextActionRef> entries)
    {
        // A negative index means the preset was not created, so no entries are stored for it.
        const auto k = replace->createNewPreset(name);
        ASSERT_GE(k, 0) << name;
        ASSERT_TRUE(replace->setActionsForPreset(k, entries)) << name;
    }

    static std::vector<std::string> Descriptions(const std::vector<TextActionRef>& actions)
    {
        std::vector<std::string> texts;
        for (const auto& action : actions)
            texts.push_back(action ? action->getDescriptiveText() : "<missing>");
        return texts;
    }

    std::unique_ptr<PresetsFile> commands;
    std::unique_ptr<PresetsFile> replace;
    // Neither SetUp nor TearDown empties this: a test that runs them again by hand keeps earlier
    // messages.
    std::vector<std::string> messages;
    EditPresetWindow::MessageBox previousBox;
    PresetsAlerts::Handler previousAlerts;
};

inline TextActionRef Entry(std::string find, std::string with, bool regEx = false, bool matchCase = false)
{
    return std::make_shared<ReplaceAction>(std::move(find), std::move(with), regEx, matchCase);
}

// Types a text that may hold any character, one character per key.
inline void Type(QWidget* field, const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        // A character beyond U+FFFF takes two UTF-16 units and must travel in one key event. For
        // U+1F600 length is 2, and i moves on by one here and by one in the loop header.
        const int length = text[i].isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(field, &release);
    }
}

