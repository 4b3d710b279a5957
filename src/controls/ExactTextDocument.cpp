#include "controls/ExactTextDocument.h"

#include "controls/TextAreaLayout.h"
#include "engine/strings/CodePoints.h"
#include "errors/QtTextConversion.h"

#include <QPlainTextDocumentLayout>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kBlockBreak = u'\u2029';
// From this size on, an edit of half the text or more gives the document a
// whole new text.
constexpr qint64 kWholeTextThreshold = 64 * 1024;
// How long the text stays quiet after a switch or a resize before the spare
// and the line layouts made for every line go.
constexpr int kSettleAfterMs = 2000;
// How late that moment may come before it is counted again.
constexpr int kSettleSlackMs = 250;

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
        utf8_.reset();
        edits_.Drop();
        // A change that did not come through this class: the index must
        // follow the document, even if it cannot know the line ends.
        if (index_.Units() != document_->characterCount() - 1
            || index_.BlockCount() != document_->blockCount()) {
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
    index_.Reset(std::move(entries));
    ++revision_;
    utf8_.reset();
    loneSurrogates_ = !QStringView(raw).isValidUtf16();
    restartEdits(nullptr);
    dropSpare();
}

void ExactTextDocument::restartEdits(const std::shared_ptr<const std::string>& utf8) const
{
    if (loneSurrogates_)
        edits_.Drop();
    else if (utf8)
        edits_.SetBase(utf8, Length(), revision_);
    else
        edits_.Reset(revision_, Length());
}

void ExactTextDocument::logEdit(qint64 start, qint64 length, const QString& text, qint64 lengthBefore,
                                const std::shared_ptr<const std::string>& utf8After)
{
    if (loneSurrogates_ || utf8After) {
        restartEdits(utf8After);
        return;
    }
    // The shared copy of the text before the edit, when there is one, is the
    // log's start.
    if (!edits_.Reaches(revision_ - 1) && utf8_)
        edits_.SetBase(utf8_, lengthBefore, revision_ - 1);
    edits_.Add(start, length, QStringToUtf8(text), CodePoints::Count(AsU16(text)), revision_);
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
    return switcher_ && spare_.document && spare_.revision == revision_ && spare_.utf8
           && ((spare_.utf8->data() == utf8.data() && spare_.utf8->size() == utf8.size())
               || std::string_view(*spare_.utf8) == utf8);
}

bool ExactTextDocument::ShowSpareAfter(qint64 start, qint64 length, std::string_view utf8)
{
    if (!document_ || !switcher_ || !spare_.document || spare_.revision != revision_ || !spare_.utf8)
        return false;
    // The text before and after the range, from the shared copy of the text.
    std::string_view head;
    std::string_view tail;
    if (start != 0 || length != Length()) {
        const auto bytes = sharedBytes(start, length);
        if (!bytes)
            return false;
        head = std::string_view(*utf8_).substr(0, bytes->first);
        tail = std::string_view(*utf8_).substr(bytes->second);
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
    switchDocument(nullptr, text);
    return true;
}

void ExactTextDocument::switchDocument(const QString* whole, const std::shared_ptr<const std::string>& utf8)
{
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
        nextIndex.Reset(TextBlockIndex::Split(AsU16(whole ? *whole : QString())));
        fill = whole && !whole->isEmpty();
    }

    // The shown document becomes the spare, when its text is known to
    // compare with; the old spare goes.
    Spare old{previous, std::move(index_), utf8_, 0};
    if (spare_.document != next)
        dropSpare(false);
    spare_ = Spare{};
    document_ = next;
    index_ = std::move(nextIndex);
    watch(next);
    ++revision_;
    utf8_ = utf8;
    restartEdits(utf8);
    // A new document is filled once shown, not before: a text view given a
    // filled document makes a line layout for every line of it (about 330
    // bytes a line, half a gigabyte for 100 MB of text, and the time to
    // fill that memory), where filling a shown document lays out only the
    // lines on screen.
    switcher_(next);
    if (fill)
        next->setPlainText(*whole);
    if (old.utf8) {
        old.revision = revision_;
        spare_ = std::move(old);
    } else {
        spare_.document = previous;
        dropSpare(false);
    }
    // Showing a filled document made a layout for every line of it; a new
    // one filled once shown has those of the lines on screen only.
    everyLineLaidOut_ = spareHoldsIt;
    // The spare (and those layouts) go once the text has stayed as it is for
    // a moment: an undo or redo right after the switch shows the spare at
    // once, and a text left alone holds one document, not two.
    settleLater();
}

void ExactTextDocument::settleLater()
{
    if (!quiet_) {
        quiet_ = new QTimer(this);
        quiet_->setSingleShot(true);
        quiet_->setInterval(kSettleAfterMs);
        connect(quiet_, &QTimer::timeout, this, [this] {
            // A change of a large text goes on after the switch (the
            // statistics, the history, painting), and the timer fires only
            // when the window's thread is free again: fired late, the text
            // has not been quiet, it has just come to rest. The moment is
            // counted from then, so that an undo right after the change has
            // finished still finds the spare.
            if (quietSince_.elapsed() > kSettleAfterMs + kSettleSlackMs) {
                settleLater();
                return;
            }
            Settle();
        });
    }
    quietSince_.start();
    quiet_->start();
}

void ExactTextDocument::EveryLineLaidOut()
{
    // A short text's layouts are not worth a new layout.
    if (!switcher_ || index_.Units() < kWholeTextThreshold)
        return;
    everyLineLaidOut_ = true;
    settleLater();
}

void ExactTextDocument::Settle()
{
    if (quiet_)
        quiet_->stop();
    dropSpare();
    if (everyLineLaidOut_ && document_)
        TextAreaLayout::DropLineLayouts(*document_);
    everyLineLaidOut_ = false;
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
    const TextBlockIndex::Where where = index_.LocateCodePoint(codePoint);
    const qint64 offset = std::clamp<qint64>(codePoint, 0, Length()) - where.codePointStart;
    if (offset > where.entry.codePoints)
        return static_cast<int>(where.unitStart + where.entry.units + (bias == Bias::After ? 1 : 0));
    return static_cast<int>(where.unitStart + unitsIn(where.block, where.entry, offset));
}

qint64 ExactTextDocument::FromDocument(int position) const
{
    const TextBlockIndex::Where where = index_.LocateUnit(position);
    const qint64 offset = std::clamp<qint64>(position, 0, index_.Units()) - where.unitStart;
    return where.codePointStart + codePointsIn(where.block, where.entry, offset);
}

bool ExactTextDocument::InsideLineEnd(qint64 codePoint) const
{
    const TextBlockIndex::Where where = index_.LocateCodePoint(codePoint);
    return std::clamp<qint64>(codePoint, 0, Length()) - where.codePointStart > where.entry.codePoints;
}

std::optional<LineEnd> ExactTextDocument::uniformLineEnd() const
{
    const qint64 breaks = index_.BlockCount() - 1;
    for (const LineEnd end : {LineEnd::LF, LineEnd::CRLF, LineEnd::CR, LineEnd::ParagraphSeparator})
        if (index_.CountOf(end) == breaks)
            return end;
    return std::nullopt;
}

QString ExactTextDocument::withLineEnds(QString raw, qint64 firstBlock) const
{
    const qsizetype breaks = raw.count(QChar(kBlockBreak));
    if (breaks == 0)
        return raw;
    // Most texts hold one kind of line end: one pass replaces them all.
    const std::optional<LineEnd> uniform = uniformLineEnd();
    if (uniform == LineEnd::LF)
        return raw.replace(QChar(kBlockBreak), QChar(u'\n'));
    if (uniform == LineEnd::CR)
        return raw.replace(QChar(kBlockBreak), QChar(u'\r'));
    if (uniform == LineEnd::ParagraphSeparator)
        return raw;
    const std::vector<LineEnd> ends = uniform ? std::vector<LineEnd>(static_cast<std::size_t>(breaks), *uniform)
                                              : index_.LineEnds(firstBlock, breaks);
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
    if (from == 0 && to == index_.Units()) {
        range.raw = document_->toRawText();
    } else {
        QTextCursor cursor(document_);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        range.raw = cursor.selectedText();
    }
    range.firstBlock = index_.LocateUnit(from).block;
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

namespace
{
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether the eight units at p are all ASCII (most of most texts): such runs
// go eight at a time.
bool Ascii8(const char16_t* p)
{
    std::uint64_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 4, sizeof b);
    return ((a | b) & 0xFF80FF80FF80FF80ull) == 0;
}

std::size_t Utf8Length(LineEnd end)
{
    switch (end) {
    case LineEnd::None: return 0;
    case LineEnd::LF:
    case LineEnd::CR: return 1;
    case LineEnd::CRLF: return 2;
    default: return 3;
    }
}

// Turns the document's raw text (block breaks in place of line ends) into
// UTF-8 with each line's own end, in one pass that may be cut into pieces.
// At most three bytes are written for each unit.
class Utf8Encoder
{
public:
    // `ends` holds the line end of each break in turn, unless every break has
    // the `uniform` one.
    Utf8Encoder(const char16_t* p, std::size_t n, std::optional<LineEnd> uniform, std::vector<LineEnd> ends)
        : p_(p), n_(n), uniform_(uniform), ends_(std::move(ends))
    {
    }

    // Encodes from unit `i` up to unit `to` (a surrogate pair that `to` would
    // cut is taken whole) into `o`; advances `i` and returns the end of what
    // was written.
    char* Encode(std::size_t& i, std::size_t to, char* o)
    {
        const auto put3 = [&o](char32_t c) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        };
        while (i < to) {
#ifdef __SSE2__
            // Sixteen ASCII units at a time, narrowed to bytes in one step.
            const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
            while (i + 16 <= to) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i + 8));
                const __m128i over = _mm_and_si128(_mm_or_si128(a, b), high);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
                o += 16;
                i += 16;
            }
#endif
            while (i + 8 <= to && Ascii8(p_ + i)) {
                for (std::size_t k = 0; k < 8; ++k)
                    o[k] = static_cast<char>(p_[i + k]);
                o += 8;
                i += 8;
            }
            if (i == to)
                break;
            const char16_t c = p_[i++];
            if (c < 0x80) {
                *o++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *o++ = static_cast<char>(0xC0 | (c >> 6));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c == kBlockBreak) {
                const LineEnd end = uniform_ ? *uniform_ : next_ < ends_.size() ? ends_[next_] : LineEnd::LF;
                ++next_;
                switch (end) {
                case LineEnd::None: break;
                case LineEnd::LF: *o++ = '\n'; break;
                case LineEnd::CR: *o++ = '\r'; break;
                case LineEnd::CRLF:
                    *o++ = '\r';
                    *o++ = '\n';
                    break;
                case LineEnd::ParagraphSeparator: put3(0x2029); break;
                case LineEnd::FrameStart: put3(0xFDD0); break;
                case LineEnd::FrameEnd: put3(0xFDD1); break;
                }
            } else if (IsHigh(c) && i < n_ && IsLow(p_[i])) {
                const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p_[i] - 0xDC00);
                *o++ = static_cast<char>(0xF0 | (cp >> 18));
                *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (cp & 0x3F));
                ++i;
            } else if (IsHigh(c) || IsLow(c)) {
                put3(0xFFFD); // a lone surrogate
            } else {
                put3(c);
            }
        }
        return o;
    }

private:
    const char16_t* p_;
    std::size_t n_;
    std::optional<LineEnd> uniform_;
    std::vector<LineEnd> ends_;
    std::size_t next_ = 0;
};
} // namespace

namespace
{
// The UTF-8 of a raw text, written once into a buffer of its exact size (a
// record may keep it a long time). `endsFor` gives the line end of each of
// the text's `breaks` block breaks, unless they are all `uniform`.
std::string EncodeRaw(const QString& raw, std::optional<LineEnd> uniform,
                      const std::function<std::vector<LineEnd>(qsizetype breaks)>& endsFor)
{
    const auto* p = reinterpret_cast<const char16_t*>(raw.utf16());
    const auto n = static_cast<std::size_t>(raw.size());
    std::size_t bytes = 0;
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (i + 8 <= n && Ascii8(p + i)) {
            bytes += 8;
            i += 8;
        }
        if (i == n)
            break;
        const char16_t c = p[i];
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (c == kBlockBreak) {
            ++breaks;
        } else if (IsHigh(c) && i + 1 < n && IsLow(p[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // a lone surrogate is written as U+FFFD
        }
    }
    std::vector<LineEnd> ends =
        uniform || breaks == 0 ? std::vector<LineEnd>() : endsFor(static_cast<qsizetype>(breaks));
    if (uniform) {
        bytes += breaks * Utf8Length(*uniform);
    } else {
        for (std::size_t k = 0; k < breaks; ++k)
            bytes += Utf8Length(k < ends.size() ? ends[k] : LineEnd::LF);
    }
    std::string out(bytes, '\0');
    Utf8Encoder encoder(p, n, uniform, std::move(ends));
    std::size_t i = 0;
    encoder.Encode(i, n, out.data());
    return out;
}
} // namespace

std::shared_ptr<const std::string> ExactTextDocument::SharedTextUtf8() const
{
    if (!utf8_) {
        // An earlier copy with the edits since is copied faster than the
        // document's text is encoded.
        const EditLog::State state = edits_.Now();
        utf8_ = state.HasBase() && state.Revision() == revision_
                    ? state.Text()
                    : std::make_shared<const std::string>(convertToUtf8(0, Length()));
        if (!loneSurrogates_)
            edits_.SetBase(utf8_, Length(), revision_);
    }
    return utf8_;
}

std::optional<std::pair<std::size_t, std::size_t>> ExactTextDocument::sharedBytes(qint64 start, qint64 length) const
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    if (!utf8_ || length * 2 < total)
        return std::nullopt;
    // The copy is valid UTF-8: a code point starts at every byte that does
    // not continue one. Counted from the nearer end, so that the cost is that
    // of the part left out.
    const std::string& text = *utf8_;
    const auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::size_t from = 0;
    for (qint64 n = 0; n < start; ++n) {
        ++from;
        while (from < text.size() && !isLead(text[from]))
            ++from;
    }
    std::size_t to = text.size();
    for (qint64 n = total - start - length; n > 0 && to > from; --n) {
        --to;
        while (to > from && !isLead(text[to]))
            --to;
    }
    return std::make_pair(from, to);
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
    if (const auto bytes = sharedBytes(start, length))
        return utf8_->substr(bytes->first, bytes->second - bytes->first);
    return convertToUtf8(start, length);
}

SharedUtf8 ExactTextDocument::SharedMidUtf8(qint64 start, qint64 length) const
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    if (start == 0 && length == total)
        return SharedUtf8(SharedTextUtf8());
    if (const auto bytes = sharedBytes(start, length))
        return SharedUtf8(utf8_, bytes->first, bytes->second - bytes->first);
    return SharedUtf8(convertToUtf8(start, length));
}

std::shared_ptr<const std::string> ExactTextDocument::SharedTextAfter(qint64 start, qint64 length,
                                                                      std::string_view utf8) const
{
    const auto bytes = sharedBytes(start, length);
    if (!bytes)
        return nullptr;
    const std::string& text = *utf8_;
    std::string after;
    after.reserve(bytes->first + utf8.size() + (text.size() - bytes->second));
    after.append(text, 0, bytes->first);
    after.append(utf8);
    after.append(text, bytes->second);
    return std::make_shared<const std::string>(std::move(after));
}

std::string ExactTextDocument::convertToUtf8(qint64 start, qint64 length) const
{
    const RawRange range = rawRange(start, length);
    std::string out = EncodeRaw(range.raw, uniformLineEnd(), [&](qsizetype breaks) {
        return index_.LineEnds(range.firstBlock, breaks);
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
    if (utf8_) {
        source.shared = utf8_;
        return source;
    }
    const EditLog::State state = edits_.Now();
    if (state.HasBase() && state.Revision() == revision_) {
        source.edits = state;
        return source;
    }
    source.raw = document_->toRawText();
    source.uniform = uniformLineEnd();
    if (!source.uniform)
        source.ends = index_.LineEnds(0, index_.BlockCount() - 1);
    return source;
}

std::string ExactTextDocument::Utf8Source::ToUtf8() const
{
    if (shared)
        return *shared;
    if (edits.HasBase())
        return *edits.Text();
    return EncodeRaw(raw, uniform, [this](qsizetype) { return ends; });
}

std::shared_ptr<const std::string> ExactTextDocument::Utf8Source::ToSharedUtf8() const
{
    if (shared)
        return shared;
    if (edits.HasBase())
        return edits.Text();
    return std::make_shared<const std::string>(EncodeRaw(raw, uniform, [this](qsizetype) { return ends; }));
}

void ExactTextDocument::AdoptUtf8(quint64 revision, std::shared_ptr<const std::string> utf8) const
{
    if (!utf8 || !edits_.Adopt(utf8, revision))
        return;
    if (revision == revision_ && !utf8_)
        utf8_ = std::move(utf8);
}

bool ExactTextDocument::WriteUtf8(qint64 start, qint64 length, const std::function<bool(std::string_view)>& put) const
{
    // Most of the text is written from the shared copy when there is one.
    if (const auto bytes = sharedBytes(start, length)) {
        const std::shared_ptr<const std::string> keep = utf8_;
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
    const std::optional<LineEnd> uniform = uniformLineEnd();
    const qsizetype breaks = uniform ? 0 : range.raw.count(QChar(kBlockBreak));
    Utf8Encoder encoder(p, n, uniform,
                        breaks == 0 ? std::vector<LineEnd>() : index_.LineEnds(range.firstBlock, breaks));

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
    const LineEnd first = index_.FirstLineEnd();
    return first == LineEnd::None ? LineEnd::LF : first;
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

ExactTextDocument::Range ExactTextDocument::Replace(qint64 start, qint64 length, const QString& text,
                                                   std::shared_ptr<const std::string> utf8After)
{
    const qint64 total = Length();
    start = std::clamp<qint64>(start, 0, total);
    length = std::clamp<qint64>(length, 0, total - start);
    const Range result{start, start + CodePoints::Count(AsU16(text))};
    if (!document_)
        return result;
    loneSurrogates_ = (loneSurrogates_ && (start > 0 || length < total)) || !QStringView(text).isValidUtf16();

    QString prefix;
    QString suffix;
    TextBlockIndex::Where from = index_.LocateCodePoint(start);
    qint64 fromOffset = start - from.codePointStart;
    TextBlockIndex::Where to = index_.LocateCodePoint(start + length);
    qint64 toOffset = start + length - to.codePointStart;

    const auto nextLine = [this](const TextBlockIndex::Where& w) {
        TextBlockIndex::Where next;
        next.block = w.block + 1;
        next.unitStart = w.unitStart + w.entry.units + LineEndUnits(w.entry.end);
        next.codePointStart = w.codePointStart + w.entry.codePoints + LineEndCodePoints(w.entry.end);
        next.entry = index_.At(next.block);
        return next;
    };
    const auto previousLineEnd = [this](const TextBlockIndex::Where& w) {
        TextBlockIndex::Where previous;
        previous.block = w.block - 1;
        previous.entry = index_.At(previous.block);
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
    const LineEnd before = atLineStart ? index_.At(from.block - 1).end : LineEnd::None;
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
    if ((toUnit - fromUnit) * 2 >= index_.Units() && index_.Units() >= kWholeTextThreshold) {
        const qint64 fromCodePoint = from.codePointStart + fromOffset;
        const qint64 toCodePoint = to.codePointStart + toOffset;
        if (utf8After && spareHolds(*utf8After)) {
            // The change undoes the last whole-text change: its document is
            // there still.
            const QScopedValueRollback<bool> editing(editing_, true);
            switchDocument(nullptr, utf8After);
            return result;
        }
        QString whole = Mid(0, fromCodePoint);
        whole += *insert;
        whole += Mid(toCodePoint, Length() - toCodePoint);
        if (switcher_) {
            const QScopedValueRollback<bool> editing(editing_, true);
            switchDocument(&whole, utf8After);
            return result;
        }
        {
            const QScopedValueRollback<bool> editing(editing_, true);
            document_->setPlainText(whole);
        }
        index_.Reset(TextBlockIndex::Split(AsU16(whole)));
        ++revision_;
        restartEdits(utf8After);
        utf8_ = std::move(utf8After);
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
        cursor.setPosition(static_cast<int>(fromUnit));
        cursor.setPosition(static_cast<int>(toUnit), QTextCursor::KeepAnchor);
        if (insert->isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(*insert);
    }
    index_.Replace(from.block, to.block, std::move(lines));
    ++revision_;
    logEdit(start, length, text, total, utf8After);
    utf8_ = std::move(utf8After);
    dropSpare();
    // Typing is not quiet: the layouts go once it stops.
    if (quiet_ && quiet_->isActive())
        settleLater();
    if (index_.Units() != document_->characterCount() - 1 || index_.BlockCount() != document_->blockCount()) {
        // Never expected; keep the index true to the document all the same.
        resync();
        emit ForeignChange();
    }
    return result;
}
