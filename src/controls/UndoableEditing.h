#pragma once

#include "controls/core/GuardLocation.h"
#include "controls/core/UndoChange.h"
#include "controls/core/UndoHistory.h"
#include "controls/UserEdit.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class MenuEnabling;
class QKeyEvent;
class QWidget;

// Where the selection goes once the program has changed a text.
enum class SelectAfter
{
    Caret,     // the caret after the new text, as typing leaves it
    NewText,   // the new text selected
    TextStart, // the caret at the start of the text: a whole new text
};

// The undoable text controls: the document's multi-line text area and its
// single-line twin are this one class on their two bases (SelectAllTextArea,
// SelectAllEditField), reporting failures as `Name`. Every edit is an undo
// step, up to the number of steps the user keeps (Globals::MainWDUndoLevels).
// Keys, Cut, Clear, Paste, drags and drops are recorded here; the window
// records its own changes (filters, presets, quick replace, opened files)
// through TextAdded and TextChanged before it makes them. Typing and deleting
// runs merge into one step. A change can carry an attachment that comes back
// in the control's Undone and Redone.
//
// The control's own class raises its signals through UndoHistoryEvents.
template <class Base, GuardLocation::Name Name>
class UndoableEditing : public Base, private UndoHistoryEvents, private UndoRecorder
{
public:
    explicit UndoableEditing(QWidget* parent = nullptr);

    // Records that `length` code points are (or were just) put in at `start`.
    void TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment) override;
    // Records that `oldLength` code points at `start` are about to give way
    // to `newLength` ones. Call it before the change: it keeps the old text.
    void TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength, std::int64_t newLength,
                     UndoAttachmentRef attachment) override;
    // Records that `text` at `start` is being deleted; forward for Delete.
    void TextDeleted(std::int64_t start, const std::string& text, bool forward, UndoAttachmentRef attachment) override;
    // Replaces `length` code points at `start` with `text` as one undo step of
    // its own, carrying `attachment`: neither merged into the edit before it
    // nor continued by the one after it, and recorded here, not again by the
    // change of the text. The selection then goes where `after` says. Every
    // change the program itself makes to a text goes this way. False, with
    // nothing recorded or changed, when the control refuses the text
    // (AcceptsText).
    bool ReplaceAsOneStep(std::int64_t start, std::int64_t length, std::string_view text,
                          UndoAttachmentRef attachment = nullptr, SelectAfter after = SelectAfter::Caret);
    // The same with a text the caller hands over shared (a filter's result):
    // the text area keeps that very string as its new text's UTF-8 instead
    // of copying it.
    bool ReplaceAsOneStep(std::int64_t start, std::int64_t length, const SharedUtf8& text,
                          UndoAttachmentRef attachment = nullptr, SelectAfter after = SelectAfter::Caret);
    void checkUndoLimits();
    void resetUndoActions();
    void setFinalize() override;
    std::string TextMid(std::int64_t start, std::int64_t length) const override
    {
        return Base::TextMid(start, length);
    }
    // Pastes the clipboard's text as one step marked as a paste, in place
    // of the selection, or of the whole text when `wholeText` (Paste Over).
    // Another program's large text takes a while to come over (see
    // SelectionText): it goes where the selection is once it has come, if
    // the control still takes it then.
    void doPaste(bool wholeText = false);
    void doAddRecents();

    bool MenuHandler(const QString& itemName) override;

    const UndoHistory& History() const { return history_; }

    // Set while code that records its own change changes the text.
    bool workingUnderTheHood = false;

    // Sets workingUnderTheHood for its lifetime, also when what it guards
    // throws.
    class WorkingUnderTheHood
    {
    public:
        explicit WorkingUnderTheHood(UndoableEditing& control)
            : control_(control), previous_(control.workingUnderTheHood)
        {
            control_.workingUnderTheHood = true;
        }
        ~WorkingUnderTheHood() { control_.workingUnderTheHood = previous_; }
        WorkingUnderTheHood(const WorkingUnderTheHood&) = delete;
        WorkingUnderTheHood& operator=(const WorkingUnderTheHood&) = delete;

    private:
        UndoableEditing& control_;
        bool previous_;
    };

protected:
    bool MenuEditClear() override;
    bool MenuEditCopy() override;
    bool MenuEditCut() override;
    bool MenuEditPaste() override;
    virtual bool MenuEditRedo();
    virtual bool MenuEditUndo();
    void doEnableMenuItems(MenuEnabling& menu) override;

    bool KeyDown(const QKeyEvent& key, const UserEdit* edit) override;
    void PerformUserEdit(const UserEdit& edit) override;
    void SelChangeHandler() override;
    void TextChangeHandler() override;
    void GotFocus() override;
    void LostFocus() override;
    void MouseDownHandler() override;

    // Told when a change is recorded whose new text may come in next through
    // SetText or SetSelText, so that only what really changed need be kept.
    virtual void ChangeRecorded(const std::shared_ptr<UndoChange>& record, std::int64_t oldStart,
                                std::int64_t start, std::int64_t oldLength, std::int64_t newLength);
    // Told when anything else is recorded, or the history steps: the change
    // told of last is no longer the one to come.
    virtual void ForgetRecordedChange() {}

    bool changedByKeys = false;
    bool changedByMouse = false;
    std::int64_t oldSelStart = 0;

private:
    void RaiseSelChange() override;

    template <GuardLocation::Name Routine>
    static constexpr const char* At()
    {
        return GuardLocation::Of<Name, Routine>.data();
    }

    // Records that the selection is about to be deleted (Clear, Cut); false
    // when there is nothing to delete.
    bool recordSelectionDeleted();
    bool replaceAsOneStep(std::int64_t start, std::int64_t length, std::string_view text, const SharedUtf8* shared,
                          UndoAttachmentRef attachment, SelectAfter after);
    // Whether the control takes a user's edit (AcceptsText).
    bool acceptsEdit(const UserEdit& edit);
    // Takes one step back (or forward) in the history. False when there is
    // no step to take, so the menu item goes on to others.
    bool stepHistory(bool redo);

    UndoHistory history_;
};
