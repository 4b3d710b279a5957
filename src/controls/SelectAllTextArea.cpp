#include "controls/SelectAllTextArea.h"

#include "controls/SpellChecker.h"

#include "controls/TextAreaLayout.h"
#include "engine/strings/CodePoints.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/core/HeapPolicy.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTextBlock>

#include <algorithm>

SelectAllTextArea::SelectAllTextArea(QWidget* parent) : SelectAllEditing(parent)
{
    // A typed key lays out its own line only, however long the text; a long
    // line is laid out to the viewport's width in time in proportion to it.
    auto* text = new QTextDocument(this);
    auto* layout = new TextAreaLayout(text);
    layout->SetView(viewport());
    text->setDocumentLayout(layout);
    setDocument(text);
    // The program's own stacks answer Undo and Redo; Qt's would also undo
    // behind the exact text's back.
    setUndoRedoEnabled(false);
    exact_ = new ExactTextDocument(document(), this);
    // Every document of the area belongs to the exact text, which frees
    // those a whole-text change leaves behind.
    text->setParent(exact_);
    exact_->SetDocumentSwitcher([this](QTextDocument* shown) {
        // Marks made on the document shown so far do not belong to this one.
        setExtraSelections({});
        if (auto* before = qobject_cast<TextAreaLayout*>(document()->documentLayout()))
            before->ForgetShapes();
        if (auto* layout = qobject_cast<TextAreaLayout*>(shown->documentLayout()))
            layout->SetView(viewport());
        setDocument(shown);
    });
    quiet_ = new QuietMoment(*exact_, this);
    connect(exact_, &ExactTextDocument::ForeignChange, this,
            [this] { GuardedHandler("SelectAllTextArea.TextChange", [this] { ForeignTextChange(); }); });
    const auto selectionChanged = [this] {
        GuardedHandler("SelectAllTextArea.SelChange", [this] { platformSelectionChanged(); });
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, selectionChanged);
    connect(this, &QPlainTextEdit::selectionChanged, this, selectionChanged);
}

// ---- Text and selection, in code points -------------------------------------

std::string SelectAllTextArea::Text() const
{
    return exact_->TextUtf8();
}

bool SelectAllTextArea::WriteText(const std::function<bool(std::string_view)>& put) const
{
    return exact_->WriteUtf8(0, exact_->Length(), put);
}

void SelectAllTextArea::SetText(std::string_view text)
{
    // The new text's UTF-8 is at hand: searches and undo records read it
    // instead of converting the text back.
    replaceText(0, exact_->Length(), text, 0, 0, nullptr);
}

void SelectAllTextArea::SetSharedText(const SharedUtf8& text)
{
    replaceText(0, exact_->Length(), text.View(), 0, 0, text.Whole());
}

qint64 SelectAllTextArea::LongestLine(std::string_view utf8)
{
    // No line is longer than the whole text, which has at most a unit a
    // byte: a text too short for a line whose memory is checked is not read.
    if (static_cast<qint64>(utf8.size()) < kMemoryCheckedLine)
        return static_cast<qint64>(utf8.size());
    return TextBlockIndex::Spans(utf8).Longest();
}

bool SelectAllTextArea::AcceptsText(std::int64_t start, std::int64_t length, std::string_view utf8)
{
    // A text that stays within the limit as a whole needs no look at its
    // lines, unless it brings in enough for a line whose memory is checked.
    if (exact_->Index().Units() + static_cast<qint64>(utf8.size()) <= kLongestLine
        && static_cast<qint64>(utf8.size()) < kMemoryCheckedLine)
        return true;
    return acceptsLine(exact_->LongestLineAfter(start, length, TextBlockIndex::Spans(utf8)))
           && acceptsSize(static_cast<qint64>(utf8.size()));
}

bool SelectAllTextArea::AcceptsText(std::int64_t start, std::int64_t length, const QString& text)
{
    if (exact_->Index().Units() + text.size() <= kLongestLine && text.size() < kMemoryCheckedLine)
        return true;
    return acceptsLine(exact_->LongestLineAfter(start, length, TextBlockIndex::Spans(AsU16(text))))
           && acceptsSize(text.size());
}

bool SelectAllTextArea::acceptsSize(qint64 size)
{
    if (size < kMemoryCheckedChange || ChangeMemoryAvailable(size))
        return true;
    emit TextNeedsMemory(size);
    return false;
}

bool SelectAllTextArea::acceptsLine(qint64 units)
{
    if (units > kLongestLine) {
        emit LineTooLong(units);
        return false;
    }
    if (units >= kMemoryCheckedLine && !LayoutMemoryAvailable(units)) {
        emit LineNeedsMemory(units);
        return false;
    }
    return true;
}

bool SelectAllTextArea::LayoutMemoryAvailable(qint64 units)
{
    return HeapPolicy::AddressSpaceAvailable(
        static_cast<std::size_t>(std::max<qint64>(units, 0) * kLayoutBytesPerUnit));
}

bool SelectAllTextArea::ChangeMemoryAvailable(qint64 bytes)
{
    return HeapPolicy::AddressSpaceAvailable(
        static_cast<std::size_t>(std::max<qint64>(bytes, 0) * kChangeBytesPerByte));
}

std::int64_t SelectAllTextArea::TextLength() const
{
    return exact_->Length();
}

std::string SelectAllTextArea::TextMid(std::int64_t start, std::int64_t length) const
{
    return exact_->MidUtf8(start, length);
}

SharedUtf8 SelectAllTextArea::SharedTextMid(std::int64_t start, std::int64_t length) const
{
    return exact_->SharedMidUtf8(start, length);
}

SelectAllTextArea::Selection SelectAllTextArea::currentSelection() const
{
    const QTextCursor cursor = textCursor();
    if (selection_.revision == exact_->Revision() && selection_.anchor == cursor.anchor()
        && selection_.position == cursor.position())
        return selection_;
    // The caret moved in Qt (keys, mouse): work out its code points again.
    Selection s;
    s.start = exact_->FromDocument(cursor.selectionStart());
    s.length = cursor.hasSelection() ? exact_->FromDocument(cursor.selectionEnd()) - s.start : 0;
    s.anchor = cursor.anchor();
    s.position = cursor.position();
    s.revision = exact_->Revision();
    selection_ = s;
    return s;
}

std::int64_t SelectAllTextArea::SelStart() const
{
    return currentSelection().start;
}

std::int64_t SelectAllTextArea::SelLength() const
{
    return currentSelection().length;
}

void SelectAllTextArea::setSelection(qint64 start, qint64 length)
{
    const qint64 total = exact_->Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    const int anchor = exact_->ToDocument(start, ExactTextDocument::Bias::Before);
    const int position = length == 0 ? anchor : exact_->ToDocument(start + length, ExactTextDocument::Bias::After);
    // Kept in code points: a selection edge between a CR and its LF has no
    // place of its own in the document.
    selection_ = Selection{start, length, anchor, position, exact_->Revision()};
    QTextCursor cursor(document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void SelectAllTextArea::SetSelStart(std::int64_t start)
{
    setSelection(start, 0);
}

void SelectAllTextArea::SetSelLength(std::int64_t length)
{
    setSelection(SelStart(), length);
}

std::string SelectAllTextArea::SelText() const
{
    const Selection s = currentSelection();
    return exact_->MidUtf8(s.start, s.length);
}

void SelectAllTextArea::SetSelText(std::string_view text)
{
    replaceSelection(text, nullptr);
}

void SelectAllTextArea::SetSelSharedText(const SharedUtf8& text)
{
    replaceSelection(text.View(), &text);
}

void SelectAllTextArea::replaceSelection(std::string_view text, const SharedUtf8* shared)
{
    const Selection s = currentSelection();
    // The undo of a whole-text change, or its redo, makes the text the one
    // the spare document still holds: shown again, the text is neither
    // converted nor copied.
    bool shown = false;
    {
        const QScopedValueRollback<int> editing(editDepth_, editDepth_ + 1);
        shown = exact_->ShowSpareAfter(s.start, s.length, text);
        if (shown)
            setSelection(s.start + CodePoints::Count(text), 0);
    }
    if (shown) {
        finishEdit();
        return;
    }
    // A change of most of the text keeps the UTF-8 of the text it makes: the
    // caller's own string when it shares one.
    std::shared_ptr<const std::string> whole;
    if (shared)
        whole = s.start == 0 && s.length == exact_->Length() ? shared->Whole()
                : exact_->TakesWhole(s.start, s.length, text.size()) ? exact_->SharedTextAfter(s.start, s.length, *shared)
                                                                       : nullptr;
    replaceText(s.start, s.length, text, -1, 0, std::move(whole));
}

void SelectAllTextArea::replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart,
                                    qint64 selectionLength, std::shared_ptr<const std::string> utf8After)
{
    {
        // Qt reports the caret's moves while the document changes, before
        // the code points are known again: they are looked at once, after.
        const QScopedValueRollback<int> editing(editDepth_, editDepth_ + 1);
        exact_->Replace(start, length, text, std::move(utf8After));
        setSelection(selectionStart, selectionLength);
    }
    finishEdit();
}

void SelectAllTextArea::replaceText(qint64 start, qint64 length, std::string_view utf8, qint64 selectionStart,
                                    qint64 selectionLength, std::shared_ptr<const std::string> whole)
{
    const qint64 total = exact_->Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    const bool all = start == 0 && length == total;
    if (exact_->TakesWhole(start, length, utf8.size())) {
        if (!whole)
            whole = all ? std::make_shared<const std::string>(utf8) : exact_->SharedTextAfter(start, length, utf8);
        if (whole) {
            {
                const QScopedValueRollback<int> editing(editDepth_, editDepth_ + 1);
                const ExactTextDocument::Range range = exact_->ReplaceWhole(start, length, std::move(whole));
                setSelection(selectionStart < 0 ? range.end : selectionStart, selectionLength);
            }
            finishEdit();
            return;
        }
    }
    bool valid = false;
    const QString in = Utf8ToQString(utf8, valid);
    std::shared_ptr<const std::string> after;
    if (valid)
        after = whole ? std::move(whole)
                : all ? std::make_shared<const std::string>(utf8)
                      : exact_->SharedTextAfter(start, length, utf8);
    replaceText(start, length, in, selectionStart < 0 ? start + CodePoints::Count(AsU16(in)) : selectionStart,
                selectionLength, std::move(after));
}

void SelectAllTextArea::finishEdit()
{
    TextChangeHandler();
    if (selectionPending_ && editDepth_ == 0)
        platformSelectionChanged();
}

void SelectAllTextArea::platformSelectionChanged()
{
    if (editDepth_ > 0 || exact_->IsEditing()) {
        selectionPending_ = true;
        return;
    }
    const QTextCursor cursor = textCursor();
    if (cursor.anchor() == lastAnchor_ && cursor.position() == lastPosition_ && !selectionPending_)
        return;
    selectionPending_ = false;
    lastAnchor_ = cursor.anchor();
    lastPosition_ = cursor.position();
    SelChangeHandler();
}

void SelectAllTextArea::ForeignTextChange()
{
    TextChangeHandler();
}

// ---- Context menu -----------------------------------------------------------

void SelectAllTextArea::contextMenuEvent(QContextMenuEvent* e)
{
    GuardedHandler("SelectAllTextArea.ConstructContextualMenu", [&] {
        QMenu* menu = CreateEditMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (SpellChecker* spelling = SpellChecker::Of(this))
            spelling->AddSuggestions(menu, viewport()->mapFrom(this, e->pos()));
        menu->popup(e->globalPos());
        e->accept();
    });
}

// ---- Keys -------------------------------------------------------------------

std::optional<UserEdit> SelectAllTextArea::describeKey(const EditKey& key) const
{
    const Selection s = currentSelection();
    UserEdit edit;
    edit.start = s.start;
    edit.length = s.length;
    edit.hadSelection = s.length > 0;
    const qint64 total = exact_->Length();
    switch (key.kind) {
    case EditKey::Kind::Typed:
        edit.kind = UserEdit::Kind::Typed;
        edit.text = key.text;
        return edit;
    case EditKey::Kind::LineEnd:
        edit.kind = UserEdit::Kind::LineEnd;
        edit.text = exact_->OwnLineEndText();
        return edit;
    case EditKey::Kind::DeleteBackward:
        edit.kind = UserEdit::Kind::DeleteBackward;
        if (edit.hadSelection)
            return edit;
        if (s.start == 0)
            return std::nullopt;
        // A CR LF goes as one line end.
        edit.length = exact_->InsideLineEnd(s.start - 1) ? 2 : 1;
        edit.start = s.start - edit.length;
        return edit;
    case EditKey::Kind::DeleteForward:
        edit.kind = UserEdit::Kind::DeleteForward;
        if (edit.hadSelection)
            return edit;
        if (s.start >= total)
            return std::nullopt;
        edit.length = exact_->InsideLineEnd(s.start + 1) ? 2 : 1;
        return edit;
    case EditKey::Kind::DeleteWordBackward:
    case EditKey::Kind::DeleteWordForward:
    case EditKey::Kind::DeleteToLineEnd: {
        const bool backward = key.kind == EditKey::Kind::DeleteWordBackward;
        edit.kind = backward ? UserEdit::Kind::DeleteBackward : UserEdit::Kind::DeleteForward;
        if (edit.hadSelection)
            return edit;
        QTextCursor cursor = textCursor();
        if (key.kind == EditKey::Kind::DeleteToLineEnd) {
            if (cursor.atBlockEnd())
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            else
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        } else {
            cursor.movePosition(backward ? QTextCursor::PreviousWord : QTextCursor::NextWord, QTextCursor::KeepAnchor);
        }
        const qint64 from = exact_->FromDocument(cursor.selectionStart());
        const qint64 to = exact_->FromDocument(cursor.selectionEnd());
        if (to <= from)
            return std::nullopt;
        edit.start = from;
        edit.length = to - from;
        return edit;
    }
    default:
        return std::nullopt;
    }
}

void SelectAllTextArea::PerformUserEdit(const UserEdit& edit)
{
    if (edit.kind != UserEdit::Kind::Moved) {
        SelectAllEditing::PerformUserEdit(edit);
        return;
    }
    // A moved selection is taken out and put in again as one edit, and
    // stays selected.
    {
        const QScopedValueRollback<int> editing(editDepth_, editDepth_ + 1);
        exact_->Replace(edit.oldStart, edit.length, {});
        exact_->Replace(edit.start, 0, edit.text);
        setSelection(edit.start, CodePoints::Count(AsU16(edit.text)));
    }
    finishEdit();
}

void SelectAllTextArea::resizeEvent(QResizeEvent* e)
{
    {
        // A new width makes a layout for every line of a large text at once.
        const HeapPolicy::BulkWork bulk;
        SelectAllEditing::resizeEvent(e);
    }
    // A new width gives every line of the text a layout of its own, though
    // only those on screen are laid out; they go once the text is quiet.
    if (e->oldSize().width() != e->size().width())
        quiet_->EveryLineLaidOut();
}

void SelectAllTextArea::paintEvent(QPaintEvent* e)
{
    SelectAllEditing::paintEvent(e);
    // The spelling marks go over the text drawn once. As Qt's extra
    // selections each of them drew every screen line of its block again,
    // under a clip, at every key typed in that block.
    if (SpellChecker* spelling = SpellChecker::Of(this)) {
        QPainter painter(viewport());
        spelling->PaintMarks(painter, e->rect());
    }
}

void SelectAllTextArea::ForEachShownBlock(const QRect& within,
                                          const std::function<void(const QTextBlock&, const QPointF&)>& visit) const
{
    // Blocks know their height only: their places are summed from the first
    // one shown, as QPlainTextEdit::paintEvent does.
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingRect(block).translated(offset);
        if (box.top() > within.bottom())
            break;
        if (block.isVisible() && box.bottom() >= within.top() && block.layout())
            visit(block, offset);
        offset.ry() += box.height();
    }
}

// ---- Mouse, drag and drop ---------------------------------------------------

void SelectAllTextArea::mousePressEvent(QMouseEvent* e)
{
    GuardedHandler("SelectAllTextArea.MouseDown", [&] {
        MouseDownHandler();
        const QTextCursor cursor = textCursor();
        if (e->button() == Qt::LeftButton && !(e->modifiers() & Qt::ShiftModifier) && cursor.hasSelection()) {
            const int at = cursorForPosition(e->position().toPoint()).position();
            if (at >= cursor.selectionStart() && at < cursor.selectionEnd()) {
                // A press on the selection may start a drag of it.
                dragCandidate_ = true;
                dragStartPosition_ = e->position().toPoint();
                e->accept();
                return;
            }
        }
        QPlainTextEdit::mousePressEvent(e);
    });
}

void SelectAllTextArea::mouseMoveEvent(QMouseEvent* e)
{
    GuardedHandler("SelectAllTextArea.MouseDrag", [&] {
        if (dragCandidate_) {
            if ((e->buttons() & Qt::LeftButton)
                && (e->position().toPoint() - dragStartPosition_).manhattanLength() >= QApplication::startDragDistance()) {
                dragCandidate_ = false;
                startDrag();
            }
            e->accept();
            return;
        }
        QPlainTextEdit::mouseMoveEvent(e);
    });
}

void SelectAllTextArea::mouseReleaseEvent(QMouseEvent* e)
{
    GuardedHandler("SelectAllTextArea.MouseUp", [&] {
        if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            // The X11 selection pasted by a middle click goes in where the
            // click was, read as every other program's text is.
            if (!isReadOnly()) {
                setTextCursor(cursorForPosition(e->position().toPoint()));
                pasteSelection();
            }
            e->accept();
            return;
        }
        if (dragCandidate_) {
            // A click on the selection without a drag puts the caret there.
            dragCandidate_ = false;
            setTextCursor(cursorForPosition(e->position().toPoint()));
            e->accept();
            return;
        }
        QPlainTextEdit::mouseReleaseEvent(e);
    });
}

Qt::DropAction SelectAllTextArea::runDrag(QMimeData* data)
{
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (drag)
        drag->deleteLater();
    return action;
}

void SelectAllTextArea::startDrag()
{
    const Selection s = currentSelection();
    if (s.length == 0)
        return;
    auto* data = new QMimeData;
    data->setText(exact_->Mid(s.start, s.length));
    const quint64 revision = exact_->Revision();
    dragFromHere_ = true;
    droppedHere_ = false;
    const Qt::DropAction action = runDrag(data);
    dragFromHere_ = false;
    const bool droppedHere = droppedHere_;
    droppedHere_ = false;
    // Moved to another control or program: the text leaves this one.
    if (action == Qt::MoveAction && !droppedHere && !isReadOnly() && exact_->Revision() == revision) {
        UserEdit edit;
        edit.kind = UserEdit::Kind::DraggedAway;
        edit.start = s.start;
        edit.length = s.length;
        edit.hadSelection = true;
        PerformUserEdit(edit);
    }
}

bool SelectAllTextArea::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText() || source->hasUrls();
}

QMimeData* SelectAllTextArea::createMimeDataFromSelection() const
{
    const Selection s = currentSelection();
    auto* data = new QMimeData;
    data->setText(exact_->Mid(s.start, s.length));
    return data;
}

void SelectAllTextArea::insertFromMimeData(const QMimeData* source)
{
    GuardedHandler("SelectAllTextArea.InsertFromMimeData", [&] {
        if (isReadOnly() || !source || !source->hasText())
            return;
        const Selection s = currentSelection();
        UserEdit edit;
        edit.kind = UserEdit::Kind::Inserted;
        edit.start = s.start;
        edit.length = s.length;
        edit.hadSelection = s.length > 0;
        edit.text = source->text();
        PerformUserEdit(edit);
    });
}

void SelectAllTextArea::dropEvent(QDropEvent* e)
{
    GuardedHandler("SelectAllTextArea.DropObject", [&] {
        const QMimeData* data = e->mimeData();
        if (isReadOnly() || !data) {
            e->ignore();
            return;
        }
        if (!dragFromHere_ && data->hasUrls()) {
            QList<QUrl> files;
            for (const QUrl& url : data->urls())
                if (url.isLocalFile())
                    files.push_back(url);
            if (!files.isEmpty()) {
                emit FilesDropped(files);
                e->acceptProposedAction();
                return;
            }
        }
        if (!data->hasText()) {
            e->ignore();
            return;
        }
        const qint64 at = exact_->FromDocument(cursorForPosition(e->position().toPoint()).position());
        // A text the area would refuse is not taken at all: a program that
        // offered it as a move keeps it.
        if (!(dragFromHere_ && e->dropAction() != Qt::CopyAction) && !AcceptsText(at, 0, data->text())) {
            e->ignore();
            return;
        }
        UserEdit edit;
        if (dragFromHere_ && e->dropAction() != Qt::CopyAction) {
            // The selection dragged within the area: a move.
            const Selection s = currentSelection();
            droppedHere_ = true;
            e->setDropAction(Qt::MoveAction);
            e->accept();
            if (at >= s.start && at <= s.start + s.length)
                return; // dropped onto itself
            edit.kind = UserEdit::Kind::Moved;
            edit.oldStart = s.start;
            edit.length = s.length;
            edit.start = at > s.start ? at - s.length : at;
            edit.text = exact_->Mid(s.start, s.length);
            PerformUserEdit(edit);
            return;
        }
        // Text from elsewhere, or a copy of the selection: an insertion.
        droppedHere_ = dragFromHere_;
        edit.kind = UserEdit::Kind::Dropped;
        edit.start = at;
        edit.length = 0;
        edit.text = data->text();
        e->setDropAction(dragFromHere_ ? Qt::CopyAction : e->proposedAction());
        e->accept();
        PerformUserEdit(edit);
    });
}
