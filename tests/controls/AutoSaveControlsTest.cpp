/*
 * Tests edit fields and check boxes that store their state in the preferences when their window
 * closes and take it back when they are built. A typical test fills a ReplaceWindow, closes or
 * abandons it, drops the shared preferences to imitate a new program run, and builds a second
 * panel to see what came back. State travels between panels through the shared preferences object
 * and the domain file on disk, so SetUp has to clear both.
 */
#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// A name's position is the first index into ReplaceWindow::fields and the row is the second:
// fields[1][2] is stored under "ChangeToFLD_2". The box names work the same way.
const char* const kFieldNames[] = {"ChangeFromFLD", "ChangeToFLD"};
const char* const kBoxNames[] = {"WholeWordsOnlyCHECK", "RegExpCHECK", "MatchCaseCHECK"};

// The quick-replace panel of a document window: three rows of two fields and
// three boxes, fifteen keys in all.
struct ReplaceWindow
{
    ReplaceWindow()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        for (int row = 0; row < 3; ++row) {
            // The group belongs to the window and the controls to the group, so the raw pointers
            // kept below are valid just as long as the window exists.
            auto* group = new QWidget(window.get());
            auto* rowLayout = new QVBoxLayout(group);
            for (int f = 0; f < 2; ++f) {
                fields[f][row] = new AutoSaveEditField(QString::fromLatin1(kFieldNames[f]), row, group);
                rowLayout->addWidget(fields[f][row]);
            }
            for (int b = 0; b < 3; ++b) {
                boxes[b][row] = new AutoSavePropertyCheckBox(QString::fromLatin1(kBoxNames[b]), row,
                                                             QString::fromLatin1(kBoxNames[b]), group);
                rowLayout->addWidget(boxes[b][row]);
            }
            layout->addWidget(group);
        }
        window->show();
    }
    // Closing hides the window but does not delete it, so the controls can still be reached
    // afterwards.
    void Close() { window->close(); }

    std::unique_ptr<QWidget> window;
    AutoSaveEditField* fields[2][3] = {};
    AutoSavePropertyCheckBox* boxes[3][3] = {};
};

PrefRef StoredOnDisk(const std::string& key)
{
    // A fresh handle reads the domain file itself.
    CFPreferencesMBS fresh;
    return fresh.CopyAppValue(key, CFPreferencesMBS::kCurrentApplication);
}

class AutoSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFPreferencesMBS::ResetShared();
        std::filesystem::remove(CFPreferencesMBS::Shared().DomainFile(CFPreferencesMBS::kCurrentApplication));
        // Asking for the file's path made a shared object again, possibly with values read before
        // the file was removed; it is dropped so that the test starts with nothing.
        CFPreferencesMBS::ResetShared();
    }
    // What the next run of the program would see: only what reached the disk.
    void Restart() { CFPreferencesMBS::ResetShared(); }
};

TEST_F(AutoSave, FirstStartIsEmptyAndOff)
{
    ReplaceWindow w;
    for (auto& field : w.fields)
        for (AutoSaveEditField* f : field)
            EXPECT_EQ(f->Text(), "");
    for (auto& box : w.boxes)
        for (AutoSavePropertyCheckBox* b : box)
            EXPECT_FALSE(b->isChecked());
}

TEST_F(AutoSave, RoundTripWithOneWritePerWindowClose)
{
    {
        ReplaceWindow w;
        // One text with all three line ends, CR LF, CR and LF, so that turning any of them into
        // another would show.
        w.fields[0][0]->SetText("find\r\nthis\rand\nthat");
        w.fields[1][0]->SetText("\xF0\x9F\x98\x80 replace");
        w.fields[0][2]->SetText("row two");
        w.boxes[1][0]->setChecked(true);
        w.boxes[2][2]->setChecked(true);
        // The count runs on across windows and tests, so only the difference means something.
        const std::size_t before = AutoSaveCloser::Synchronizations();
        w.Close();
        EXPECT_EQ(AutoSaveCloser::Synchronizations(), before + 1) << "fifteen controls, one write";
    }
    // The keys on disk, by name and row.
    const PrefRef find = StoredOnDisk("ChangeFromFLD_0");
    ASSERT_TRUE(find && find->isString());
    EXPECT_EQ(find->stringValue(), "find\r\nthis\rand\nthat");
    const PrefRef regex = StoredOnDisk("RegExpCHECK_0");
    ASSERT_TRUE(regex && regex->kind() == PrefValue::Kind::Boolean);
    EXPECT_TRUE(regex->booleanValue());
    // An untouched field is stored as an empty text rather than left out.
    EXPECT_EQ(StoredOnDisk("ChangeFromFLD_1")->stringValue(), "");
    EXPECT_EQ(StoredOnDisk("ChangeFromFLD_2")->stringValue(), "row two") << "rows never mix";

    // The first panel is gone and the shared object is dropped, so the next panel can only take
    // its values from the file.
    Restart();
    ReplaceWindow next;
    EXPECT_EQ(next.fields[0][0]->Text(), "find\r\nthis\rand\nthat") << "line ends come back as they were";
    EXPECT_EQ(next.fields[1][0]->Text(), "\xF0\x9F\x98\x80 replace");
    EXPECT_EQ(next.fields[0][1]->Text(), "");
    EXPECT_EQ(next.fields[0][2]->Text(), "row two");
    EXPECT_TRUE(next.boxes[1][0]->isChecked());
    EXPECT_TRUE(next.boxes[2][2]->isChecked());
    EXPECT_FALSE(next.boxes[0][0]->isChecked());
    EXPECT_FALSE(next.boxes[2][0]->isChecked());
}

TEST_F(AutoSave, StoredValuesOfAnotherKindAreNotTaken)
{
    auto& prefs = CFPreferencesMBS::Shared();
    const std::string app = CFPreferencesMBS::kCurrentApplication;
    // Three of these have the wrong kind for their control: an integer for a text, and a string
    // and an integer for boxes. None is converted, not even "true" or 1. The empty string for
    // ChangeToFLD_0 has the right kind.
    prefs.SetAppValue("ChangeFromFLD_0", PrefValue::MakeInteger(7), app);
    prefs.SetAppValue("ChangeToFLD_0", PrefValue::MakeString(""), app);
    prefs.SetAppValue("RegExpCHECK_0", PrefValue::MakeString("true"), app);
    prefs.SetAppValue("MatchCaseCHECK_0", PrefValue::MakeInteger(1), app);
    ReplaceWindow w;
    EXPECT_EQ(w.fields[0][0]->Text(), "");
    EXPECT_EQ(w.fields[1][0]->Text(), "") << "a stored empty text gives an empty field";
    EXPECT_FALSE(w.boxes[1][0]->isChecked());
    EXPECT_FALSE(w.boxes[2][0]->isChecked());
}

TEST_F(AutoSave, AClickWritesNothingAndAForcedEndKeepsTheOldValue)
{
    {
        ReplaceWindow w;
        // Closing an untouched panel puts false on disk for every box; without it the read after
        // the click would find no value to look at.
        w.Close();
    }
    Restart();
    {
        ReplaceWindow w;
        QTest::mouseClick(w.boxes[0][1], Qt::LeftButton);
        EXPECT_TRUE(w.boxes[0][1]->isChecked()) << "the click turns the box on";
        EXPECT_FALSE(StoredOnDisk("WholeWordsOnlyCHECK_1")->booleanValue());
        // The program ends without closing its windows.
    }
    Restart();
    ReplaceWindow next;
    EXPECT_FALSE(next.boxes[0][1]->isChecked());
}

TEST_F(AutoSave, TheWindowClosedLastDecides)
{
    ReplaceWindow first;
    ReplaceWindow second;
    first.fields[0][0]->SetText("first");
    second.fields[0][0]->SetText("second");
    // Both panels use the same keys. This close stores "second", and the next one overwrites it
    // with "first", although that text was typed earlier.
    second.Close();
    first.Close();
    Restart();
    ReplaceWindow next;
    EXPECT_EQ(next.fields[0][0]->Text(), "first");
}

TEST_F(AutoSave, KeysAreNameUnderscoreIndex)
{
    // The index is written in plain decimal without padding, so 12 gives "_12".
    EXPECT_EQ(AutoSaveCloser::Key(QStringLiteral("ChangeFromFLD"), 1), "ChangeFromFLD_1");
    EXPECT_EQ(AutoSaveCloser::Key(QStringLiteral("MatchCaseCHECK"), 12), "MatchCaseCHECK_12");
}

} // namespace
