#pragma once

#include <QPlainTextDocumentLayout>

#include <optional>

// The layout of the text areas' documents: Qt's plain-text layout, except
// that an edit within one line of a wrapped text lays out that line alone.
//
// Qt's layout keeps the width of the widest line for a horizontal scroll bar
// and, when the line it took for the widest becomes narrower (a word wrapped
// to the next screen line, a character deleted), measures every line of the
// text again. On a large text that made a keystroke cost time in proportion
// to the text. A wrapped text never needs that width (no line is wider than
// the area), so such an edit skips it; every other change, and every text
// that does not wrap, is left to Qt's own layout.
class TextAreaLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit TextAreaLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // The width Qt's layout gives the lines of `block`, read from a line of
    // the block before or after it; none when neither is laid out or the
    // text does not wrap every line (then no line is wider than the area).
    std::optional<qreal> lineWidthAround(const QTextBlock& block) const;
    // Lays the block out as Qt's plain-text layout does, without measuring
    // the other blocks.
    void layOut(const QTextBlock& block, qreal lineWidth);

    // The block count after the last change, as Qt's layout knows it; -1
    // until the first change has gone through Qt's layout.
    int blockCount_ = -1;
    // Being put in the place of a layout whose lines it keeps (LineLayoutDrop).
    bool adopting_ = false;
    // Put in that place: see blockBoundingRect.
    bool adopted_ = false;
    friend class LineLayoutDrop;
};
