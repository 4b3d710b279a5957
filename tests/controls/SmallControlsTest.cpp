/*
 * Drives small controls with synthetic keys and clicks and checks the text, carets and signals
 * that come out. The number field is tested twice, by calling its key filter directly and by
 * typing into it. The button and the label are watched through signal spies, since what matters
 * there is how often a signal comes and with what arguments. The undo tests share a fixture that
 * sets a global number of undo levels before the first edit and puts it back to 0, so the setting
 * does not reach later tests.
 */
#include "FakeTextControl.h"
#include "WidgetTestSupport.h"

#include "controls/AccKeyActionStaticText.h"
#include "controls/CmdEnterAwareDefaultPushButton.h"
#include "controls/OnlyNum.h"
#include "controls/UndoableEditField.h"
#include "controls/WindowTitles.h"
#include "prefs/core/GlobalsSettings.h"

#include <QDialog>
#include <QGuiApplication>
#include <QShortcutEvent>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Makes KeyDown callable from a test and lets a row set IsDecimal, on which the answer for period
// and comma depends.
class TestNum : public OnlyNum
{
public:
    using OnlyNum::KeyDown;
    void SetDecimal(bool on) { IsDecimal = on; }
};

// KeyDown answers true when it keeps a key from the field. Digits, signs, Backspace, Return,
// Enter, Tab and Escape get through. Arrows, Home, End, the page keys and forward delete are
// refused like letters, so a user moves the caret by other means than these keys.
TEST(OnlyNum, WhichKeysReachTheField)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        const char* text;
        bool decimal;
        // The answer expected from KeyDown: true means the key goes no further.
        bool refused;
    };
    const Case cases[] = {
        {"digit_0", Qt::Key_0, "0", false, false},
        {"digit_9", Qt::Key_9, "9", false, false},
        {"minus", Qt::Key_Minus, "-", false, false},
        {"plus", Qt::Key_Plus, "+", false, false},
        {"backspace", Qt::Key_Backspace, "\b", false, false},
        {"return", Qt::Key_Return, "\r", false, false},
        {"enter", Qt::Key_Enter, "\r", false, false},
        {"tab", Qt::Key_Tab, "\t", false, false},
        {"escape", Qt::Key_Escape, "\x1b", false, false},
        {"letter", Qt::Key_A, "a", false, true},
        {"space", Qt::Key_Space, " ", false, true},
        {"period", Qt::Key_Period, ".", false, true},
        {"comma", Qt::Key_Comma, ",", false, true},
        {"period_decimal", Qt::Key_Period, ".", true, false},
        {"comma_decimal", Qt::Key_Comma, ",", true, false},
        {"left", Qt::Key_Left, "", false, true},
        {"right", Qt::Key_Right, "", false, true},
        {"up", Qt::Key_Up, "", false, true},
        {"down", Qt::Key_Down, "", false, true},
        {"forward_delete", Qt::Key_Delete, "\x7f", false, true},
        {"home", Qt::Key_Home, "", false, true},
        {"end", Qt::Key_End, "", false, true},
        {"page_up", Qt::Key_PageUp, "", false, true},
        {"page_down", Qt::Key_PageDown, "", false, true},
        {"arabic_digit", Qt::Key_unknown, "\xD9\xA3", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new field for every row, so that no text or decimal setting carries over.
        TestNum field;
        field.SetDecimal(c.decimal);
        // The text is read as UTF-8 because the non-ASCII digit takes two bytes; read as Latin-1
        // it would become two characters and no longer test a digit.
        const QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromUtf8(c.text));
        EXPECT_EQ(field.KeyDown(key, nullptr), c.refused);
    }
}

// Refused keys drop out one by one and the rest still arrive: "1.5,0" loses its period and comma
// and leaves "150", but stays whole when decimals are on. Signs are not checked for their place,
// so "1-2+-" is accepted as typed.
TEST(OnlyNum, Typing)
{
    struct Case
    {
        const char* name;
        const char* keys;
        bool decimal;
        const char* expected;
    };
    const Case cases[] = {
        {"digits", "12", false, "12"},
        {"letters_and_space_refused", "1a 2", false, "12"},
        {"separators_refused", "1.5,0", false, "150"},
        {"separators_when_decimal", "1.5,0", true, "1.5,0"},
        {"signs_anywhere", "1-2+-", false, "1-2+-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestNum field;
        field.SetDecimal(c.decimal);
        field.show();
        QTest::keyClicks(&field, QString::fromLatin1(c.keys));
        EXPECT_EQ(field.Text(), c.expected);
    }
}

// Typing "123" leaves the caret at 3, and the refused Left keeps it there. With the caret set to
// 1, Delete would take the "2" if it got through; Backspace does get through and takes the "1",
// leaving "23".
TEST(OnlyNum, ArrowsAndDeleteDoNotReachTheField)
{
    TestNum field;
    field.show();
    QTest::keyClicks(&field, QStringLiteral("123"));
    QTest::keyClick(&field, Qt::Key_Left);
    EXPECT_EQ(field.SelStart(), 3);
    field.SetSelStart(1);
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_EQ(field.Text(), "123");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.Text(), "23");
}

// The filter judges keystrokes, not the text a command brings in: letters that would be refused
// when typed enter the field by Ctrl+V.
TEST(OnlyNum, PastedTextIsNotFiltered)
{
    TestNum field;
    field.show();
    SetClipboardText("abc");
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.Text(), "abc");
}

// The argument of Action tells how the button was pressed: true from the keyboard, false from the
// mouse.
TEST(CmdEnterAwareDefaultPushButton, ClickAndKeyboard)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    auto* next = new CmdEnterAwareDefaultPushButton(QStringLiteral("Next"), &dialog);
    auto* previous = new CmdEnterAwareDefaultPushButton(QStringLiteral("Previous"), &dialog);
    layout->addWidget(field);
    layout->addWidget(next);
    layout->addWidget(previous);
    next->setDefault(true);
    dialog.show();
    QSignalSpy nextSpy(next, &CmdEnterAwareDefaultPushButton::Action);
    QSignalSpy previousSpy(previous, &CmdEnterAwareDefaultPushButton::Action);

    // Return in the dialog presses the default button.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    // An ASSERT, because reading the signal's arguments below needs an entry at that index.
    ASSERT_EQ(nextSpy.count(), 1);
    EXPECT_TRUE(nextSpy.at(0).at(0).toBool());

    // The keypad's Enter is a key of its own, and QDialog takes it for the default button when it
    // carries the keypad modifier.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(nextSpy.count(), 2);
    EXPECT_TRUE(nextSpy.at(1).at(0).toBool());

    QTest::mouseClick(previous, Qt::LeftButton);
    ASSERT_EQ(previousSpy.count(), 1);
    EXPECT_FALSE(previousSpy.at(0).at(0).toBool());

    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(nextSpy.count(), 3);
    EXPECT_FALSE(nextSpy.at(2).at(0).toBool());

    // A mouse-down that does not end in a press leaves the flag set: the next
    // press, even from the keyboard, counts as the mouse's.
    QTest::mousePress(next, Qt::LeftButton);
    // Released outside the button, so Qt makes no click of it and the count stays at 3.
    QTest::mouseRelease(next, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
    EXPECT_EQ(nextSpy.count(), 3);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(nextSpy.count(), 4);
    EXPECT_FALSE(nextSpy.at(3).at(0).toBool());
    // The press before used up the flag, so this Return is reported as the keyboard's again.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(nextSpy.count(), 5);
    EXPECT_TRUE(nextSpy.at(4).at(0).toBool());
}

// MouseDown carries the point of the press in the button's own coordinates, x first.
TEST(CmdEnterAwareDefaultPushButton, MouseDownIsReported)
{
    CmdEnterAwareDefaultPushButton button(QStringLiteral("Go"));
    // A fixed size, so that the point (10, 12) surely lies inside the button.
    button.resize(80, 30);
    button.show();
    QSignalSpy down(&button, &CmdEnterAwareDefaultPushButton::MouseDown);
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down.at(0).at(0).toInt(), 10);
    EXPECT_EQ(down.at(0).at(1).toInt(), 12);
}

// Counts its calls, so that a test can show that none came.
class CountingReceiver : public ActionNotificationReceiver
{
public:
    void PerformAction() override { ++count; }
    int count = 0;
};

// Alt+F, from the "&F" in the caption, must raise the signal once and still move the focus to the
// buddy field.
TEST(AccKeyActionStaticText, AcceleratorKeyRaisesItsEventOnce)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new AccKeyActionStaticText(QStringLiteral("&Find:"), &window);
    auto* field = new QLineEdit(&window);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt matches shortcuts in the active window, so the key must wait until this one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CountingReceiver receiver;
    label->addActionNotificationReceiver(&receiver);
    QSignalSpy spy(label, &AccKeyActionStaticText::AcceleretorKey);
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(receiver.count, 0) << "the label keeps no receivers";
    EXPECT_TRUE(field->hasFocus()) << "the buddy still takes the focus";
}

// The title is the first line with text in it, without markup and with its spaces tidied, provided
// it is at most 40 characters long. The last sentences in the table have first lines of 48 and 46
// characters, so the program's name stands in for them.
TEST(WindowTitles, AlertTitle)
{
    struct Case
    {
        const char* name;
        QString text;
        QString title; // empty: the program's name
    };
    // Exactly at the limit: 40 characters are kept, and one more gives the program's name.
    const QString forty(40, QLatin1Char('x'));
    const Case cases[] = {
        {"short_message", QStringLiteral("Can't open text file."), QStringLiteral("Can't open text file.")},
        {"first_of_its_lines", QStringLiteral("Modify aborted.\n\nThe pattern is not valid."),
         QStringLiteral("Modify aborted.")},
        {"lines_ended_by_cr", QStringLiteral("\r Modify  aborted.\r\rThe pattern is not valid."),
         QStringLiteral("Modify aborted.")},
        {"rich_text", QStringLiteral("<b>Out of memory</b><p>More than the program can have.</p>"),
         QStringLiteral("Out of memory")},
        {"forty_characters", forty, forty},
        {"forty_one_characters", forty + QLatin1Char('x'), {}},
        {"a_sentence", QStringLiteral("Your Command Presets file seems to be corrupted.\n\nRemove the file."), {}},
        {"naming_a_file", QStringLiteral("The file \"/home/user/notes.txt\" is very large."), {}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowTitles::AlertTitle(c.text),
                  c.title.isEmpty() ? QGuiApplication::applicationDisplayName() : c.title)
            << c.name;
}

// Each test gets a new field with an empty history. Undo and Redo go through the keyboard
// shortcuts, so the field's key handling is tested along with its history.
class UndoableField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Globals::MainWDUndoLevels = 40;
        field.show();
        field.setFocus();
    }
    void TearDown() override { Globals::MainWDUndoLevels = 0; }
    void Undo() { QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    UndoableEditField field;
};

// Five typed letters make one action, two Backspaces a second and the paste a third. Undo walks
// back through "hel", "hello" and the empty text; one Redo then brings back the whole typed word.
TEST_F(UndoableField, TypingDeletingPasting)
{
    QTest::keyClicks(&field, QStringLiteral("hello"));
    EXPECT_EQ(field.History().Actions().size(), 1u);
    // Closes the typing action, so that the Backspaces are recorded apart from it.
    field.setFinalize();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.Text(), "hel");
    EXPECT_EQ(field.History().Actions().size(), 2u);
    SetClipboardText("P");
    // Made after the typing and deleting, so the one signal counted is the paste's.
    QSignalSpy resets(&field, &UndoableEditField::ResetFilters);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.Text(), "helP");
    EXPECT_EQ(resets.count(), 1);
    Undo();
    EXPECT_EQ(field.Text(), "hel");
    Undo();
    EXPECT_EQ(field.Text(), "hello");
    EXPECT_EQ(field.SelStart(), 5);
    Undo();
    EXPECT_EQ(field.Text(), "");
    Redo();
    EXPECT_EQ(field.Text(), "hello");
}

// Lengths and carets count code points: the emoji is one, though it takes two UTF-16 units, so the
// text measures 3 and not 4. Undo must put the caret back at 3 by the same count.
TEST_F(UndoableField, EmojiBeforeTheCaret)
{
    // The literal is split because "a" and "b" are hex digits and would otherwise be read as part
    // of the escape before them.
    TypeText(&field, QString::fromUtf8("\xF0\x9F\x98\x80" "ab"));
    EXPECT_EQ(field.TextLength(), 3);
    EXPECT_EQ(field.SelStart(), 3);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.Text(), "\xF0\x9F\x98\x80" "a");
    Undo();
    EXPECT_EQ(field.Text(), "\xF0\x9F\x98\x80" "ab");
    EXPECT_EQ(field.SelStart(), 3);
}

// Neither SetText nor the Return that adds nothing may leave an action to undo.
TEST_F(UndoableField, ReturnPutsNothingInAOneLineField)
{
    field.SetText("ab");
    field.SetSelStart(2);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(field.Text(), "ab");
    EXPECT_TRUE(field.History().Actions().empty());
}

} // namespace
