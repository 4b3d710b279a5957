#include "controls/ExactTextDocument.h"

#include "controls/TextAreaLayout.h"
#include "errors/QtTextConversion.h"
#include "platform/core/HeapPolicy.h"

#include <QPlainTextDocumentLayout>
#include <QScopedValueRollback>
#include <QTextCursor>

#include <algorithm>

// Changes that give the document a whole new text: a new document filled
// from UTF-8 a piece at a time, and the spare document kept so that undoing
// such a change shows the text before it again at no cost.

namespace {

// Freed memory a fill may keep while it goes on: a few of its pieces, which
// it reuses, and not the blocks the document's text has grown out of.
constexpr std::size_t kFillKeptBound = std::size_t{16} << 20;

// Gives `document` the settings of `model` that the text area set there
// (font, wrapping and tabs, margin), each only when it differs: setting one
// lays the whole document out again.
void LookAlike(QTextDocument& document, const QTextDocument& model)
{
    if (document.defaultFont() != model.defaultFont())
        document.setDefaultFont(model.defaultFont());
    const QTextOption a = document.defaultTextOption();
    const QTextOption b = model.defaultTextOption();
    if (a.alignment() != b.alignment() || a.wrapMode() != b.wrapMode() || a.flags() != b.flags()
        || a.tabStopDistance() != b.tabStopDistance() || a.tabs() != b.tabs()
        || a.textDirection() != b.textDirection() || a.useDesignMetrics() != b.useDesignMetrics())
        document.setDefaultTextOption(b);
    if (document.documentMargin() != model.documentMargin())
        document.setDocumentMargin(model.documentMargin());
    if (document.indentWidth() != model.indentWidth())
        document.setIndentWidth(model.indentWidth());
    if (document.defaultCursorMoveStyle() != model.defaultCursorMoveStyle())
        document.setDefaultCursorMoveStyle(model.defaultCursorMoveStyle());
    if (document.maximumBlockCount() != model.maximumBlockCount())
        document.setMaximumBlockCount(model.maximumBlockCount());
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document.documentLayout());
    const auto* modelLayout = qobject_cast<const QPlainTextDocumentLayout*>(model.documentLayout());
    if (layout && modelLayout && layout->cursorWidth() != modelLayout->cursorWidth())
        layout->setCursorWidth(modelLayout->cursorWidth());
    // The program's own stacks answer Undo and Redo.
    document.setUndoRedoEnabled(false);
}

// The end of the piece of `utf8` that starts at `from`: about `piece` bytes
// on, just after a line end, so that every piece is whole lines (a CR LF is
// never cut in two, nor is a character).
std::size_t PieceEnd(std::string_view utf8, std::size_t from, std::size_t piece)
{
    std::size_t at = from + std::max<std::size_t>(piece, 1);
    if (at >= utf8.size())
        return utf8.size();
    for (; at < utf8.size(); ++at) {
        const char c = utf8[at];
        if (c == '\n')
            return at + 1;
        if (c == '\r')
            return at + 1 < utf8.size() && utf8[at + 1] == '\n' ? at + 2 : at + 1;
    }
    return utf8.size();
}

// Puts `utf8` into the empty `document` a piece at a time, as one edit (the
// document's listeners and layout hear of one change, as for one insertion).
// Gives the lines of the text, and whether the UTF-8 was valid.
struct Filled
{
    std::vector<TextBlockIndex::Entry> lines{TextBlockIndex::Entry{}};
    bool valid = true;
};
Filled FillFromUtf8(QTextDocument& document, std::string_view utf8, std::size_t piece)
{
    Filled filled;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (std::size_t from = 0; from < utf8.size();) {
        const std::size_t to = PieceEnd(utf8, from, piece);
        bool valid = false;
        const QString piece = Utf8ToQString(utf8.substr(from, to - from), valid);
        filled.valid = filled.valid && valid;
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(piece);
        // The piece's first line goes on the line the text so far ends with.
        std::vector<TextBlockIndex::Entry> lines = TextBlockIndex::Split(AsU16(piece));
        const TextBlockIndex::Entry open = filled.lines.back();
        filled.lines.pop_back();
        lines.front().units += open.units;
        lines.front().codePoints += open.codePoints;
        filled.lines.insert(filled.lines.end(), lines.begin(), lines.end());
        from = to;
        // The document's text grows by reallocation, and every growth frees
        // the block before it: a large fill would otherwise end holding the
        // freed blocks (about the size of the text again) beside the text.
        HeapPolicy::ReturnFreeMemoryPast(kFillKeptBound);
    }
    cursor.endEditBlock();
    HeapPolicy::ReturnFreeMemoryPast(HeapPolicy::kKeptBytesAlwaysAllowed);
    return filled;
}

// An empty document with the text area's own layout.
QTextDocument* NewDocument(QObject* parent)
{
    auto* document = new QTextDocument(parent);
    document->setDocumentLayout(new TextAreaLayout(document));
    return document;
}

} // namespace

void ExactTextDocument::SetDocumentSwitcher(std::function<void(QTextDocument*)> show)
{
    switcher_ = std::move(show);
    if (!switcher_)
        dropSpare();
}

void ExactTextDocument::dropSpare(bool later)
{
    // A large document takes a while to free: a keystroke that makes the
    // spare useless need not wait for it. A whole-text change frees at once,
    // so that changes made in a row never hold more than two documents.
    if (spare_.document && spare_.document != document_ && spare_.document->parent() == this) {
        if (later)
            spare_.document->deleteLater();
        else
            delete spare_.document.data();
    }
    spare_ = Spare{};
}

bool ExactTextDocument::spareHolds(std::string_view utf8) const
{
    return switcher_ && spare_.document && spare_.revision == Revision() && spare_.utf8
           && ((spare_.utf8->data() == utf8.data() && spare_.utf8->size() == utf8.size())
               || std::string_view(*spare_.utf8) == utf8);
}

bool ExactTextDocument::ShowSpareAfter(qint64 start, qint64 length, std::string_view utf8)
{
    if (!document_ || !switcher_ || !spare_.document || spare_.revision != Revision() || !spare_.utf8)
        return false;
    // The text before and after the range, from the shared copy of the text.
    std::string_view head;
    std::string_view tail;
    if (start != 0 || length != Length()) {
        const auto bytes = model_.SharedBytes(start, length);
        if (!bytes)
            return false;
        head = std::string_view(*model_.Utf8()).substr(0, bytes->first);
        tail = std::string_view(*model_.Utf8()).substr(bytes->second);
    }
    const std::string_view spare = *spare_.utf8;
    if (spare.size() != head.size() + utf8.size() + tail.size() || spare.substr(0, head.size()) != head
        || spare.substr(head.size() + utf8.size()) != tail)
        return false;
    if (spare.data() + head.size() != utf8.data() && spare.substr(head.size(), utf8.size()) != utf8)
        return false;
    // A copy of the pointer: the switch empties the spare it comes from.
    const std::shared_ptr<const std::string> text = spare_.utf8;
    const QScopedValueRollback<bool> editing(editing_, true);
    switchDocument(nullptr, text, false);
    return true;
}

void ExactTextDocument::switchDocument(const QString* whole, const std::shared_ptr<const std::string>& utf8,
                                       bool loneSurrogates)
{
    const HeapPolicy::BulkWork bulk;
    QTextDocument* previous = document_;
    QTextDocument* next = nullptr;
    TextBlockIndex nextIndex;
    const bool spareHoldsIt = utf8 && spareHolds(*utf8);
    bool fill = false;
    if (spareHoldsIt) {
        next = spare_.document;
        nextIndex = std::move(spare_.index);
    } else {
        // A spare that is not the new text goes before the new document is
        // filled: two large texts held at once are enough.
        dropSpare(false);
        next = NewDocument(this);
        if (whole)
            nextIndex.Reset(TextBlockIndex::Split(AsU16(*whole)));
        fill = whole ? !whole->isEmpty() : utf8 && !utf8->empty();
    }
    LookAlike(*next, *previous);

    Spare old = putInPlace(next);
    // From UTF-8 the lines are known once the document is filled; until then
    // the model's index (one empty line, as TakeIndex left it) is the empty
    // document's.
    const bool fromUtf8 = !spareHoldsIt && !whole;
    if (!fromUtf8)
        model_.SetWhole(std::move(nextIndex), utf8, loneSurrogates);
    if (spareHoldsIt && previous && previous->parent() == this) {
        showFilledInPlaceOf(previous, next);
        old = Spare{};
        previous = nullptr;
    } else {
        // A new document is filled once shown, not before: a text view given
        // a filled document makes a line layout for every line of it (about
        // 330 bytes a line, half a gigabyte for 100 MB of text, and the time
        // to fill that memory), where filling a shown document lays out only
        // the lines on screen.
        switcher_(next);
    }
    if (fromUtf8) {
        Filled filled = fill ? FillFromUtf8(*next, *utf8, fillPiece_) : Filled{};
        nextIndex.Reset(std::move(filled.lines));
        model_.SetWhole(std::move(nextIndex), filled.valid ? utf8 : nullptr, false);
    } else if (fill) {
        next->setPlainText(*whole);
    }
    if (old.utf8) {
        old.revision = Revision();
        spare_ = std::move(old);
    } else if (previous) {
        spare_.document = previous;
        dropSpare(false);
    }
    // What the switch left freed, and what goes in the moments after it,
    // goes back to the system as soon as after any busy spell, however long
    // the program was idle before.
    HeapPolicy::LookSoon();
    // Showing a filled document made a layout for every line of it; a new
    // one filled once shown has those of the lines on screen only.
    emit DocumentSwitched(spareHoldsIt);
}

ExactTextDocument::Spare ExactTextDocument::putInPlace(QTextDocument* next)
{
    // The shown document becomes the spare, when its text is known to
    // compare with; the old spare goes.
    const std::shared_ptr<const std::string> previousUtf8 = model_.Utf8();
    Spare old{document_, model_.TakeIndex(), previousUtf8, 0};
    if (spare_.document != next)
        dropSpare(false);
    spare_ = Spare{};
    document_ = next;
    watch(next);
    return old;
}

void ExactTextDocument::showFilledInPlaceOf(QTextDocument* previous, QTextDocument* next)
{
    // The spare shown again (the undo of the last whole-text change, or its
    // redo) gets a line layout for every line from the view: the document
    // shown until now goes first, so that those layouts take its memory
    // rather than as much again. A redo then fills a document anew, as a late
    // one would. An empty document stands in while it goes: the view never
    // shows a document that is gone.
    QTextDocument* standIn = NewDocument(this);
    switcher_(standIn);
    delete previous;
    // The heap does not cut the large blocks just freed into the small ones
    // the layouts take, so they would come from fresh memory with the freed
    // document still resident beside them: given back first, the undo's peak
    // is the text before it, not both texts and the layouts.
    HeapPolicy::ReturnFreeMemory();
    switcher_(next);
    delete standIn;
}

void ExactTextDocument::replaceWholeText(qint64 from, qint64 to, const QString& insert,
                                         std::shared_ptr<const std::string> utf8After, bool lone)
{
    if (utf8After && spareHolds(*utf8After)) {
        // The change undoes the last whole-text change: its document is
        // there still.
        const QScopedValueRollback<bool> editing(editing_, true);
        switchDocument(nullptr, utf8After, false);
        return;
    }
    QString whole = Mid(0, from);
    whole += insert;
    whole += Mid(to, Length() - to);
    if (switcher_) {
        const QScopedValueRollback<bool> editing(editing_, true);
        switchDocument(&whole, utf8After, lone);
        return;
    }
    {
        const QScopedValueRollback<bool> editing(editing_, true);
        document_->setPlainText(whole);
    }
    TextBlockIndex index;
    index.Reset(TextBlockIndex::Split(AsU16(whole)));
    model_.SetWhole(std::move(index), std::move(utf8After), lone);
    dropSpare();
}

bool ExactTextDocument::TakesWhole(qint64 start, qint64 length, std::size_t insertedBytes) const
{
    if (!document_)
        return false;
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    // The UTF-8 of the text around the range holds a lone surrogate of the
    // document as U+FFFD: only the whole text is then taken from UTF-8.
    if (model_.MayHoldLoneSurrogates() && length < total)
        return false;
    const qint64 units = Index().Units();
    const qint64 removed = length == 0 ? 0 : ToDocument(start + length, Bias::After) - ToDocument(start, Bias::Before);
    // Most of a large text replaced, or a large text put beside a shorter
    // one (into an empty one, say).
    return (units >= kLargeText && removed * 2 >= units)
           || (insertedBytes >= static_cast<std::size_t>(kLargeText)
               && static_cast<qint64>(insertedBytes) >= units - removed);
}

ExactTextDocument::Range ExactTextDocument::ReplaceWhole(qint64 start, qint64 length,
                                                        std::shared_ptr<const std::string> after)
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    // What follows the range stays: the new text ends where it begins.
    const qint64 kept = total - start - length;
    if (!document_ || !after)
        return {start, start};
    {
        const QScopedValueRollback<bool> editing(editing_, true);
        if (switcher_ && (Index().Units() > 0 || spareHolds(*after))) {
            switchDocument(nullptr, after, false);
        } else {
            // An empty document (a text opened into a new window) is filled
            // where it is shown; without a switcher the document is emptied
            // and filled again.
            if (Index().Units() > 0) {
                QTextCursor cursor(document_);
                cursor.select(QTextCursor::Document);
                cursor.removeSelectedText();
            }
            Filled filled = FillFromUtf8(*document_, *after, fillPiece_);
            TextBlockIndex index;
            index.Reset(std::move(filled.lines));
            model_.SetWhole(std::move(index), filled.valid ? std::move(after) : nullptr, false);
            dropSpare();
        }
    }
    checkIndex();
    return {start, std::max(start, Length() - kept)};
}
