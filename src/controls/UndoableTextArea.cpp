#include "controls/UndoableTextArea.h"

#include "controls/core/CodePoints.h"
#include "controls/QtTextConversion.h"
#include "controls/UndoableEditing.h"
#include "errors/GuardedHandler.h"
#include "errors/core/Guarded.h"

#include <QDropEvent>
#include <QMimeData>

UndoableTextArea::UndoableTextArea(QWidget* parent) : SelectAllTextArea(parent), history_(*this, *this) {}

// ---- Recording --------------------------------------------------------------

void UndoableTextArea::TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment)
{
    Guarded("UndoableTextArea.TextAdded", [&] {
        pending_ = {};
        history_.TextAdded(start, length, std::move(attachment));
    });
}

void UndoableTextArea::TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength,
                                   std::int64_t newLength, UndoAttachmentRef attachment)
{
    Guarded("UndoableTextArea.TextChanged", [&] {
        pending_ = {};
        std::shared_ptr<UndoChange> record = history_.TextChanged(oldStart, start, oldLength, newLength,
                                                                  std::move(attachment));
        if (record && oldStart == start)
            pending_ = PendingChange{record, start, oldLength, newLength};
    });
}

void UndoableTextArea::TextDeleted(std::int64_t start, const std::string& text, bool forward,
                                   UndoAttachmentRef attachment)
{
    Guarded("UndoableTextArea.TextDeleted", [&] {
        pending_ = {};
        history_.TextDeleted(start, text, forward, std::move(attachment));
    });
}

void UndoableTextArea::checkUndoLimits()
{
    Guarded("UndoableTextArea.checkUndoLimits", [&] {
        history_.checkUndoLimits();
    });
}

void UndoableTextArea::resetUndoActions()
{
    Guarded("UndoableTextArea.resetUndoActions", [&] {
        pending_ = {};
        history_.resetUndoActions();
    });
}

void UndoableTextArea::setFinalize()
{
    Guarded("UndoableTextArea.setFinalize", [&] {
        history_.setFinalize();
    });
}

void UndoableTextArea::doAddRecents()
{
    Guarded("UndoableTextArea.doAddRecents", [&] {
        emit AddToRecents();
    });
}

bool UndoableTextArea::replacePending(std::int64_t start, std::int64_t length, std::string_view text,
                                      bool caretAtStart)
{
    const PendingChange pending = pending_;
    pending_ = {};
    const std::shared_ptr<UndoChange> record = pending.record.lock();
    if (!record || history_.Actions().empty() || history_.Actions().back() != record)
        return false;
    if (pending.start != start || pending.oldLength != length || record->Start() != start
        || record->Length() != pending.newLength || CodePoints::Count(text) != pending.newLength)
        return false;
    const UndoChange::Trimmed trimmed = record->TrimCommonEnds(text);
    const std::int64_t caret = caretAtStart ? 0 : start + pending.newLength;
    replaceText(trimmed.start, trimmed.oldLength, Utf8ToQString(trimmed.newText), caret, 0);
    return true;
}

void UndoableTextArea::SetSelText(std::string_view text)
{
    if (!replacePending(SelStart(), SelLength(), text, false))
        SelectAllTextArea::SetSelText(text);
}

void UndoableTextArea::SetText(std::string_view text)
{
    if (!replacePending(0, TextLength(), text, true))
        SelectAllTextArea::SetText(text);
}

// ---- Keys, mouse and the text change handler -----------------------------

bool UndoableTextArea::KeyDown(const UserEdit& edit)
{
    return Guarded("UndoableTextArea.KeyDown", [&]() -> bool {
        changedByMouse = false;
        workingUnderTheHood = false;
        changedByKeys = true;
        RecordKeyEdit(*this, edit);
        pending_ = {};
        return false;
    }, false);
}

void UndoableTextArea::PerformUserEdit(const UserEdit& edit)
{
    RecordOwnEdit(*this, edit);
    pending_ = {};
    {
        const WorkingUnderTheHood guard(*this);
        SelectAllTextArea::PerformUserEdit(edit);
    }
    if (edit.kind == UserEdit::Kind::Moved) {
        RecordMove(*this, edit);
        pending_ = {};
    }
}

void UndoableTextArea::MouseDownHandler()
{
    Guarded("UndoableTextArea.MouseDown", [&] {
        changedByMouse = true;
        changedByKeys = false;
        workingUnderTheHood = false;
    });
}

void UndoableTextArea::GotFocus()
{
    Guarded("UndoableTextArea.GotFocus", [&] {
        changedByMouse = false;
    });
}

void UndoableTextArea::LostFocus()
{
    Guarded("UndoableTextArea.LostFocus", [&] {
        changedByMouse = false;
    });
}

void UndoableTextArea::SelChangeHandler()
{
    Guarded("UndoableTextArea.SelChange", [&] {
        emit SelChange();
        oldSelStart = SelStart();
    });
}

void UndoableTextArea::TextChangeHandler()
{
    Guarded("UndoableTextArea.TextChange", [&] {
        // Every change is recorded where it is made (keys, drops, the window's own
        // changes), so nothing is left to record here.
        changedByMouse = false;
        changedByKeys = false;
        emit TextChange();
    });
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

void UndoableTextArea::dragEnterEvent(QDragEnterEvent* e)
{
    GuardedHandler("UndoableTextArea.DragEnter", [&] {
        if (!acceptsFile_) {
            SelectAllTextArea::dragEnterEvent(e);
            return;
        }
        switch (KindOfDrop(e->mimeData())) {
        case DropKind::Text:
            SelectAllTextArea::dragEnterEvent(e);
            return;
        case DropKind::File:
            // The whole text goes: no drop caret.
            if (!TakeFileDrag(e))
                e->ignore();
            return;
        case DropKind::Refused:
            e->ignore();
            return;
        }
    });
}

void UndoableTextArea::dragMoveEvent(QDragMoveEvent* e)
{
    GuardedHandler("UndoableTextArea.DragMove", [&] {
        if (!acceptsFile_) {
            SelectAllTextArea::dragMoveEvent(e);
            return;
        }
        switch (KindOfDrop(e->mimeData())) {
        case DropKind::Text:
            SelectAllTextArea::dragMoveEvent(e);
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

// ---- Edit menu --------------------------------------------------------------

void UndoableTextArea::doEnableMenuItems(MenuEnabling& menu)
{
    Guarded("UndoableTextArea.doEnableMenuItems", [&] {
        UndoableEditing::EnableUndoItems(menu, history_);
    });
}

bool UndoableTextArea::MenuHandler(const QString& itemName)
{
    if (itemName == u"MenuEditUndo")
        return MenuEditUndo();
    if (itemName == u"MenuEditRedo")
        return MenuEditRedo();
    return SelectAllTextArea::MenuHandler(itemName);
}

bool UndoableTextArea::MenuEditClear()
{
    return Guarded("UndoableTextArea.MenuEditClear", [&]() -> bool {
        if (isReadOnly() || !UndoableEditing::RecordSelectionDeleted(*this, *this))
            return true;
        SelectAllTextArea::SetSelText({});
        return true;
    }, false);
}

bool UndoableTextArea::MenuEditCopy()
{
    return Guarded("UndoableTextArea.MenuEditCopy", [&]() -> bool {
        SelectAllTextArea::MenuEditCopy();
        if (SelStart() == 0 && SelLength() == TextLength())
            emit AddToRecents();
        return true;
    }, false);
}

bool UndoableTextArea::MenuEditCut()
{
    return Guarded("UndoableTextArea.MenuEditCut", [&]() -> bool {
        if (isReadOnly() || !UndoableEditing::RecordSelectionDeleted(*this, *this))
            return true;
        SelectAllTextArea::MenuEditCopy();
        SelectAllTextArea::SetSelText({});
        return true;
    }, false);
}

bool UndoableTextArea::MenuEditPaste()
{
    return Guarded("UndoableTextArea.MenuEditPaste", [&]() -> bool {
        doPaste();
        dontPaste = true;
        return true;
    }, false);
}

void UndoableTextArea::doPaste()
{
    Guarded("UndoableTextArea.doPaste", [&] {
        if (isReadOnly() || !ClipboardHasText())
            return;
        setFinalize();
        const WorkingUnderTheHood guard(*this);
        changedByMouse = false;
        const QString text = ClipboardText();
        UndoableEditing::RecordPaste(*this, *this, text);
        SetSelText(QStringToUtf8(text));
        emit ResetFilters();
        setFinalize();
    });
}

bool UndoableTextArea::MenuEditUndo()
{
    return UndoableEditing::StepHistory<WorkingUnderTheHood>(*this, history_, false, [this] { pending_ = {}; });
}

bool UndoableTextArea::MenuEditRedo()
{
    return UndoableEditing::StepHistory<WorkingUnderTheHood>(*this, history_, true, [this] { pending_ = {}; });
}
