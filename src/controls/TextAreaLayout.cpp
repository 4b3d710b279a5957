#include "controls/TextAreaLayout.h"

#include "controls/LineLayoutDrop.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>

TextAreaLayout::TextAreaLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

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

QRectF TextAreaLayout::blockBoundingRect(const QTextBlock& block) const
{
    // Qt's layout takes the first line it lays out after a drop for the
    // widest, and when that line is narrower than the area it measures
    // every line of the text again, giving each a line layout: all that the
    // drop gave back. A wrapped text needs no widest line, so a line the
    // dropped layouts left is laid out on its own.
    if (adopted_ && block.isValid() && block.layout()->lineCount() == 0
        && !(document()->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)) {
        if (const std::optional<qreal> width = LineLayoutDrop::TextWidth(*this); width && *width > 0)
            const_cast<TextAreaLayout*>(this)->layOut(block, *width - 2 * document()->documentMargin());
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
    // Only an edit inside one line; the rest, and the first change, which
    // tells the block count, go to Qt's layout.
    const std::optional<qreal> lineWidth =
        blocks == blockCount_ && block == last && block.isValid() && block.length() > 0 ? lineWidthAround(block)
                                                                                         : std::nullopt;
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
    layout->setTextOption(doc->defaultTextOption());
    qreal height = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout->endLayout();

    const int previousLineCount = doc->lineCount();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != previousLineCount)
        emit documentSizeChanged(documentSize());
}
