/*
 * Puts a code point interface over Qt's line edit, which counts UTF-16 units. Positions are
 * converted by toUnits on the way in and by toCodePoints on the way out. SetText and SetSelText go
 * through replaceText, which holds back notices while text and selection are half changed and then
 * reports the result. Editing keys and drops are described as a UserEdit instead of being left to
 * Qt.
 */
#include "controls/SelectAllEditField.h"

#include "controls/SelectAllTextArea.h"
#include "engine/strings/CodePoints.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <climits>

SelectAllEditField::SelectAllEditField(QWidget* parent) : SelectAllEditing(parent)
{
    // The field keeps all of a text put in, however long.
    setMaxLength(INT_MAX);
    // While replaceText runs, the depth is above zero and it reports the change itself at its end;
    // reporting here as well would tell of one change twice.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (editDepth_ == 0)
            GuardedHandler("SelectAllEditField.TextChange", [this] { TextChangeHandler(); });
    });
    // One move can raise both signals; platformSelectionChanged drops the repeat by comparing with
    // what it last saw.
    const auto selectionChanged = [this] {
        GuardedHandler("SelectAllEditField.SelChange", [this] { platformSelectionChanged(); });
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, selectionChanged);
    connect(this, &QLineEdit::selectionChanged, this, selectionChanged);
}

// ---- Text and selection, in code points -------------------------------------

qint64 SelectAllEditField::toUnits(qint64 codePoints) const
{
    const QString t = QLineEdit::text();
    qsizetype units = 0;
    // A code point takes one or two units, so the position is found by walking from the start. In
    // "a", an emoji and "b", two code points give 1 + 2 = 3 units. An unpaired surrogate counts as
    // one, and a count past the end stops at the text's size.
    for (qint64 k = 0; k < codePoints && units < t.size(); ++k)
        units += (t[units].isHighSurrogate() && units + 1 < t.size() && t[units + 1].isLowSurrogate()) ? 2 : 1;
    return units;
}

qint64 SelectAllEditField::toCodePoints(qint64 units) const
{
    const QString whole = QLineEdit::text();
    return CodePoints::Count(AsU16(QStringView(whole).left(std::clamp<qint64>(units, 0, whole.size()))));
}

std::string SelectAllEditField::Text() const
{
    return QStringToUtf8(QLineEdit::text());
}

void SelectAllEditField::SetText(std::string_view text)
{
    // The caret goes to the start, and a text change is reported even when the new text equals the
    // old.
    replaceText(0, TextLength(), Utf8ToQString(text), 0, 0);
}

std::int64_t SelectAllEditField::TextLength() const
{
    return CodePoints::Count(AsU16(QLineEdit::text()));
}

std::string SelectAllEditField::TextMid(std::int64_t start, std::int64_t length) const
{
    const qint64 from = toUnits(start);
    // A negative length counts as zero, and an end beyond the text is cut to its size by toUnits.
    const qint64 to = toUnits(start + std::max<std::int64_t>(length, 0));
    return QStringToUtf8(QStringView(QLineEdit::text()).mid(from, to - from));
}

QString SelectAllEditField::midText(qint64 start, qint64 length) const
{
    return Utf8ToQString(TextMid(start, length));
}

std::int64_t SelectAllEditField::SelStart() const
{
    // With a selection the cursor may stand at either end, so the start is not taken from it.
    return toCodePoints(hasSelectedText() ? selectionStart() : cursorPosition());
}

std::int64_t SelectAllEditField::SelLength() const
{
    if (!hasSelectedText())
        return 0;
    return toCodePoints(selectionEnd()) - toCodePoints(selectionStart());
}

void SelectAllEditField::setSelectionPoints(qint64 start, qint64 length)
{
    const qint64 total = TextLength();
    start = std::clamp<qint64>(start, 0, total);
    // Limited after the start, because it depends on what remains behind it: in five code points,
    // start 4 and length 3 select one.
    length = std::clamp<qint64>(length, 0, total - start);
    const auto from = static_cast<int>(toUnits(start));
    if (length == 0) {
        setCursorPosition(from);
        return;
    }
    setSelection(from, static_cast<int>(toUnits(start + length)) - from);
}

void SelectAllEditField::SetSelStart(std::int64_t start)
{
    // This collapses the selection, so a caller setting both must set the start before the length.
    setSelectionPoints(start, 0);
}

void SelectAllEditField::SetSelLength(std::int64_t length)
{
    setSelectionPoints(SelStart(), length);
}

std::string SelectAllEditField::SelText() const
{
    return TextMid(SelStart(), SelLength());
}

void SelectAllEditField::SetSelText(std::string_view text)
{
    const qint64 start = SelStart();
    const QString in = Utf8ToQString(text);
    // The caret ends up behind the new text, counted in code points: an emoji put in at 3 leaves
    // it at 4.
    replaceText(start, SelLength(), in, start + CodePoints::Count(AsU16(in)), 0);
}

void SelectAllEditField::replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart,
                                     qint64 selectionLength)
{
    {
        // Silences the signals raised by the steps below. The block ends before the handlers are
        // called, since platformSelectionChanged returns at once while the depth is raised.
        const QScopedValueRollback<int> editing(editDepth_, editDepth_ + 1);
        const auto from = static_cast<int>(toUnits(start));
        const auto to = static_cast<int>(toUnits(start + length));
        if (to > from)
            setSelection(from, to - from);
        else
            setCursorPosition(from);
        // Qt's insert replaces the selection made above, so an empty text simply deletes the
        // range.
        QLineEdit::insert(text);
        setSelectionPoints(selectionStart, selectionLength);
    }
    TextChangeHandler();
    platformSelectionChanged();
}

void SelectAllEditField::platformSelectionChanged()
{
    if (editDepth_ > 0)
        return;
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? selectionLength() : 0;
    // The cursor is compared too: the same range with the cursor at its other end counts as a
    // change.
    if (start == lastStart_ && length == lastLength_ && cursorPosition() == lastCursor_)
        return;
    // Stored before the handler runs, so that a signal raised from within it without a new move is
    // not reported again.
    lastStart_ = start;
    lastLength_ = length;
    lastCursor_ = cursorPosition();
    SelChangeHandler();
}

// ---- Context menu -----------------------------------------------------------

void SelectAllEditField::contextMenuEvent(QContextMenuEvent* e)
{
    GuardedHandler("SelectAllEditField.ConstructContextualMenu", [&] {
        QMenu* menu = CreateEditMenu(this);
        // popup returns while the menu is still open, so the menu has to delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
        e->accept();
    });
}

// ---- Keys -------------------------------------------------------------------

std::optional<UserEdit> SelectAllEditField::describeKey(const EditKey& key) const
{
    UserEdit edit;
    edit.start = SelStart();
    edit.length = SelLength();
    edit.hadSelection = edit.length > 0;
    switch (key.kind) {
    case EditKey::Kind::Typed:
        edit.kind = UserEdit::Kind::Typed;
        edit.text = key.text;
        return edit;
    case EditKey::Kind::DeleteBackward:
    case EditKey::Kind::DeleteWordBackward:
        edit.kind = UserEdit::Kind::DeleteBackward;
        // A selection is deleted as it stands, whether the key means a character or a word.
        if (edit.hadSelection)
            return edit;
        if (edit.start == 0)
            return std::nullopt;
        if (key.kind == EditKey::Kind::DeleteWordBackward) {
            QLineEdit probe(QLineEdit::text());
            probe.setCursorPosition(cursorPosition());
            probe.cursorWordBackward(true);
            const qint64 from = toCodePoints(probe.selectionStart());
            // The length must be taken before the start is overwritten. With the caret at 7 in
            // "one two", from is 4, which gives length 3 and start 4.
            edit.length = edit.start - from;
            edit.start = from;
            return edit.length > 0 ? std::optional<UserEdit>(edit) : std::nullopt;
        }
        // One code point, so a surrogate pair is covered whole, while a combining accent is
        // covered without its base letter.
        edit.start -= 1;
        edit.length = 1;
        return edit;
    case EditKey::Kind::DeleteForward:
    case EditKey::Kind::DeleteWordForward:
    case EditKey::Kind::DeleteToLineEnd:
        edit.kind = UserEdit::Kind::DeleteForward;
        if (edit.hadSelection)
            return edit;
        if (edit.start >= TextLength())
            return std::nullopt;
        if (key.kind == EditKey::Kind::DeleteToLineEnd) {
            // The field has a single line, so the line's end is the text's end.
            edit.length = TextLength() - edit.start;
        } else if (key.kind == EditKey::Kind::DeleteWordForward) {
            QLineEdit probe(QLineEdit::text());
            probe.setCursorPosition(cursorPosition());
            probe.cursorWordForward(true);
            edit.length = toCodePoints(probe.selectionEnd()) - edit.start;
        } else {
            edit.length = 1;
        }
        return edit.length > 0 ? std::optional<UserEdit>(edit) : std::nullopt;
    default:
        return std::nullopt;
    }
}

void SelectAllEditField::passOnKey(QKeyEvent* e)
{
    // Return, Enter and Escape go on to the window (default and cancel
    // buttons) through the line edit; nothing else reaches Qt's own editing.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)
        QLineEdit::keyPressEvent(e);
    else
        e->ignore();
}

// ---- Mouse and drops --------------------------------------------------------

void SelectAllEditField::mousePressEvent(QMouseEvent* e)
{
    GuardedHandler("SelectAllEditField.MouseDown", [&] {
        // Runs before Qt handles the press and moves the cursor.
        MouseDownHandler();
        QLineEdit::mousePressEvent(e);
    });
}

void SelectAllEditField::mouseReleaseEvent(QMouseEvent* e)
{
    GuardedHandler("SelectAllEditField.MouseUp", [&] {
        if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            // The X11 selection pasted by a middle click goes in where the
            // click was, as the field's own edit, so that it is recorded like
            // any other.
            if (!isReadOnly()) {
                setCursorPosition(cursorPositionAt(e->position().toPoint()));
                pasteSelection();
            }
            // Qt's own release handling is skipped even when the field is read-only; otherwise it
            // would paste the selection a second time.
            e->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(e);
    });
}

void SelectAllEditField::dropEvent(QDropEvent* e)
{
    GuardedHandler("SelectAllEditField.DropObject", [&] {
        const QMimeData* data = e->mimeData();
        if (isReadOnly() || !data || !data->hasText()) {
            e->ignore();
            return;
        }
        UserEdit edit;
        edit.kind = UserEdit::Kind::Dropped;
        // The text goes in under the pointer, not at the caret.
        edit.start = toCodePoints(cursorPositionAt(e->position().toPoint()));
        edit.text = data->text();
        e->setDropAction(e->proposedAction());
        e->accept();
        PerformUserEdit(edit);
    });
}
