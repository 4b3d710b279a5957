// Damaged "Commands Presets" files met by the real windows: the document
// window that opens them at start, a press on a preset, the preset list window
// and the preset editor. Every damage is told in a message box over the window
// that asked (one box for each action that cannot be read), and never only on
// the error stream; the first change the user makes keeps the damaged file
// aside, says where, and never writes over a file kept aside earlier.

#include "DocumentWindowFixture.h"
#include "WaitLimits.h"

#include "../presets/TestFiles.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/VirtualTabs.h"
#include "editors/EditCommandPresetWD.h"
#include "editors/EditPresetsWD.h"
#include "editors/PresetTextField.h"
#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "presets/PresetsFile.h"
#include "presets/PresetsFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The parts of the files, written by hand. Keys, names and texts are stored
// with the two hex digits of each byte swapped ("P" 50 is 05).
const std::string kPresetsNumber1 = "0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 | 02 | 00 00 00 01 ";
const std::string kPreset0IsP = "07 05 27 56 37 56 47 03 | 08 | 00 01 | 05 ";  // ends the general section at 31
const std::string kGeneralEntry = "09 32 76 56 E6 56 27 16 C6 32 | 00 00 00 1F ";  // #general# ends at 31
const std::string kUbound = "0D 55 26 F6 57 E6 46 14 36 47 96 F6 E6 37 | 02 | ";  // UboundActions = ...
const std::string kRot13At0 = "01 03 | 08 | 00 07 | 45 64 25 F6 47 13 33 ";       // "0" = "TFRot13"

struct DamagedFile
{
    const char* name;
    std::string bytes;
    // Boxes when the first window opens, when P is pressed, in the editors.
    int atStart;
    int onPress;
    int inEditors;
    // The text "abc" after P is pressed: what the actions still read do.
    const char* afterPress;
};

const std::vector<DamagedFile>& DamagedFiles()
{
    static const std::vector<DamagedFile> files = {
        {"zero_bytes", "", 1, 0, 1, nullptr},
        {"six_bytes", Hex("01 87 0B 01 00 00"), 1, 0, 1, nullptr},
        // A good file cut after 40 bytes: its last four bytes are no
        // directory start.
        {"forty_bytes", Hex(kPresetsNumber1 + kPreset0IsP + "0D 55 26 F6 57 E6 46 14 36"), 1, 0, 1, nullptr},
        {"bad_type_code",
         Hex("0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 | 03 | 00 00 00 01 " + kPreset0IsP + kGeneralEntry), 1, 0, 1,
         nullptr},
        {"negative_string_count",
         Hex(kPresetsNumber1 + "07 05 27 56 37 56 47 03 | 08 | FF FF | 05 " + kGeneralEntry), 1, 0, 1, nullptr},
        // An integer array "A" whose highest index is 2^31 - 1.
        {"array_index_2_31_minus_1",
         Hex(kPresetsNumber1 + kPreset0IsP + "01 14 | 14 | 7F FF FF FF | 00 00 00 01 "
             + "09 32 76 56 E6 56 27 16 C6 32 | 00 00 00 2A"),
         1, 0, 1, nullptr},
        // The last four bytes, where the directory starts, point at 256 in a
        // file of 45 bytes.
        {"directory_end_past_the_file",
         Hex(kPresetsNumber1 + kPreset0IsP + "09 32 76 56 E6 56 27 16 C6 32 | 00 00 01 00"), 1, 0, 1, nullptr},
        {"presets_number_100000",
         Hex("0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 | 02 | 00 01 86 A0 " + kPreset0IsP + kGeneralEntry), 1, 0, 1,
         nullptr},
        // P: "0" ROT-13, "1" and "2" filters the program does not know.
        {"unknown_action_ids",
         Hex(kPresetsNumber1 + kPreset0IsP + kUbound + "00 00 00 03 " + kRot13At0
             + "01 13 | 08 | 00 08 | 45 64 E4 F6 35 57 36 86 "  // "1" = "TFNoSuch"
             + "01 23 | 08 | 00 08 | 45 64 E4 F6 35 57 36 86 "  // "2" = "TFNoSuch"
             + kGeneralEntry + "01 05 | 00 00 00 58"),          // P ends at 88
         0, 2, 2, "nop"},
        {"ubound_actions_a_million",
         Hex(kPresetsNumber1 + kPreset0IsP + kUbound + "00 0F 42 40 " + kRot13At0 + kGeneralEntry
             + "01 05 | 00 00 00 3E"),  // P ends at 62
         0, 1, 1, "nop"},
        {"ubound_actions_minus_5",
         Hex(kPresetsNumber1 + kPreset0IsP + kUbound + "FF FF FF FB " + kRot13At0 + kGeneralEntry
             + "01 05 | 00 00 00 3E"),
         0, 1, 1, "abc"},
    };
    return files;
}

// One box as the user saw it: its text, the window it stood over (which may
// be gone since), and that window's class.
struct Box
{
    std::string text;
    const QWidget* over = nullptr;
    std::string overClass;
};

class PresetsDamagedFiles : public DocumentWindowFixture
{
protected:
    void SetUp() override
    {
        commandsFile = PresetsFolder::Path() / "Commands Presets";
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] { Answer(); });
        poll.start();
    }
    void TearDown() override { poll.stop(); }

    // The program starts with `bytes` as its commands presets file (and
    // `aside` as a damaged file kept earlier, when given): its first
    // document window opens them, shown on its presets page.
    void Start(const std::string& bytes, const std::string& aside = {})
    {
        PresetsFile::ResetShared();
        std::filesystem::create_directories(PresetsFolder::Path());
        for (const char* suffix : {"", ".bad", ".bad.1"}) {
            std::filesystem::remove(commandsFile.string() + suffix);
            std::filesystem::remove((PresetsFolder::Path() / "Replace Presets").string() + suffix);
        }
        WriteFileBytes(commandsFile, bytes);
        if (!aside.empty())
            WriteFileBytes(commandsFile.string() + ".bad", aside);
        boxes.clear();
        editFirst = false;
        addName.clear();
        listWindows = 0;
        editors = 0;
        DocumentWindowFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ShowOnPresetsPage();
    }
    void Stop()
    {
        DocumentWindowFixture::TearDown();
        PresetsFile::ResetShared();
    }

    // What the user does with each window that comes up: every message box
    // is read and answered; in the preset list window, the first preset is
    // edited once when `editFirst` is set, and then Done pressed; an editor
    // is cancelled unless `inEditor` does something else.
    void Answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            QWidget* over = box->parentWidget();
            boxes.push_back({box->text().toStdString(), over, over ? over->metaObject()->className() : ""});
            QPushButton* ok = qobject_cast<QPushButton*>(box->button(QMessageBox::Ok));
            // Answered from the event loop, not from this timer's own call:
            // the box may be waited for in a loop of its own.
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("acted").toBool())
            return;
        modal->setProperty("acted", true);
        if (auto* list = qobject_cast<EditPresetsWD*>(modal)) {
            ++listWindows;
            listTitle = list->windowTitle().toStdString();
            QTimer::singleShot(0, list, [this, list] {
                if (editFirst && list->PresetsLIST->count() > 0) {
                    list->PresetsLIST->setCurrentRow(0);
                    QTest::mouseClick(list->EditBTN, Qt::LeftButton);
                }
                if (!addName.isEmpty())
                    QTest::mouseClick(list->AddBTN, Qt::LeftButton);
                QTest::mouseClick(list->DoneBTN, Qt::LeftButton);
            });
        } else if (auto* editor = qobject_cast<EditPresetWindow*>(modal)) {
            ++editors;
            QTimer::singleShot(0, editor, [this, editor] {
                if (editor->presetIndex() < 0 && !addName.isEmpty())
                    MakePreset(*editor, addName);
                else
                    QTest::mouseClick(editor->CancelBTN, Qt::LeftButton);
            });
        }
    }

    // Names the new preset in its editor, gives it one ROT-13 step and
    // presses OK, as the user does.
    static void MakePreset(EditPresetWindow& editor, const QString& name)
    {
        auto& command = dynamic_cast<EditCommandPresetWD&>(editor);
        QTest::keyClicks(command.PresetNameEDIT, name);
        const QString rot13 = QString::fromStdString(Globals::TextFilterMap->Value("TFRot13")->getName());
        FilterSelector& filters = *command.ActionsFilterSelector;
        for (const auto& section : filters.getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == rot13) {
                    command.ActionsScroll->setValue(element->getLastY());
                    const int y = element->getLastY() - command.ActionsScroll->value() + element->getHeight() / 2;
                    filters.MouseMove(20, y);
                    filters.MouseDown(20, y);
                    filters.MouseUp(20, y);
                }
        QTest::mouseClick(command.OkBTN, Qt::LeftButton);
    }

    // Lets the event loop run until `count` boxes have come and no window
    // is left to answer; then a little longer, for a box that should not
    // come.
    void WaitForBoxes(std::size_t count)
    {
        QElapsedTimer waited;
        waited.start();
        while ((boxes.size() < count || QApplication::activeModalWidget()) && waited.elapsed() < kSettleTimeoutMs)
            QTest::qWait(20);
        QTest::qWait(200);
    }

    // Clicks an element of the presets list (the first of its name) as the
    // user does.
    void Click(const QString& name)
    {
        FilterSelector* list = window->PresetsFilterSelector();
        list->update();
        QApplication::processEvents();
        for (const auto& section : list->getSections())
            for (const auto& element : section->getElements())
                if (element->getText() == name) {
                    const QPoint at(14, element->getLastY() + element->getHeight() / 2);
                    QTest::mouseMove(list, at);
                    QTest::mouseClick(list, Qt::LeftButton, {}, at);
                    return;
                }
        ADD_FAILURE() << "no element " << name.toStdString();
    }

    // Every box came over `over` and told of the damaged file.
    void ExpectDamageTold(std::size_t from, const QWidget* over)
    {
        for (std::size_t i = from; i < boxes.size(); ++i) {
            EXPECT_NE(boxes[i].text.find("Your Command Presets file seems to be corrupted."), std::string::npos)
                << boxes[i].text;
            EXPECT_NE(boxes[i].text.find("\"" + commandsFile.string() + "\""), std::string::npos) << boxes[i].text;
            EXPECT_EQ(boxes[i].over, over) << boxes[i].text;
        }
    }

    std::filesystem::path commandsFile;
    QTimer poll;
    std::vector<Box> boxes;
    bool editFirst = false;
    // The name of a preset to add in the preset list window; none when empty.
    QString addName;
    int listWindows = 0;
    int editors = 0;
    std::string listTitle;
};

TEST_F(PresetsDamagedFiles, EachDamageIsToldOverTheWindowThatAsked)
{
    for (const DamagedFile& file : DamagedFiles()) {
        SCOPED_TRACE(file.name);
        // Start: the first document window reads the files.
        Start(file.bytes);
        ASSERT_FALSE(HasFatalFailure());
        WaitForBoxes(file.atStart);
        EXPECT_EQ(boxes.size(), static_cast<std::size_t>(file.atStart)) << "at start";
        ExpectDamageTold(0, window);

        // Pressing the preset: a box for each action that cannot be read,
        // and the actions that can still run.
        if (file.afterPress) {
            field->SetText("abc");
            const std::size_t before = boxes.size();
            Click(QStringLiteral("P"));
            WaitForBoxes(before + file.onPress);
            EXPECT_EQ(boxes.size() - before, static_cast<std::size_t>(file.onPress)) << "on press";
            ExpectDamageTold(before, window);
            EXPECT_EQ(field->Text(), file.afterPress);
        }

        // The preset list window and, when it lists P, P's editor.
        const std::size_t before = boxes.size();
        editFirst = true;
        Click(QStringLiteral("Edit…"));
        WaitForBoxes(before + file.inEditors);
        EXPECT_EQ(listWindows, 1);
        EXPECT_EQ(boxes.size() - before, static_cast<std::size_t>(file.inEditors)) << "in the editors";
        for (std::size_t i = before; i < boxes.size(); ++i)
            EXPECT_TRUE(boxes[i].over == window || boxes[i].overClass == "EditPresetsWD")
                << "over the document window or the preset list window, not " << boxes[i].overClass;
        ExpectDamageTold(before, boxes.size() > before ? boxes[before].over : nullptr);
        EXPECT_EQ(editors, file.afterPress ? 1 : 0);
        // The damaged file is left as it was.
        EXPECT_EQ(ReadFileBytes(commandsFile), file.bytes);

        Stop();
    }
}

// The first change made in the preset windows keeps the damaged file aside
// under a name no earlier damaged file holds, and says where, once.
TEST_F(PresetsDamagedFiles, TheFirstChangeKeepsTheDamagedFileAsideAndSaysWhere)
{
    const std::string damaged = Hex("01 87 0B 01 00 00");
    const std::string earlier = "kept aside before";
    Start(damaged, earlier);
    ASSERT_FALSE(HasFatalFailure());
    WaitForBoxes(1);
    ASSERT_EQ(boxes.size(), 1u);

    // Add, in the preset list window: a preset "New" of one ROT-13 step.
    addName = QStringLiteral("New");
    Click(QStringLiteral("Edit…"));
    WaitForBoxes(3);
    // The list window tells of the damage as it opens; the change, once,
    // where the damaged file went.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[1].text.find("Your Command Presets file seems to be corrupted."), std::string::npos);
    const std::string aside = commandsFile.string() + ".bad.1";
    EXPECT_NE(boxes[2].text.find("Your damaged presets file was kept aside."), std::string::npos) << boxes[2].text;
    EXPECT_NE(boxes[2].text.find("\"" + commandsFile.string() + "\""), std::string::npos) << boxes[2].text;
    EXPECT_NE(boxes[2].text.find("\"" + aside + "\""), std::string::npos) << boxes[2].text;
    EXPECT_EQ(boxes[2].overClass, "EditCommandPresetWD") << "over the editor that made the change";
    EXPECT_EQ(ReadFileBytes(commandsFile.string() + ".bad"), earlier);
    EXPECT_EQ(ReadFileBytes(aside), damaged);
    EXPECT_EQ(PresetsFile::Shared(PresetsFile::Kind::Commands).getList(), std::vector<std::string>{"New"});

    // A second change says nothing more.
    addName = QStringLiteral("Newer");
    Click(QStringLiteral("Edit…"));
    WaitForBoxes(3);
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(listWindows, 2);
    EXPECT_EQ(PresetsFile::Shared(PresetsFile::Kind::Commands).getList(), (std::vector<std::string>{"New", "Newer"}));
    Stop();
}

} // namespace
