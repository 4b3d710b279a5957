#include "controls/UndoableTextArea.h"

#include "engine/strings/CodePoints.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QDropEvent>
#include <QMimeData>

UndoableTextArea::UndoableTextArea(QWidget* parent) : UndoableEditing(parent) {}

// ---- Changes whose new text comes next --------------------------------------

void UndoableTextArea::ChangeRecorded(const std::shared_ptr<UndoChange>& record, std::int64_t oldStart,
                                      std::int64_t start, std::int64_t oldLength, std::int64_t newLength)
{
    if (record && oldStart == start)
        pending_ = PendingChange{record, start, oldLength, newLength};
}

bool UndoableTextArea::replacePending(std::int64_t start, std::int64_t length, std::string_view text,
                                      bool caretAtStart, std::shared_ptr<const std::string> whole)
{
    const PendingChange pending = pending_;
    pending_ = {};
    const std::shared_ptr<UndoChange> record = pending.record.lock();
    if (!record || History().Actions().empty() || History().Actions().back() != record)
        return false;
    if (pending.start != start || pending.oldLength != length || record->Start() != start
        || record->Length() != pending.newLength || CodePoints::Count(text) != pending.newLength)
        return false;
    const UndoChange::Trimmed trimmed = record->TrimCommonEnds(text);
    const std::int64_t caret = caretAtStart ? 0 : start + pending.newLength;
    // A whole new text (a quick replace, a Replace All, a filter) keeps its
    // UTF-8 for the next search and the record of its undo: the caller's own
    // string when it hands one over. Only what changed goes into the text,
    // unless most of a large text changed: then the new text goes in whole,
    // from its UTF-8.
    if (start == 0 && length == TextLength() && !whole)
        whole = std::make_shared<const std::string>(text);
    replaceText(trimmed.start, trimmed.oldLength, trimmed.newText, caret, 0,
                start == 0 && length == TextLength() ? std::move(whole) : nullptr);
    return true;
}

void UndoableTextArea::SetSelText(std::string_view text)
{
    if (!replacePending(SelStart(), SelLength(), text, false))
        SelectAllTextArea::SetSelText(text);
}

void UndoableTextArea::SetSelSharedText(const SharedUtf8& text)
{
    if (!replacePending(SelStart(), SelLength(), text.View(), false, text.Whole()))
        SelectAllTextArea::SetSelSharedText(text);
}

void UndoableTextArea::SetText(std::string_view text)
{
    if (!replacePending(0, TextLength(), text, true))
        SelectAllTextArea::SetText(text);
}

void UndoableTextArea::SetSharedText(const SharedUtf8& text)
{
    if (!replacePending(0, TextLength(), text.View(), true, text.Whole()))
        SelectAllTextArea::SetSharedText(text);
}

void UndoableTextArea::ForeignTextChange()
{
    // The records' positions no longer describe the text.
    resetUndoActions();
    SelectAllTextArea::ForeignTextChange();
}

// ---- Drops ------------------------------------------------------------------

void UndoableTextArea::AcceptFileDrops(std::function<bool(const QString& path)> accepts)
{
    acceptsFile_ = std::move(accepts);
}

// Only the first item of a drag counts: a file there brings the file (or
// nothing, when it is not one the area takes), anything else its text.
UndoableTextArea::DropKind UndoableTextArea::KindOfDrop(const QMimeData* data) const
{
    if (!data || isReadOnly())
        return DropKind::Refused;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (!urls.isEmpty() && urls.constFirst().isLocalFile())
            return acceptsFile_(urls.constFirst().toLocalFile()) ? DropKind::File : DropKind::Refused;
    }
    return data->hasText() ? DropKind::Text : DropKind::Refused;
}

bool UndoableTextArea::TakeFileDrag(QDropEvent* e)
{
    if (e->possibleActions() & Qt::CopyAction)
        e->setDropAction(Qt::CopyAction);
    else if (e->possibleActions() & Qt::LinkAction)
        e->setDropAction(Qt::LinkAction);
    else
        return false;
    e->accept();
    return true;
}

// Entering and moving over the area answer alike: a text drag shows Qt's drop
// caret, a file drag takes the whole text (no caret), anything else is refused.
template <typename Event, typename QtAnswer>
void UndoableTextArea::answerDrag(Event* e, QtAnswer qtAnswer)
{
    GuardedHandler(e->type() == QEvent::DragEnter ? "UndoableTextArea.DragEnter" : "UndoableTextArea.DragMove", [&] {
        if (!acceptsFile_) {
            qtAnswer();
            return;
        }
        switch (KindOfDrop(e->mimeData())) {
        case DropKind::Text:
            qtAnswer();
            return;
        case DropKind::File:
            if (!TakeFileDrag(e))
                e->ignore();
            return;
        case DropKind::Refused:
            e->ignore();
            return;
        }
    });
}

void UndoableTextArea::dragEnterEvent(QDragEnterEvent* e)
{
    answerDrag(e, [&] { SelectAllTextArea::dragEnterEvent(e); });
}

void UndoableTextArea::dragMoveEvent(QDragMoveEvent* e)
{
    answerDrag(e, [&] { SelectAllTextArea::dragMoveEvent(e); });
}

void UndoableTextArea::dropEvent(QDropEvent* e)
{
    GuardedHandler("UndoableTextArea.DropObject", [&] {
        const QMimeData* data = e->mimeData();
        if (!acceptsFile_) {
            SelectAllTextArea::dropEvent(e);
            return;
        }
        switch (KindOfDrop(data)) {
        case DropKind::File:
            if (TakeFileDrag(e))
                emit FilesDropped({data->urls().constFirst()});
            else
                e->ignore();
            return;
        case DropKind::Refused:
            e->ignore();
            return;
        case DropKind::Text:
            break;
        }
        if (!data->hasUrls()) {
            SelectAllTextArea::dropEvent(e);
            return;
        }
        // A first item that is no file (a web link) brings its text; files
        // further down the same drag are not opened.
        QMimeData text;
        text.setText(data->text());
        QDropEvent textOnly(e->position(), e->possibleActions(), &text, e->buttons(), e->modifiers());
        textOnly.setDropAction(e->dropAction());
        SelectAllTextArea::dropEvent(&textOnly);
        e->setDropAction(textOnly.dropAction());
        e->setAccepted(textOnly.isAccepted());
    });
}

bool UndoableTextArea::MenuEditUndo()
{
    const QuietMoment::FromHistory step(Quiet());
    return UndoableEditing::MenuEditUndo();
}

bool UndoableTextArea::MenuEditRedo()
{
    const QuietMoment::FromHistory step(Quiet());
    return UndoableEditing::MenuEditRedo();
}
