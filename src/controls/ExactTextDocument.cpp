#include "controls/ExactTextDocument.h"

#include "controls/TextAreaLayout.h"
#include "controls/core/RawTextUtf8.h"
#include "engine/strings/CodePoints.h"
#include "errors/QtTextConversion.h"
#include "platform/core/HeapPolicy.h"

#include <QPlainTextDocumentLayout>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>

namespace {

constexpr char16_t kBlockBreak = u'\u2029';

// Freed memory a fill may keep while it goes on: a few of its pieces, which
// it reuses, and not the blocks the document's text has grown out of.
constexpr std::size_t kFillKeptBound = std::size_t{16} << 20;

bool IsHigh(QChar c) { return c.isHighSurrogate(); }
bool IsLow(QChar c) { return c.isLowSurrogate(); }

// The units of the code point starting at `i`.
qsizetype StepAt(const QString& text, qsizetype i)
{
    return (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) ? 2 : 1;
}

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

} // namespace

ExactTextDocument::ExactTextDocument(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document)
{
    resync();
    watch(document);
}

void ExactTextDocument::watch(QTextDocument* document)
{
    disconnect(watching_);
    watching_ = connect(document, &QTextDocument::contentsChanged, this, [this] {
        if (editing_)
            return;
        // Whatever changed behind this class's back, the UTF-8 copy may no
        // longer be the text, nor can the edits since an earlier one make it.
        model_.ForgetUtf8();
        // A change that did not come through this class: the index must
        // follow the document, even if it cannot know the line ends.
        if (Index().Units() != document_->characterCount() - 1
            || Index().BlockCount() != document_->blockCount()) {
            resync();
            emit ForeignChange();
        }
    });
}

void ExactTextDocument::resync()
{
    const LineEnd own = OwnLineEnd();
    const QString raw = document_ ? document_->toRawText() : QString();
    std::vector<TextBlockIndex::Entry> entries = TextBlockIndex::Split(AsU16(raw));
    for (TextBlockIndex::Entry& e : entries)
        if (e.end != LineEnd::None)
            e.end = own;
    TextBlockIndex index;
    index.Reset(std::move(entries));
    model_.SetWhole(std::move(index), nullptr, !QStringView(raw).isValidUtf16());
    dropSpare();
}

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
        LookAlike(*next, *previous);
    } else {
        // A spare that is not the new text goes before the new document is
        // filled: two large texts held at once are enough.
        dropSpare(false);
        next = new QTextDocument(this);
        next->setDocumentLayout(new TextAreaLayout(next));
        LookAlike(*next, *previous);
        if (whole)
            nextIndex.Reset(TextBlockIndex::Split(AsU16(*whole)));
        fill = whole ? !whole->isEmpty() : utf8 && !utf8->empty();
    }

    // The shown document becomes the spare, when its text is known to
    // compare with; the old spare goes.
    const std::shared_ptr<const std::string> previousUtf8 = model_.Utf8();
    Spare old{previous, model_.TakeIndex(), previousUtf8, 0};
    if (spare_.document != next)
        dropSpare(false);
    spare_ = Spare{};
    document_ = next;
    watch(next);
    // From UTF-8 the lines are known once the document is filled; until then
    // the model's index (one empty line, as TakeIndex left it) is the empty
    // document's.
    const bool fromUtf8 = !spareHoldsIt && !whole;
    if (!fromUtf8)
        model_.SetWhole(std::move(nextIndex), utf8, loneSurrogates);
    if (spareHoldsIt && previous && previous->parent() == this) {
        // The spare shown again (the undo of the last whole-text change, or
        // its redo) gets a line layout for every line from the view: the
        // document shown until now goes first, so that those layouts take
        // its memory rather than as much again. A redo then fills a
        // document anew, as a late one would. An empty document stands in
        // while it goes: the view never shows a document that is gone.
        auto* standIn = new QTextDocument(this);
        standIn->setDocumentLayout(new TextAreaLayout(standIn));
        switcher_(standIn);
        delete previous;
        old = Spare{};
        previous = nullptr;
        // The heap does not cut the large blocks just freed into the small
        // ones the layouts take, so they would come from fresh memory with
        // the freed document still resident beside them: given back first,
        // the undo's peak is the text before it, not both texts and the
        // layouts.
        HeapPolicy::ReturnFreeMemory();
        switcher_(next);
        delete standIn;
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

qint64 ExactTextDocument::unitsIn(qint64 block, const TextBlockIndex::Entry& entry, qint64 codePoints) const
{
    if (entry.units == entry.codePoints)
        return std::min<qint64>(codePoints, entry.units);
    const QString text = document_->findBlockByNumber(static_cast<int>(block)).text();
    qsizetype units = 0;
    for (qint64 k = 0; k < codePoints && units < text.size(); ++k)
        units += StepAt(text, units);
    return units;
}

qint64 ExactTextDocument::codePointsIn(qint64 block, const TextBlockIndex::Entry& entry, qint64 units) const
{
    if (entry.units == entry.codePoints)
        return std::min<qint64>(units, entry.codePoints);
    const QString text = document_->findBlockByNumber(static_cast<int>(block)).text();
    qint64 codePoints = 0;
    for (qsizetype u = 0; u < units && u < text.size(); u += StepAt(text, u))
        ++codePoints;
    return codePoints;
}

int ExactTextDocument::ToDocument(qint64 codePoint, Bias bias) const
{
    const TextBlockIndex::Where where = Index().LocateCodePoint(codePoint);
    const qint64 offset = std::clamp<qint64>(codePoint, 0, Length()) - where.codePointStart;
    if (offset > where.entry.codePoints)
        return static_cast<int>(where.unitStart + where.entry.units + (bias == Bias::After ? 1 : 0));
    return static_cast<int>(where.unitStart + unitsIn(where.block, where.entry, offset));
}

qint64 ExactTextDocument::FromDocument(int position) const
{
    const TextBlockIndex::Where where = Index().LocateUnit(position);
    const qint64 offset = std::clamp<qint64>(position, 0, Index().Units()) - where.unitStart;
    return where.codePointStart + codePointsIn(where.block, where.entry, offset);
}

bool ExactTextDocument::InsideLineEnd(qint64 codePoint) const
{
    const TextBlockIndex::Where where = Index().LocateCodePoint(codePoint);
    return std::clamp<qint64>(codePoint, 0, Length()) - where.codePointStart > where.entry.codePoints;
}

qint64 ExactTextDocument::LongestLineAfter(qint64 start, qint64 length, const TextBlockIndex::LineSpans& text) const
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    const qint64 end = std::clamp<qint64>(start + length, start, total);
    // What stays of the line the change starts in, before it; between a CR
    // and its LF the CR has ended that line, and the change starts a new one.
    const TextBlockIndex::Where from = Index().LocateCodePoint(start);
    const qint64 fromOffset = start - from.codePointStart;
    const qint64 before = fromOffset > from.entry.codePoints ? 0 : unitsIn(from.block, from.entry, fromOffset);
    // What stays of the line it ends in, after it; between a CR and its LF
    // the LF ends the line at once.
    const TextBlockIndex::Where to = Index().LocateCodePoint(end);
    const qint64 toOffset = end - to.codePointStart;
    const qint64 after = toOffset > to.entry.codePoints ? 0 : to.entry.units - unitsIn(to.block, to.entry, toOffset);
    if (!text.broken)
        return before + text.first + after;
    return std::max<qint64>({before + text.first, text.inner, text.last + after});
}

QString ExactTextDocument::withLineEnds(QString raw, qint64 firstBlock) const
{
    const qsizetype breaks = raw.count(QChar(kBlockBreak));
    if (breaks == 0)
        return raw;
    // Most texts hold one kind of line end: one pass replaces them all.
    const std::optional<LineEnd> uniform = model_.UniformLineEnd();
    if (uniform == LineEnd::LF)
        return raw.replace(QChar(kBlockBreak), QChar(u'\n'));
    if (uniform == LineEnd::CR)
        return raw.replace(QChar(kBlockBreak), QChar(u'\r'));
    if (uniform == LineEnd::ParagraphSeparator)
        return raw;
    const std::vector<LineEnd> ends = uniform ? std::vector<LineEnd>(static_cast<std::size_t>(breaks), *uniform)
                                              : Index().LineEnds(firstBlock, breaks);
    QString out;
    out.reserve(raw.size() + breaks);
    std::size_t next = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QChar(kBlockBreak))
            continue;
        out.append(QStringView(raw).mid(from, i - from));
        const std::u16string_view end = LineEndText(next < ends.size() ? ends[next] : LineEnd::LF);
        out.append(QStringView(end.data(), static_cast<qsizetype>(end.size())));
        ++next;
        from = i + 1;
    }
    out.append(QStringView(raw).mid(from));
    return out;
}

ExactTextDocument::RawRange ExactTextDocument::rawRange(qint64 start, qint64 length) const
{
    RawRange range;
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    if (length == 0 || !document_)
        return range;
    const qint64 end = start + length;
    // A range may begin or end between the CR and the LF of a CR LF: take the
    // whole line end and drop its other half.
    range.dropFront = InsideLineEnd(start);
    range.dropBack = InsideLineEnd(end);
    const int from = ToDocument(start, Bias::Before);
    const int to = ToDocument(end, Bias::After);
    if (from == 0 && to == Index().Units()) {
        range.raw = document_->toRawText();
    } else {
        QTextCursor cursor(document_);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        range.raw = cursor.selectedText();
    }
    range.firstBlock = Index().LocateUnit(from).block;
    return range;
}

QString ExactTextDocument::Mid(qint64 start, qint64 length) const
{
    RawRange range = rawRange(start, length);
    QString out = withLineEnds(std::move(range.raw), range.firstBlock);
    if (range.dropFront)
        out.remove(0, 1);
    if (range.dropBack)
        out.chop(1);
    return out;
}

std::shared_ptr<const std::string> ExactTextDocument::SharedTextUtf8() const
{
    return model_.SharedUtf8([this] { return convertToUtf8(0, Length()); });
}

std::string ExactTextDocument::MidUtf8(qint64 start, qint64 length) const
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    // The whole text (an undo record of a whole-text change) comes from the
    // shared copy, which it also fills; most of it, from the copy there is.
    if (start == 0 && length == total)
        return *SharedTextUtf8();
    if (const auto bytes = model_.SharedBytes(start, length))
        return model_.Utf8()->substr(bytes->first, bytes->second - bytes->first);
    return convertToUtf8(start, length);
}

SharedUtf8 ExactTextDocument::SharedMidUtf8(qint64 start, qint64 length) const
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    if (start == 0 && length == total)
        return SharedUtf8(SharedTextUtf8());
    if (const auto bytes = model_.SharedBytes(start, length))
        return SharedUtf8(model_.Utf8(), bytes->first, bytes->second - bytes->first);
    return SharedUtf8(convertToUtf8(start, length));
}

std::shared_ptr<const std::string> ExactTextDocument::SharedTextAfter(qint64 start, qint64 length,
                                                                      std::string_view utf8) const
{
    return model_.SharedTextAfter(start, length, utf8);
}

std::shared_ptr<const std::string> ExactTextDocument::SharedTextAfter(qint64 start, qint64 length,
                                                                      const SharedUtf8& text) const
{
    const std::shared_ptr<const std::string>& holder = text.Holder();
    const auto bytes = model_.SharedBytes(start, length);
    if (holder && bytes) {
        const std::string_view now = *model_.Utf8();
        const std::string_view head = now.substr(0, bytes->first);
        const std::string_view tail = now.substr(bytes->second);
        const std::string_view whole = *holder;
        if (text.View().data() == whole.data() + head.size() && whole.size() == head.size() + text.Size() + tail.size()
            && whole.substr(0, head.size()) == head && whole.substr(head.size() + text.Size()) == tail)
            return holder;
    }
    return SharedTextAfter(start, length, text.View());
}

std::string ExactTextDocument::convertToUtf8(qint64 start, qint64 length) const
{
    const RawRange range = rawRange(start, length);
    std::string out = RawTextUtf8::Whole(AsU16(range.raw), model_.UniformLineEnd(), [&](std::size_t breaks) {
        return Index().LineEnds(range.firstBlock, static_cast<std::int64_t>(breaks));
    });
    if (range.dropBack)
        out.pop_back();
    if (range.dropFront)
        out.erase(0, 1);
    return out;
}

ExactTextDocument::Utf8Source ExactTextDocument::WholeTextSource() const
{
    Utf8Source source;
    if (Length() == 0 || !document_)
        return source;
    if (model_.Utf8()) {
        source.shared = model_.Utf8();
        return source;
    }
    source.edits = model_.EditsToNow();
    if (source.edits.HasBase())
        return source;
    source.raw = document_->toRawText();
    source.uniform = model_.UniformLineEnd();
    if (!source.uniform)
        source.ends = Index().LineEnds(0, Index().BlockCount() - 1);
    return source;
}

std::string ExactTextDocument::Utf8Source::ToUtf8() const
{
    if (shared)
        return *shared;
    if (edits.HasBase())
        return *edits.Text();
    return RawTextUtf8::Whole(AsU16(raw), uniform, [this](std::size_t) { return ends; });
}

std::shared_ptr<const std::string> ExactTextDocument::Utf8Source::ToSharedUtf8() const
{
    if (shared)
        return shared;
    if (edits.HasBase())
        return edits.Text();
    return std::make_shared<const std::string>(RawTextUtf8::Whole(AsU16(raw), uniform, [this](std::size_t) { return ends; }));
}

void ExactTextDocument::AdoptUtf8(quint64 revision, std::shared_ptr<const std::string> utf8) const
{
    model_.Adopt(revision, std::move(utf8));
}

bool ExactTextDocument::WriteUtf8(qint64 start, qint64 length, const std::function<bool(std::string_view)>& put) const
{
    // Most of the text is written from the shared copy when there is one.
    if (const auto bytes = model_.SharedBytes(start, length)) {
        const std::shared_ptr<const std::string> keep = model_.Utf8();
        const std::string_view text = std::string_view(*keep).substr(bytes->first, bytes->second - bytes->first);
        constexpr std::size_t kPiece = 1 << 20;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            if (!put(text.substr(at, kPiece)))
                return false;
        }
        return true;
    }
    const RawRange range = rawRange(start, length);
    const auto* p = reinterpret_cast<const char16_t*>(range.raw.utf16());
    const auto n = static_cast<std::size_t>(range.raw.size());
    const std::optional<LineEnd> uniform = model_.UniformLineEnd();
    const qsizetype breaks = uniform ? 0 : range.raw.count(QChar(kBlockBreak));
    RawTextUtf8 encoder(std::u16string_view(p, n), uniform,
                        breaks == 0 ? std::vector<LineEnd>() : Index().LineEnds(range.firstBlock, breaks));

    // Pieces small enough to stay in the processor's cache between being
    // written here and being read by `put`; the UTF-8 of the whole text is
    // never held at once.
    constexpr std::size_t kUnits = 64 * 1024;
    std::string buffer(3 * kUnits + 8, '\0');
    bool first = true;
    for (std::size_t i = 0; i < n;) {
        char* begin = buffer.data();
        char* end = encoder.Encode(i, std::min(n, i + kUnits), begin);
        if (first && range.dropFront && end > begin)
            ++begin;
        if (i == n && range.dropBack && end > begin)
            --end;
        first = false;
        if (end > begin && !put(std::string_view(begin, static_cast<std::size_t>(end - begin))))
            return false;
    }
    return true;
}

QString ExactTextDocument::Text() const
{
    return Mid(0, Length());
}

LineEnd ExactTextDocument::OwnLineEnd() const
{
    return model_.OwnLineEnd();
}

QString ExactTextDocument::OwnLineEndText() const
{
    const std::u16string_view end = LineEndText(OwnLineEnd());
    return QString(reinterpret_cast<const QChar*>(end.data()), static_cast<qsizetype>(end.size()));
}

void ExactTextDocument::SetText(const QString& text)
{
    Replace(0, Length(), text);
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

void ExactTextDocument::checkIndex()
{
    if (document_
        && (Index().Units() != document_->characterCount() - 1 || Index().BlockCount() != document_->blockCount())) {
        resync();
        emit ForeignChange();
    }
}

ExactTextDocument::Range ExactTextDocument::Replace(qint64 start, qint64 length, const QString& text,
                                                   std::shared_ptr<const std::string> utf8After)
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    const Range result{start, start + CodePoints::Count(AsU16(text))};
    if (!document_)
        return result;
    // Whether the text after the change may hold a lone surrogate.
    const bool lone =
        (model_.MayHoldLoneSurrogates() && (start > 0 || length < total)) || !QStringView(text).isValidUtf16();

    QString prefix;
    QString suffix;
    TextBlockIndex::Where from = Index().LocateCodePoint(start);
    qint64 fromOffset = start - from.codePointStart;
    TextBlockIndex::Where to = Index().LocateCodePoint(start + length);
    qint64 toOffset = start + length - to.codePointStart;

    const auto nextLine = [this](const TextBlockIndex::Where& w) {
        TextBlockIndex::Where next;
        next.block = w.block + 1;
        next.unitStart = w.unitStart + w.entry.units + LineEndUnits(w.entry.end);
        next.codePointStart = w.codePointStart + w.entry.codePoints + LineEndCodePoints(w.entry.end);
        next.entry = Index().At(next.block);
        return next;
    };
    const auto previousLineEnd = [this](const TextBlockIndex::Where& w) {
        TextBlockIndex::Where previous;
        previous.block = w.block - 1;
        previous.entry = Index().At(previous.block);
        previous.unitStart = w.unitStart - LineEndUnits(previous.entry.end) - previous.entry.units;
        previous.codePointStart = w.codePointStart - LineEndCodePoints(previous.entry.end) - previous.entry.codePoints;
        return previous;
    };

    // An edge between the CR and the LF of a CR LF: the document cannot cut
    // there, so the edit takes in the whole line end and puts back its half.
    if (fromOffset > from.entry.codePoints) {
        prefix = QStringLiteral("\r");
        fromOffset = from.entry.codePoints;
    }
    if (toOffset > to.entry.codePoints) {
        suffix = QStringLiteral("\n");
        to = nextLine(to);
        toOffset = 0;
    }

    // A CR and an LF that the edit brings together must become one CR LF
    // line end, as they would when the text is read anew; otherwise the text
    // would show an empty line that is not there.
    const bool atLineStart = fromOffset == 0 && from.block > 0;
    const LineEnd before = atLineStart ? Index().At(from.block - 1).end : LineEnd::None;
    const bool atLineEnd = toOffset == to.entry.codePoints;
    const bool nothingIn = prefix.isEmpty() && suffix.isEmpty() && text.isEmpty();
    const QChar firstIn = !prefix.isEmpty() ? prefix.front()
                          : !text.isEmpty() ? text.front()
                          : !suffix.isEmpty() ? suffix.front()
                                              : QChar();
    const QChar lastIn = !suffix.isEmpty() ? suffix.back()
                         : !text.isEmpty() ? text.back()
                         : !prefix.isEmpty() ? prefix.back()
                                             : QChar();
    const bool joinBefore = before == LineEnd::CR
                            && (firstIn == u'\n' || (nothingIn && atLineEnd && to.entry.end == LineEnd::LF));
    const bool joinAfter = atLineEnd && to.entry.end == LineEnd::LF
                           && (lastIn == u'\r' || (nothingIn && before == LineEnd::CR));
    if (joinBefore) {
        from = previousLineEnd(from);
        fromOffset = from.entry.codePoints;
        prefix.prepend(u'\r');
    }
    if (joinAfter) {
        to = nextLine(to);
        toOffset = 0;
        suffix.append(u'\n');
    }

    const qint64 fromUnit = from.unitStart + unitsIn(from.block, from.entry, fromOffset);
    const qint64 toUnit = to.unitStart + unitsIn(to.block, to.entry, toOffset);

    QString joined;
    const QString* insert = &text;
    if (!prefix.isEmpty() || !suffix.isEmpty()) {
        joined = prefix + text + suffix;
        insert = &joined;
    }

    // Most of a large text replaced: the document takes a whole new text far
    // faster than it takes a range out and another in, so give it one.
    if ((toUnit - fromUnit) * 2 >= Index().Units() && Index().Units() >= kLargeText) {
        const qint64 fromCodePoint = from.codePointStart + fromOffset;
        const qint64 toCodePoint = to.codePointStart + toOffset;
        if (utf8After && spareHolds(*utf8After)) {
            // The change undoes the last whole-text change: its document is
            // there still.
            const QScopedValueRollback<bool> editing(editing_, true);
            switchDocument(nullptr, utf8After, false);
            return result;
        }
        QString whole = Mid(0, fromCodePoint);
        whole += *insert;
        whole += Mid(toCodePoint, Length() - toCodePoint);
        if (switcher_) {
            const QScopedValueRollback<bool> editing(editing_, true);
            switchDocument(&whole, utf8After, lone);
            return result;
        }
        {
            const QScopedValueRollback<bool> editing(editing_, true);
            document_->setPlainText(whole);
        }
        TextBlockIndex index;
        index.Reset(TextBlockIndex::Split(AsU16(whole)));
        model_.SetWhole(std::move(index), std::move(utf8After), lone);
        dropSpare();
        return result;
    }
    std::vector<TextBlockIndex::Entry> lines = TextBlockIndex::Split(AsU16(*insert));
    // The first new line begins with what stood before the edit on its line,
    // the last ends with what stood after it, and keeps that line's end.
    lines.front().units += static_cast<std::int32_t>(fromUnit - from.unitStart);
    lines.front().codePoints += static_cast<std::int32_t>(fromOffset);
    lines.back().units += static_cast<std::int32_t>(to.unitStart + to.entry.units - toUnit);
    lines.back().codePoints += static_cast<std::int32_t>(to.entry.codePoints - toOffset);
    lines.back().end = to.entry.end;

    {
        const QScopedValueRollback<bool> editing(editing_, true);
        QTextCursor cursor(document_);
        // Inside an edit block a cursor that moves does not measure where on
        // its screen line it stands. This one is gone once the edit is in,
        // and the measuring shaped the edited line anew at each of its three
        // moves (to the start, to the end, past the text put in).
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(fromUnit));
        cursor.setPosition(static_cast<int>(toUnit), QTextCursor::KeepAnchor);
        if (insert->isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(*insert);
        cursor.endEditBlock();
    }
    model_.Replace(from.block, to.block, std::move(lines), start, length, AsU16(text), std::move(utf8After));
    dropSpare();
    emit RangeEdited();
    // Never expected; keep the index true to the document all the same.
    checkIndex();
    return result;
}
