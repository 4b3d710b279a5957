#pragma once

#include "controls/SelectAllTextArea.h"
#include "controls/UndoableEditing.h"

#include <functional>

extern template class UndoableEditing<SelectAllTextArea, "UndoableTextArea">;

// The document's text area: the undoable editing of UndoableEditing on a
// multi-line text area. When the new text of a change that TextChanged
// recorded then comes through SetSelText or SetText, only what really
// changed is kept and changed.
class UndoableTextArea : public UndoableEditing<SelectAllTextArea, "UndoableTextArea">
{
    Q_OBJECT
public:
    explicit UndoableTextArea(QWidget* parent = nullptr);

    void SetText(std::string_view text) override;
    void SetSharedText(const SharedUtf8& text) override;
    void SetSelText(std::string_view text) override;
    void SetSelSharedText(const SharedUtf8& text) override;

    // Lets a drop bring a file: when the first item of a drop is a local file
    // that `accepts` takes, the area inserts nothing and hands the file on
    // (FilesDropped, that one file only); a first file it does not take
    // refuses the whole drop. Dropped text is inserted as before.
    void AcceptFileDrops(std::function<bool(const QString& path)> accepts);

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
    // An undo or a redo tells the quiet moment so (QuietMoment::FromHistory).
    bool MenuEditUndo() override;
    bool MenuEditRedo() override;
    void ForeignTextChange() override;
    void ChangeRecorded(const std::shared_ptr<UndoChange>& record, std::int64_t oldStart, std::int64_t start,
                        std::int64_t oldLength, std::int64_t newLength) override;
    void ForgetRecordedChange() override { pending_ = {}; }

    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void RaiseAddToRecents() override { emit AddToRecents(); }
    void RaiseRedone(const UndoAttachmentRef& a) override { emit Redone(a); }
    void RaiseResetFilters() override { emit ResetFilters(); }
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
    // `whole`, when given, holds the same bytes as `text`.
    bool replacePending(std::int64_t start, std::int64_t length, std::string_view text, bool caretAtStart,
                        std::shared_ptr<const std::string> whole = nullptr);

    enum class DropKind { Text, File, Refused };
    DropKind KindOfDrop(const QMimeData* data) const;
    template <typename Event, typename QtAnswer>
    void answerDrag(Event* e, QtAnswer qtAnswer);

    PendingChange pending_;
    std::function<bool(const QString& path)> acceptsFile_;
};
