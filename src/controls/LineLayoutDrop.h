#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QTextBlock>
#include <QTextLayout>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QPlainTextDocumentLayout;
class QTextDocument;

// Frees the line layouts of every line of a document. Qt makes one for every
// line (about 330 bytes a line, kept until the document goes) whenever a
// view is resized or shown a filled document, though only the lines on
// screen are drawn: half a gigabyte on a 100 MB text. The document gets a new
// layout (TextAreaLayout) of the same width that keeps each line's count of
// screen lines, so the view's scroll bar and position stay as they are and
// nothing is drawn again; a line is laid out again when it is drawn,
// scrolled to or asked for a position. A text that does not wrap keeps its layout (its widest line sets
// the horizontal scroll bar, which a new layout would forget), and so does a
// text of fewer than TextAreaLayout::kFewLines lines.
//
// The walk through the lines that finds what the new layout must keep goes
// in slices (Walk), so that a window stays answered; the swap of layouts
// (Finish) then frees every line's layout at once. Nothing of the swap
// reaches the document's listeners as a change of text: an assistive
// technology is not told that the whole text was inserted, and an input
// method's unfinished composition stays where it is.
class LineLayoutDrop
{
public:
    // Nothing is dropped (Walk answers true, Finish does nothing) when the
    // document has no plain-text layout, does not wrap, has few lines, or the Qt in use
    // cannot give a new layout the width of the old one (Possible).
    explicit LineLayoutDrop(QTextDocument& document);

    // Walks on through the lines for about `budget`; true once it has seen
    // every line.
    bool Walk(std::chrono::nanoseconds budget);
    // Puts the new layout in place, once the walk is over. Does nothing when
    // the document changed since the walk began (its counts are stale).
    void Finish();
    // The whole drop at once.
    static void Now(QTextDocument& document);

    // Whether the Qt in use lets a new plain-text layout take the width of
    // the one it replaces (two members that it keeps private, looked up when
    // the program runs).
    static bool Possible();
    // The text width Qt gave `layout`; none where Possible is false.
    static std::optional<qreal> TextWidth(const QPlainTextDocumentLayout& layout);

private:
    // What the input method composes in a line: its place and formats.
    struct Preedit
    {
        int block = 0;
        int position = -1;
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    bool unchanged() const;

    QPointer<QTextDocument> document_;
    QPointer<QPlainTextDocumentLayout> layout_;
    int revision_ = 0;
    QTextBlock next_;
    int number_ = 0;
    // The blocks whose count of screen lines is not the one Qt gives a line
    // not laid out yet: the wrapped lines laid out so far.
    std::vector<std::pair<int, int>> counts_;
    std::vector<Preedit> preedits_;
};
