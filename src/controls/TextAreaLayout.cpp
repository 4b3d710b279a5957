#include "controls/TextAreaLayout.h"

#include "controls/LineLayoutDrop.h"
#include "platform/Lifecycle.h"

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// How the screen lines of a long line are laid out, as Qt lays them out but
// each measured once.
//
// Qt's layout (QTextOption::WrapAtWordBoundaryOrAnywhere) fills a screen
// line with whole words; when the first word is too wide for the line, it
// measures that word to its end, then lays the line out again breaking
// anywhere. A word of n characters costs n for each of its screen lines. So a
// screen line whose first word is long is laid out breaking anywhere from the
// start, and again at word boundaries only when a break opportunity falls
// inside it (the word ended within the line). Those are the screen lines Qt
// makes, and a long word is measured to its end once, by the screen line
// before it.
//
// The break opportunities are found with Qt's own line breaking
// (QTextBoundaryFinder), a window of the text at a time. Should Qt's layout
// ever see no break where they see one, the screen line ends inside a word
// though it held a break opportunity: the rest of the line is then laid out
// breaking anywhere, which costs time in proportion to its length whatever
// it holds.
class LongLineBreaks
{
public:
    LongLineBreaks(QString text, const QTextOption& option) : text_(std::move(text)), words_(option), anywhere_(option)
    {
        anywhere_.setWrapMode(QTextOption::WrapAnywhere);
    }

    // Lays out `line` of `layout` (whose text is this one) to `width`.
    void Fill(QTextLayout& layout, QTextLine& line, qreal width)
    {
        if (anywhereOnly_) {
            layout.setTextOption(anywhere_);
            line.setLineWidth(width);
            return;
        }
        const qsizetype start = line.textStart();
        const qsizetype next = nextBreak(start);
        if (next - start <= kShortWord) {
            layout.setTextOption(words_);
            line.setLineWidth(width);
            checkWordBreak(start, start + line.textLength(), next);
            return;
        }
        layout.setTextOption(anywhere_);
        line.setLineWidth(width);
        const qsizetype end = start + line.textLength();
        if (end >= text_.size() || next > end)
            return;
        layout.setTextOption(words_);
        line.setLineWidth(width);
        checkWordBreak(start, start + line.textLength(), next);
    }

private:
    // A first word this short is laid out at word boundaries at once: Qt
    // measures no more than it before breaking it anywhere.
    static constexpr qsizetype kShortWord = 256;
    // Break opportunities are looked for this many UTF-16 units at a time;
    // those this near either end of the window are not trusted (the rules
    // look at the characters around a break).
    static constexpr qsizetype kWindow = 8192;
    static constexpr qsizetype kContext = 64;

    static bool IsHangul(char16_t c)
    {
        return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F)
               || (c >= 0xAC00 && c <= 0xD7FF);
    }

    // Qt's layout keeps Korean words whole where Unicode's rules would break
    // between any two syllables: a break next to a Hangul letter counts only
    // after a space.
    bool counts(qsizetype at) const
    {
        if (at <= 0 || at >= text_.size())
            return true;
        const QChar before = text_.at(at - 1);
        return before.isSpace() || !(IsHangul(before.unicode()) || IsHangul(text_.at(at).unicode()));
    }

    // The first break opportunity after `position`; the text's length when
    // there is none.
    qsizetype nextBreak(qsizetype position)
    {
        // The answer holds for every position from the one asked last up to
        // it: inside a long word, a screen line after another, the word is
        // searched once.
        if (position >= askedFrom_ && position < answer_)
            return answer_;
        askedFrom_ = position;
        qsizetype from = position;
        for (;;) {
            if (from < windowFrom_ || from >= windowTo_)
                loadWindow(from);
            const auto found = std::upper_bound(breaks_.begin(), breaks_.end(), position);
            if (found != breaks_.end())
                return answer_ = *found;
            // A line without breaks is searched to its end: the quit does
            // not wait for that.
            if (windowTo_ >= text_.size() || Lifecycle::EndRequested())
                return answer_ = text_.size();
            from = windowTo_;
        }
    }

    // The break opportunities after `from` and up to the window's trusted end.
    void loadWindow(qsizetype from)
    {
        const qsizetype size = text_.size();
        const qsizetype begin = std::max<qsizetype>(0, from - kContext);
        const qsizetype end = std::min(size, from + kWindow);
        windowFrom_ = from;
        windowTo_ = end == size ? size : end - kContext;
        breaks_.clear();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text_.constData() + begin, end - begin);
        finder.setPosition(from - begin);
        for (qsizetype at = finder.toNextBoundary(); at >= 0 && begin + at <= windowTo_; at = finder.toNextBoundary())
            if (counts(begin + at))
                breaks_.push_back(begin + at);
    }

    // A screen line laid out at word boundaries from `start` to `end`, with a
    // break opportunity at `next`, must end at one. One that ends inside a
    // word that held a break opportunity was broken anywhere by Qt.
    void checkWordBreak(qsizetype start, qsizetype end, qsizetype next)
    {
        if (end >= text_.size() || next >= end || next <= start)
            return;
        if (nextBreak(end - 1) != end)
            anywhereOnly_ = true;
    }

    const QString text_;
    const QTextOption words_;
    QTextOption anywhere_;
    qsizetype askedFrom_ = 0;
    qsizetype answer_ = 0;
    qsizetype windowFrom_ = 0;
    qsizetype windowTo_ = 0;
    std::vector<qsizetype> breaks_;
    bool anywhereOnly_ = false;
};

} // namespace

TextAreaLayout::TextAreaLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

void TextAreaLayout::SetView(QWidget* viewport)
{
    if (view_)
        view_->removeEventFilter(this);
    view_ = viewport;
    if (view_)
        view_->installEventFilter(this);
}

bool TextAreaLayout::onScreen() const
{
    const auto* edit = view_ ? qobject_cast<const QPlainTextEdit*>(view_->parentWidget()) : nullptr;
    return edit && edit->document() == document() && view_->isVisible();
}

QTextLayout* TextAreaLayout::longestLine() const
{
    // The line that holds most of the text holds the middle of the text.
    QTextDocument* doc = document();
    const QTextBlock block = doc->findBlock(doc->characterCount() / 2);
    if (!block.isValid() || block.length() < kLongLine || qint64(block.length()) * 2 <= doc->characterCount())
        return nullptr;
    return block.layout();
}

bool TextAreaLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::Hide) {
        ForgetShapes();
    } else if (watched == view_ && event->type() == QEvent::Show && onScreen()) {
        // Laid out while hidden (a restored window), the line kept nothing:
        // its next drawing shapes it once more and keeps the shapes.
        if (QTextLayout* layout = longestLine(); layout && layout->lineCount() > 0)
            layout->setCacheEnabled(true);
    }
    return QPlainTextDocumentLayout::eventFilter(watched, event);
}

void TextAreaLayout::ForgetShapes()
{
    QTextLayout* layout = longestLine();
    if (!layout || !layout->cacheEnabled())
        return;
    layout->setCacheEnabled(false);
    // Qt frees the shapes of a layout that keeps none once it has drawn it:
    // one screen line, drawn into a pixel.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&pixel);
    layout->draw(&painter, QPointF(), {}, QRectF(0, 0, 1, 1));
}

std::optional<qreal> TextAreaLayout::lineWidthAround(const QTextBlock& block) const
{
    const QTextOption option = document()->defaultTextOption();
    const QTextOption::WrapMode mode = option.wrapMode();
    // With room kept for line end marks the width depends on each line's font.
    if ((mode != QTextOption::WrapAnywhere && mode != QTextOption::WrapAtWordBoundaryOrAnywhere)
        || (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators))
        return std::nullopt;
    // Qt's layout lays out every line with the same width, and drops every
    // layout when the width changes: a line laid out now has the width.
    for (const QTextBlock& other : {block.previous(), block.next()}) {
        const QTextLayout* layout = other.isValid() ? other.layout() : nullptr;
        if (!layout || layout->lineCount() == 0)
            continue;
        const qreal width = layout->lineAt(0).width();
        if (width > 0 && width < qreal(INT_MAX) / 2)
            return width;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<qreal> TextAreaLayout::longLineWidth(const QTextBlock& block) const
{
    const QTextOption option = document()->defaultTextOption();
    if (block.length() < kLongLine || option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere
        || (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators))
        return std::nullopt;
    if (const std::optional<qreal> around = lineWidthAround(block))
        return around;
    if (!view_)
        return std::nullopt;
    // What Qt's layout takes: the view's width, less the margins on both
    // sides; no width yet is no limit.
    const qreal width = view_->width() > 0 ? qreal(view_->width()) : qreal(INT_MAX);
    return width - 2 * document()->documentMargin();
}

QRectF TextAreaLayout::blockBoundingRect(const QTextBlock& block) const
{
    // Qt's layout lays out a line that has no layout yet when asked for its
    // rectangle (painting, scrolling, the caret): a long one is laid out here
    // first.
    if (block.isValid() && block.layout()->lineCount() == 0) {
        auto* self = const_cast<TextAreaLayout*>(this);
        if (const std::optional<qreal> width = longLineWidth(block)) {
            self->layOut(block, *width);
        } else if (adopted_ && !(document()->defaultTextOption().flags()
                                 & QTextOption::AddSpaceForLineAndParagraphSeparators)) {
            // Qt's layout takes the first line it lays out after a drop for
            // the widest, and when that line is narrower than the area it
            // measures every line of the text again, giving each a line
            // layout: all that the drop gave back. A wrapped text needs no
            // widest line, so a line the dropped layouts left is laid out on
            // its own.
            if (const std::optional<qreal> text = LineLayoutDrop::TextWidth(*this); text && *text > 0)
                self->layOut(block, *text - 2 * document()->documentMargin());
        }
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TextAreaLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* doc = document();
    // Taking the place of another layout, whose lines' counts were kept:
    // nothing changed, and there is nothing to lay out.
    if (adopting_) {
        blockCount_ = doc->blockCount();
        return;
    }
    const int blocks = doc->blockCount();
    const QTextBlock block = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    const bool oneLine = block == last && block.isValid() && block.length() > 0;
    // Qt's layout lays out a line changed within itself at once, unless the
    // change altered the block count it knows (then it drops the layouts of
    // the lines changed). A long line goes without a layout instead, until
    // it is shown or asked for a position (blockBoundingRect). On the first
    // change the count Qt's layout knows is not known here: a long line goes
    // without a layout all the same, which is at worst what Qt's layout
    // would have done.
    if (oneLine && (blockCount_ < 0 || blocks == blockCount_) && longLineWidth(block)) {
        block.layout()->clearLayout();
        emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    // Only an edit inside one line; the rest, and the first change, which
    // tells the block count, go to Qt's layout.
    const std::optional<qreal> lineWidth =
        blocks == blockCount_ && oneLine ? lineWidthAround(block) : std::nullopt;
    if (!lineWidth) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        blockCount_ = doc->blockCount();
        return;
    }
    // An edit of the text drops the line's layout; asking for its rectangle
    // then would lay it out through Qt's layout, measuring: the old rectangle
    // counts only when the layout is still there.
    const bool laidOut = block.layout()->lineCount() > 0;
    const QRectF before = laidOut ? blockBoundingRect(block) : QRectF();
    layOut(block, *lineWidth);
    if (laidOut && blockBoundingRect(block).height() != before.height()) {
        emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    emit updateBlock(block);
}

void TextAreaLayout::layOut(const QTextBlock& block, qreal lineWidth)
{
    QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    QTextLayout* layout = block.layout();
    const QTextOption option = doc->defaultTextOption();
    layout->setTextOption(option);
    std::optional<LongLineBreaks> longLine;
    if (longLineWidth(block)) {
        longLine.emplace(block.text(), option);
        // Qt frees a line's shaped text after laying it out and drawing it,
        // and shapes the whole line again for every caret move, click and
        // repaint: seconds on a line of megabytes. The line that holds most
        // of the text (one a document at most) keeps it while the document
        // is on screen (see ForgetShapes): the memory its layout took at its
        // peak anyway. A document laid out while hidden (a window the
        // session restores without showing it) keeps none: shapes of tens of
        // megabytes a window that nobody looks at.
        layout->setCacheEnabled(qint64(block.length()) * 2 > doc->characterCount() && onScreen());
    }
    qreal height = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        if (longLine)
            longLine->Fill(*layout, line, lineWidth);
        else
            line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
        // The quit saves the session once the window's thread is free: the
        // rest of the line goes without screen lines until then.
        if (longLine && Lifecycle::EndRequested())
            break;
    }
    layout->endLayout();
    layout->setTextOption(option);

    const int previousLineCount = doc->lineCount();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != previousLineCount)
        emit documentSizeChanged(documentSize());
}
