/*
 * Turns the document's text back into the text that was put in, as UTF-16 or UTF-8. The readers
 * that go to the document share one path: rawRange clamps a code point range and fetches its text
 * with bare block breaks, each break is then given the line end recorded for it in the index, and
 * half a CR LF is trimmed at either edge. The UTF-8 readers first try the model's shared copy and
 * convert only when it does not serve. The path relies on the index and the document agreeing,
 * because breaks and line ends are matched purely by their order.
 */
#include "controls/ExactTextDocument.h"

#include "controls/core/RawTextUtf8.h"
#include "errors/QtTextConversion.h"

#include <QTextCursor>

#include <algorithm>
#include <cstdint>

// The text read back as it was put in: in UTF-16 with each line's own line
// end, in UTF-8 (whole, shared, or in pieces), and what a worker thread makes
// the UTF-8 from.

namespace {

// Both QTextDocument::toRawText and QTextCursor::selectedText give a block break as this one
// character, so text from either source is handled alike.
constexpr char16_t kBlockBreak = u'\u2029';

} // namespace

// `firstBlock` must be the block in which `raw` begins: the first break found takes that block's
// line end, the next break the following block's, and so on.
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
    // A CR LF takes two units where the break took one, so one extra unit per break is enough room
    // for it.
    out.reserve(raw.size() + breaks);
    std::size_t next = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QChar(kBlockBreak))
            continue;
        out.append(QStringView(raw).mid(from, i - from));
        // Falls back to LF when the index gives fewer line ends than there are breaks, so the
        // lookup stays in bounds.
        const std::u16string_view end = LineEndText(next < ends.size() ? ends[next] : LineEnd::LF);
        out.append(QStringView(end.data(), static_cast<qsizetype>(end.size())));
        ++next;
        from = i + 1;
    }
    out.append(QStringView(raw).mid(from));
    return out;
}

// The start is clamped before the length, so `start + length` can neither pass the end of the text
// nor overflow. An empty range, or a document that is gone, gives empty text with both drop flags
// false, so callers never trim an empty result.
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
    // With "a", CR, LF, "b", the code points 2 to 4 start inside the line end: the raw text is the
    // break and "b", which becomes CR LF "b" and loses its CR. The code points 0 to 2 end inside
    // it: "a" CR LF loses its LF.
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
    // The block holding `from` is ended by the first break in the raw text, which is why reading
    // line ends starts there.
    range.firstBlock = Index().LocateUnit(from).block;
    return range;
}

QString ExactTextDocument::Mid(qint64 start, qint64 length) const
{
    RawRange range = rawRange(start, length);
    // The line ends go in before the trimming, because the raw break is a single unit and has no
    // separate CR and LF to cut.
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
    // The result refers to a stretch of the shared string and keeps that string alive, so a long
    // range costs no copy.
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
        // The address test shows that the piece sits in its holder right after a head of the
        // needed length. The size test comes before the substr calls and keeps them in range. With
        // "abcXYZdef" now, bytes 3 to 6 replaced, and a piece "12" at byte 3 of "abc12def", the
        // sizes agree (8 = 3 + 2 + 3), head and tail match, and the holder itself is returned.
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
    // CR and LF are one byte each in UTF-8, so dropping half a line end removes exactly one byte.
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
    // The sources are tried from cheapest to dearest: the shared copy, then an earlier text with
    // its edits, and the document's own text last.
    if (model_.Utf8()) {
        source.shared = model_.Utf8();
        return source;
    }
    source.edits = model_.EditsToNow();
    if (source.edits.HasBase())
        return source;
    source.raw = document_->toRawText();
    source.uniform = model_.UniformLineEnd();
    // The last block has no break after it, so three blocks have two line ends to collect.
    if (!source.uniform)
        source.ends = Index().LineEnds(0, Index().BlockCount() - 1);
    return source;
}

// Reads only what the source holds, never the document or the index, which is what lets it run on
// another thread.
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
        // Holds its own reference, so the view stays valid even if the model lets go of its copy
        // while `put` runs.
        const std::shared_ptr<const std::string> keep = model_.Utf8();
        const std::string_view text = std::string_view(*keep).substr(bytes->first, bytes->second - bytes->first);
        constexpr std::size_t kPiece = 1 << 20;
        // Pieces are cut at fixed byte counts, so a character of several bytes can be split
        // between two calls of `put`.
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
    // One UTF-16 unit needs at most three bytes of UTF-8: a surrogate pair takes four bytes for
    // two units, and a break written as CR LF takes two for one.
    std::string buffer(3 * kUnits + 8, '\0');
    bool first = true;
    for (std::size_t i = 0; i < n;) {
        char* begin = buffer.data();
        // Encode moves `i` forward itself, which is why the loop has no step of its own.
        char* end = encoder.Encode(i, std::min(n, i + kUnits), begin);
        if (first && range.dropFront && end > begin)
            ++begin;
        // `i` reaches `n` only with the last piece, so the LF to drop is that piece's last byte. A
        // single piece can be trimmed at both ends: code points 1 to 3 of CR LF CR LF encode to
        // four bytes and leave LF CR.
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

