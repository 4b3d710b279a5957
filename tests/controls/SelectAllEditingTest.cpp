// The multi-line text area and the single-line field share their Edit-menu
// handling, shortcuts, composed text and focus hooks: each case runs against
// both.
#include "WidgetTestSupport.h"

#include "controls/SelectAllEditField.h"
#include "controls/SelectAllTextArea.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

#define EMOJI "\xF0\x9F\x98\x80"

// The control with its protected parts in reach of the tests.
template <class Control>
class Probe : public Control
{
public:
    using Control::dontPaste;
    int gotFocus = 0;
    int lostFocus = 0;

protected:
    void GotFocus() override { ++gotFocus; }
    void LostFocus() override { ++lostFocus; }
};

template <class Control>
class EditMenuControls : public ::testing::Test
{
};

using Controls = ::testing::Types<SelectAllTextArea, SelectAllEditField>;
TYPED_TEST_SUITE(EditMenuControls, Controls);

// The Paste handler pastes unless dontPaste is set; either way it answers
// that it handled the item.
TYPED_TEST(EditMenuControls, PasteAndDontPaste)
{
    struct Case
    {
        const char* name;
        bool dontPaste;
        const char* clipboard;
        const char* expected;
        std::int64_t caretAfter;
    };
    const Case cases[] = {
        {"pastes", false, EMOJI "X", "a" EMOJI "Xbc", 3},
        {"dont_paste_keeps_text_and_caret", true, EMOJI "X", "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe<TypeParam> control;
        control.dontPaste = c.dontPaste;
        control.SetText("abc");
        control.SetSelStart(1);
        SetClipboardText(c.clipboard);
        EXPECT_TRUE(control.MenuHandler("MenuEditPaste"));
        EXPECT_EQ(control.Text(), c.expected);
        EXPECT_EQ(control.SelStart(), c.caretAfter);
    }
}

// A text that ends part-way into a character holds, and shows, one U+FFFD
// for each of its last bytes: what the control gives back is what it shows,
// not bytes it never displayed.
TYPED_TEST(EditMenuControls, TextCutOffInACharacterIsKeptAsShown)
{
    TypeParam control;
    control.SetText("a\xE2\x82");
    EXPECT_EQ(control.Text(), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(control.TextLength(), 3);
    control.SetSelStart(1);
    control.SetSelLength(2);
    EXPECT_EQ(control.SelText(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Without a menu bar the control answers its shortcuts itself, enabled as
// the menu bar would enable them.
TYPED_TEST(EditMenuControls, ShortcutsWithoutAMenuBar)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* textAfter;
        std::int64_t selLengthAfter;
        const char* clipboardAfter;
    };
    const Case cases[] = {
        {"select_all", Qt::Key_A, Qt::ControlModifier, "a" EMOJI "c", 3, ""},
        {"copy", Qt::Key_C, Qt::ControlModifier, "a" EMOJI "c", 3, "a" EMOJI "c"},
        {"cut", Qt::Key_X, Qt::ControlModifier, "", 0, "a" EMOJI "c"},
        {"no_undo_in_a_plain_control", Qt::Key_Z, Qt::ControlModifier, "", 0, "a" EMOJI "c"},
        {"paste", Qt::Key_V, Qt::ControlModifier, "a" EMOJI "c", 0, "a" EMOJI "c"},
    };
    QGuiApplication::clipboard()->clear();
    TypeParam control;
    control.show();
    control.SetText("a" EMOJI "c");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&control, c.key, c.mods);
        EXPECT_EQ(control.Text(), c.textAfter);
        EXPECT_EQ(control.SelLength(), c.selLengthAfter);
        EXPECT_EQ(ClipboardUtf8(), c.clipboardAfter);
    }
}

// With a menu bar, the Edit items' shortcuts go to it: the control does not
// claim them before the shortcut map sees them.
TYPED_TEST(EditMenuControls, EditShortcutsAreLeftToTheMenuBar)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {
        {"undo", Qt::Key_Z, Qt::ControlModifier},
        {"redo", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {"cut", Qt::Key_X, Qt::ControlModifier},
        {"copy", Qt::Key_C, Qt::ControlModifier},
        {"paste", Qt::Key_V, Qt::ControlModifier},
        {"select_all", Qt::Key_A, Qt::ControlModifier},
    };
    TypeParam control;
    control.SetText("abc");
    control.SetSelStart(0);
    control.SetSelLength(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent override(QEvent::ShortcutOverride, c.key, c.mods);
        override.setAccepted(false);
        EXPECT_TRUE(QApplication::sendEvent(&control, &override));
        EXPECT_FALSE(override.isAccepted()) << "Qt's own widget would claim it";
    }
}

// Text composed by an input method is put in by the control itself, in code
// points, also where it replaces text before the caret.
TYPED_TEST(EditMenuControls, ComposedText)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::int64_t caret;
        const char* commit;
        int replacementStart; // UTF-16 units from the caret
        int replacementLength;
        const char* expected;
        std::int64_t caretAfter;
    };
    const Case cases[] = {
        {"at_the_caret", "a" EMOJI, 2, "\xC3\xA9", 0, 0, "a" EMOJI "\xC3\xA9", 3},
        {"replacing_after_an_emoji", "a" EMOJI "bc", 4, "X", -2, 2, "a" EMOJI "X", 3},
        {"replacing_an_emoji", "a" EMOJI, 2, "e", -2, 2, "ae", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam control;
        control.SetText(c.text);
        control.SetSelStart(c.caret);
        QInputMethodEvent compose(QString(), {});
        compose.setCommitString(QString::fromUtf8(c.commit), c.replacementStart, c.replacementLength);
        QApplication::sendEvent(&control, &compose);
        EXPECT_EQ(control.Text(), c.expected);
        EXPECT_EQ(control.SelStart(), c.caretAfter);
    }
}

TYPED_TEST(EditMenuControls, FocusChangesReachTheHooks)
{
    Probe<TypeParam> control;
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&control, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&control, &out);
    EXPECT_EQ(control.gotFocus, 1);
    EXPECT_EQ(control.lostFocus, 1);
}

} // namespace
