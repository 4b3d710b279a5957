/*
 * Builds a window with sample content in several controls and saves its picture as controls.png in
 * the folder that an environment variable names. The test is skipped when the variable is unset or
 * empty, and it checks only that the picture could be saved.
 */
#include "controls/AccKeyActionStaticText.h"
#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/CmdEnterAwareDefaultPushButton.h"
#include "controls/OnlyNum.h"
#include "controls/UndoableTextArea.h"

#include <QDir>
#include <QGridLayout>
#include <QWidget>

#include <gtest/gtest.h>

// Writes what a user sees of the controls, for a person to look at:
// SIVLO_SCREENSHOT_DIR=/some/folder ctest -R ControlsScreenshot
TEST(ControlsScreenshot, TextAreaAndSmallControls)
{
    const QString folder = qEnvironmentVariable("SIVLO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set SIVLO_SCREENSHOT_DIR to write the screenshot";

    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* area = new UndoableTextArea(&window);
    area->SetText("CR line\rLF line\nCR LF line\r\n\xF0\x9F\x98\x80 emoji, caf\xC3\xA9, \xE6\x97\xA5\xE6\x9C\xAC\r\n\n"
                  "after an empty line");
    // Positions count the line end: "CR line" and its CR take 0 to 7, so start 8 with length 7
    // selects exactly "LF line".
    area->SetSelStart(8);
    area->SetSelLength(7);
    grid->addWidget(area, 0, 0, 1, 3);
    auto* label = new AccKeyActionStaticText(QStringLiteral("&Spaces per tab:"), &window);
    auto* number = new OnlyNum(&window);
    number->SetText("4");
    label->setBuddy(number);
    grid->addWidget(label, 1, 0);
    grid->addWidget(number, 1, 1);
    auto* find = new AutoSaveEditField(QStringLiteral("ChangeFromFLD"), 0, &window);
    find->SetText("find\r\nthis");
    grid->addWidget(find, 2, 0, 1, 2);
    auto* box = new AutoSavePropertyCheckBox(QStringLiteral("RegExpCHECK"), 0, QStringLiteral("Regular expression"), &window);
    box->setChecked(true);
    grid->addWidget(box, 2, 2);
    auto* next = new CmdEnterAwareDefaultPushButton(QStringLiteral("Next"), &window);
    next->setDefault(true);
    grid->addWidget(next, 3, 2);
    window.resize(520, 420);
    window.show();
    area->setFocus();
    // grab() renders the widget itself, so other windows lying over it do not show. save() does
    // not create the folder and answers false if it is missing.
    ASSERT_TRUE(window.grab().save(QDir(folder).filePath(QStringLiteral("controls.png"))));
}
