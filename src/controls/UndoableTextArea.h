#pragma once

#include "controls/SelectAllTextArea.h"
#include "controls/core/UndoChange.h"
#include "controls/core/UndoHistory.h"

#include <functional>


// The document's text area: every edit is an undo step, up to the number of
// steps the user keeps (Globals::MainWDUndoLevels). Keys, Cut, Clear, Paste,
// drags and drops are recorded here; the window records its own changes
// (filters, presets, quick replace, opened files) through TextAdded and
// TextChanged before it makes them. Typing and deleting runs merge into one
// step. A change can carry an attachment that comes back in Undone and Redone.
class UndoableTextArea : public SelectAllTextArea, private UndoHistoryEvents, private UndoRecorder
{
    Q_OBJECT
public:
    explicit UndoableTextArea(QWidget* parent = nullptr);

    // Records that `length` code points are (or were just) put in at `start`.
    void TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment) override;
    // Records that `oldLength` code points at `start` are about to give way
    // to `newLength` ones. Call it before the change: it keeps the old text.
    // When the new text then comes through SetSelText or SetText, only what
    // really changed is kept and changed.
    void TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength, std::int64_t newLength,
                     UndoAttachmentRef attachment) override;
    // Records that `text` at `start` is being deleted; forward for Delete.
    void TextDeleted(std::int64_t start, const std::string& text, bool forward, UndoAttachmentRef attachment) override;
    void checkUndoLimits();
    void resetUndoActions();
    void setFinalize() override;
    std::string TextMid(std::int64_t start, std::int64_t length) const override
    {
        return SelectAllTextArea::TextMid(start, length);
    }
    // Pastes the clipboard's text as one step marked as a paste.
    void doPaste();
    void doAddRecents();

    void SetText(std::string_view text) override;
    void SetSelText(std::string_view text) override;
    bool MenuHandler(const QString& itemName) override;

    const UndoHistory& History() const { return history_; }

    // Lets a drop bring a file: when the first item of a drop is a local file
    // that `accepts` takes, the area inserts nothing and hands the file on
    // (FilesDropped, that one file only); a first file it does not take
    // refuses the whole drop. Dropped text is inserted as before.
    void AcceptFileDrops(std::function<bool(const QString& path)> accepts);

    // Set while code that records its own change changes the text.
    bool workingUnderTheHood = false;

    // Sets workingUnderTheHood for its lifetime, also when what it guards
    // throws.
    class WorkingUnderTheHood
    {
    public:
        explicit WorkingUnderTheHood(UndoableTextArea& area) : area_(area), previous_(area.workingUnderTheHood)
        {
            area_.workingUnderTheHood = true;
        }
        ~WorkingUnderTheHood() { area_.workingUnderTheHood = previous_; }
        WorkingUnderTheHood(const WorkingUnderTheHood&) = delete;
        WorkingUnderTheHood& operator=(const WorkingUnderTheHood&) = delete;

    private:
        UndoableTextArea& area_;
        bool previous_;
    };

    // Takes a file drag as a copy (here and on the drop window): reading a
    // file never asks its source to delete it, as a move would. False when
    // the drag offers no such action.
    static bool TakeFileDrag(QDropEvent* e);

signals:
    void AddToRecents();
    void Redone(const UndoAttachmentRef& attachment);
    void ResetFilters();
    void Undone(const UndoAttachmentRef& attachment);

protected:
    bool MenuEditClear() override;
    bool MenuEditCopy() override;
    bool MenuEditCut() override;
    bool MenuEditPaste() override;
    virtual bool MenuEditRedo();
    virtual bool MenuEditUndo();
    void doEnableMenuItems(MenuEnabling& menu) override;

    bool KeyDown(const UserEdit& edit) override;
    void PerformUserEdit(const UserEdit& edit) override;
    void SelChangeHandler() override;
    void TextChangeHandler() override;
    void GotFocus() override;
    void LostFocus() override;
    void MouseDownHandler() override;
    void ForeignTextChange() override;

    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    bool changedByKeys = false;
    bool changedByMouse = false;
    std::int64_t oldSelStart = 0;


private:
    void RaiseAddToRecents() override { emit AddToRecents(); }
    void RaiseRedone(const UndoAttachmentRef& a) override { emit Redone(a); }
    void RaiseResetFilters() override { emit ResetFilters(); }
    void RaiseSelChange() override { emit SelChange(); }
    void RaiseUndone(const UndoAttachmentRef& a) override { emit Undone(a); }

    // The change TextChanged recorded last, waiting for its new text.
    struct PendingChange
    {
        std::weak_ptr<UndoChange> record;
        std::int64_t start = 0;
        std::int64_t oldLength = 0;
        std::int64_t newLength = 0;
    };
    // Puts the awaited new text in, keeping in the record and changing in the
    // text only what differs. False when `text` is not the awaited change.
    bool replacePending(std::int64_t start, std::int64_t length, std::string_view text, bool caretAtStart);

    enum class DropKind { Text, File, Refused };
    DropKind KindOfDrop(const QMimeData* data) const;

    UndoHistory history_;
    PendingChange pending_;
    std::function<bool(const QString& path)> acceptsFile_;
};

