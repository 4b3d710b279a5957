#pragma once

#include <QPlainTextDocumentLayout>
#include <QPointer>

#include <optional>

class QWidget;

// The layout of the text areas' documents: Qt's plain-text layout, except
// that an edit within one line of a wrapped text lays out that line alone,
// and that a long line is broken into screen lines in time in proportion to
// its length.
//
// Qt's layout keeps the width of the widest line for a horizontal scroll bar
// and, when the line it took for the widest becomes narrower (a word wrapped
// to the next screen line, a character deleted), measures every line of the
// text again. On a large text that made a keystroke cost time in proportion
// to the text. A wrapped text never needs that width (no line is wider than
// the area), so such an edit skips it; every other change, and every text
// that does not wrap, is left to Qt's own layout.
//
// Qt breaks a line at word boundaries, and a word wider than the area
// anywhere; but to learn that a word is too wide it measures the whole word
// again for every screen line the word fills. A line without a break
// opportunity (a hex dump, a run of one letter) then costs time in
// proportion to the square of its length: minutes for a few megabytes. A long
// line is laid out here instead (see LongLineBreaks in the source): the same
// screen lines as Qt's, each measured once. That work gives way to a pending
// SIGTERM (Lifecycle::EndRequested), so that the quit is not kept waiting.
class TextAreaLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit TextAreaLayout(QTextDocument* document);

    // A line of at least this many UTF-16 units is laid out here.
    static constexpr int kLongLine = 4096;
    // The line layouts of a text of fewer lines are kept (LineLayoutDrop).
    static constexpr int kFewLines = 1000;

    // The widget whose width Qt's layout gives the document's lines (the
    // viewport of the text view that shows it): long lines are laid out to
    // its width.
    void SetView(QWidget* viewport);
    // The document is no longer shown: the shaped text a long line keeps
    // (see layOut) goes, its screen lines stay. Showing the document again
    // lays it out anew.
    void ForgetShapes();

protected:
    // The view shown keeps the shapes of the long line, hidden it frees them.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // The width Qt's layout gives the lines of `block`, read from a line of
    // the block before or after it; none when neither is laid out or the
    // text does not wrap every line (then no line is wider than the area).
    std::optional<qreal> lineWidthAround(const QTextBlock& block) const;
    // The width for a long line that Qt would break at word boundaries, the
    // costly way: the line's neighbours' or the view's; none for any other
    // line, which Qt lays out in time in proportion to its length.
    std::optional<qreal> longLineWidth(const QTextBlock& block) const;
    // Lays the block out as Qt's plain-text layout does, without measuring
    // the other blocks; a long line as LongLineBreaks says.
    void layOut(const QTextBlock& block, qreal lineWidth);
    // Whether the document is on screen: its view shows it and is visible.
    bool onScreen() const;
    // The line that keeps its shapes while the document is on screen: a long
    // line holding most of the text; none without one.
    QTextLayout* longestLine() const;

    // The block count after the last change, as Qt's layout knows it; -1
    // until the first change has gone through Qt's layout.
    int blockCount_ = -1;
    QPointer<QWidget> view_;
    // Being put in the place of a layout whose lines it keeps (LineLayoutDrop).
    bool adopting_ = false;
    // Put in that place: see blockBoundingRect.
    bool adopted_ = false;
    friend class LineLayoutDrop;
};
