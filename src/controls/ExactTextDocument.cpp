#include "controls/ExactTextDocument.h"

#include "engine/strings/CodePoints.h"
#include "errors/QtTextConversion.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>

// Keeping the document and its index in step: positions between code points
// and the document's units, and a change of a range made in place.

namespace {

bool IsHigh(QChar c) { return c.isHighSurrogate(); }
bool IsLow(QChar c) { return c.isLowSurrogate(); }

// The units of the code point starting at `i`.
qsizetype StepAt(const QString& text, qsizetype i)
{
    return (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) ? 2 : 1;
}

using Where = TextBlockIndex::Where;

Where NextLine(const TextBlockIndex& index, const Where& w)
{
    Where next;
    next.block = w.block + 1;
    next.unitStart = w.unitStart + w.entry.units + LineEndUnits(w.entry.end);
    next.codePointStart = w.codePointStart + w.entry.codePoints + LineEndCodePoints(w.entry.end);
    next.entry = index.At(next.block);
    return next;
}

Where PreviousLine(const TextBlockIndex& index, const Where& w)
{
    Where previous;
    previous.block = w.block - 1;
    previous.entry = index.At(previous.block);
    previous.unitStart = w.unitStart - LineEndUnits(previous.entry.end) - previous.entry.units;
    previous.codePointStart = w.codePointStart - LineEndCodePoints(previous.entry.end) - previous.entry.codePoints;
    return previous;
}

// Where a change of a code point range cuts the document's lines (code
// points into the lines `from` and `to`), and what it puts back around the
// new text so that every line end stays what it is.
struct EditSpan
{
    Where from;
    qint64 fromOffset = 0;
    Where to;
    qint64 toOffset = 0;
    QString prefix;
    QString suffix;
};

// A CR and an LF that the edit brings together must become one CR LF line
// end, as they would when the text is read anew; otherwise the text would
// show an empty line that is not there.
void JoinLineEnds(const TextBlockIndex& index, EditSpan& span, const QString& text)
{
    const bool atLineStart = span.fromOffset == 0 && span.from.block > 0;
    const LineEnd before = atLineStart ? index.At(span.from.block - 1).end : LineEnd::None;
    const bool atLineEnd = span.toOffset == span.to.entry.codePoints;
    const QString& prefix = span.prefix;
    const QString& suffix = span.suffix;
    const bool nothingIn = prefix.isEmpty() && suffix.isEmpty() && text.isEmpty();
    const QChar firstIn = !prefix.isEmpty() ? prefix.front()
                          : !text.isEmpty() ? text.front()
                          : !suffix.isEmpty() ? suffix.front()
                                              : QChar();
    const QChar lastIn = !suffix.isEmpty() ? suffix.back()
                         : !text.isEmpty() ? text.back()
                         : !prefix.isEmpty() ? prefix.back()
                                             : QChar();
    const LineEnd after = span.to.entry.end;
    const bool joinBefore =
        before == LineEnd::CR && (firstIn == u'\n' || (nothingIn && atLineEnd && after == LineEnd::LF));
    const bool joinAfter =
        atLineEnd && after == LineEnd::LF && (lastIn == u'\r' || (nothingIn && before == LineEnd::CR));
    if (joinBefore) {
        span.from = PreviousLine(index, span.from);
        span.fromOffset = span.from.entry.codePoints;
        span.prefix.prepend(u'\r');
    }
    if (joinAfter) {
        span.to = NextLine(index, span.to);
        span.toOffset = 0;
        span.suffix.append(u'\n');
    }
}

EditSpan LocateEdit(const TextBlockIndex& index, qint64 start, qint64 length, const QString& text)
{
    EditSpan span;
    span.from = index.LocateCodePoint(start);
    span.fromOffset = start - span.from.codePointStart;
    span.to = index.LocateCodePoint(start + length);
    span.toOffset = start + length - span.to.codePointStart;
    // An edge between the CR and the LF of a CR LF: the document cannot cut
    // there, so the edit takes in the whole line end and puts back its half.
    if (span.fromOffset > span.from.entry.codePoints) {
        span.prefix = QStringLiteral("\r");
        span.fromOffset = span.from.entry.codePoints;
    }
    if (span.toOffset > span.to.entry.codePoints) {
        span.suffix = QStringLiteral("\n");
        span.to = NextLine(index, span.to);
        span.toOffset = 0;
    }
    JoinLineEnds(index, span, text);
    return span;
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

    const EditSpan span = LocateEdit(Index(), start, length, text);
    const Where& from = span.from;
    const Where& to = span.to;
    const qint64 fromUnit = from.unitStart + unitsIn(from.block, from.entry, span.fromOffset);
    const qint64 toUnit = to.unitStart + unitsIn(to.block, to.entry, span.toOffset);

    QString joined;
    const QString* insert = &text;
    if (!span.prefix.isEmpty() || !span.suffix.isEmpty()) {
        joined = span.prefix + text + span.suffix;
        insert = &joined;
    }

    // Most of a large text replaced: the document takes a whole new text far
    // faster than it takes a range out and another in, so give it one.
    if ((toUnit - fromUnit) * 2 >= Index().Units() && Index().Units() >= kLargeText) {
        replaceWholeText(from.codePointStart + span.fromOffset, to.codePointStart + span.toOffset, *insert,
                         std::move(utf8After), lone);
        return result;
    }
    std::vector<TextBlockIndex::Entry> lines = TextBlockIndex::Split(AsU16(*insert));
    // The first new line begins with what stood before the edit on its line,
    // the last ends with what stood after it, and keeps that line's end.
    lines.front().units += static_cast<std::int32_t>(fromUnit - from.unitStart);
    lines.front().codePoints += static_cast<std::int32_t>(span.fromOffset);
    lines.back().units += static_cast<std::int32_t>(to.unitStart + to.entry.units - toUnit);
    lines.back().codePoints += static_cast<std::int32_t>(to.entry.codePoints - span.toOffset);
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
