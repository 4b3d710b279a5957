#pragma once

#include "controls/EditKeys.h"
#include "controls/ExactTextDocument.h"
#include "controls/QuietMoment.h"
#include "controls/SelectAllEditing.h"
#include "controls/UserEdit.h"

#include <QPlainTextEdit>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

extern template class SelectAllEditing<QPlainTextEdit, "SelectAllTextArea">;

// A multi-line text area that answers the Edit menu for its own text (see
// SelectAllEditing).
//
// Its text is exactly what was put in: every line end is kept as it came (CR,
// LF, CR LF, mixed), Return puts in the text's own line end, and positions and
// lengths count code points. Change the text through Text/SetText and the
// selection calls, never through QPlainTextEdit's own setters.
class SelectAllTextArea : public SelectAllEditing<QPlainTextEdit, "SelectAllTextArea">
{
    Q_OBJECT
public:
    explicit SelectAllTextArea(QWidget* parent = nullptr);

    // The whole text, UTF-8, byte for byte as it was put in.
    std::string Text() const;
    // The same text handed to `put` in pieces, in order (see
    // ExactTextDocument::WriteUtf8); false as soon as `put` answers false.
    bool WriteText(const std::function<bool(std::string_view)>& put) const;
    // The same, shared rather than copied: made once per change of the text,
    // and still the text it was when the text changes afterwards.
    std::shared_ptr<const std::string> SharedText() const { return exact_->SharedTextUtf8(); }
    // Replaces the whole text; the caret goes to the start.
    virtual void SetText(std::string_view text);
    // The same with a text others may hold: a large one is kept as the
    // text's UTF-8 without a copy.
    virtual void SetSharedText(const SharedUtf8& text);

    std::int64_t TextLength() const override;
    std::string TextMid(std::int64_t start, std::int64_t length) const override;
    SharedUtf8 SharedTextMid(std::int64_t start, std::int64_t length) const override;
    std::int64_t SelStart() const override;
    std::int64_t SelLength() const override;
    void SetSelStart(std::int64_t start) override;
    void SetSelLength(std::int64_t length) override;
    std::string SelText() const override;
    void SetSelText(std::string_view text) override;
    void SetSelSharedText(const SharedUtf8& text) override;

    // The longest line, in UTF-16 units, the area takes. Qt's text engine
    // lays a line out in one block of memory that holds, for 1.5 times the
    // line's units, 21 bytes each, and counts those bytes in an int: a longer
    // line gets no layout at all (its text is not shown, nor can the caret
    // reach it), and from 136,348,161 units on the count wraps round and the
    // engine writes outside the memory it took. Every change that would make
    // a longer line is refused, with LineTooLong, before anything changes.
    static constexpr qint64 kLongestLine = 68'174'080;
    // The longest line of a text, in UTF-16 units.
    static qint64 LongestLine(std::string_view utf8);
    // Laying a line out takes Qt's text engine, at once, about this many
    // bytes for each of its UTF-16 units: the block of 21 bytes for 1.5 times
    // its units, and 8 for the analysis of its characters. Where the heap
    // cannot give that much, the engine writes through the null pointer it
    // got and the program crashes.
    static constexpr qint64 kLayoutBytesPerUnit = 40;
    // A change that makes a line of this many units or more is taken only
    // when the memory to lay that line out can be had
    // (LayoutMemoryAvailable); else it is refused, with LineNeedsMemory,
    // before anything changes. A change of fewer bytes is looked at only in
    // a text longer than kLongestLine, so typing stays as quick as ever.
    static constexpr qint64 kMemoryCheckedLine = qint64(1) << 20;
    // Whether what laying out a line of `units` takes can be had now
    // (HeapPolicy::AddressSpaceAvailable).
    static bool LayoutMemoryAvailable(qint64 units);
    // Putting a text into the area takes, for a moment, about this many
    // bytes of the program's address space for each of its bytes, whatever
    // its lines: the UTF-8 and UTF-16 copies on its way, the document's own
    // text and lines, the layout Qt makes of every line as the area shows
    // it, and the heap's room around them (30 MB of lines of 16 to 1,024
    // bytes took 0.6 to 0.9 GB). Where the heap cannot give that much, Qt
    // gets a null pointer in the midst of the change, and the program
    // crashes there.
    static constexpr qint64 kChangeBytesPerByte = 32;
    // A change that puts in this many bytes or more is taken only when the
    // memory for it can be had (ChangeMemoryAvailable); else it is refused,
    // with TextNeedsMemory, before anything changes.
    static constexpr qint64 kMemoryCheckedChange = qint64(1) << 20;
    // Whether what putting in a text of `bytes` bytes takes can be had now
    // (asked as LayoutMemoryAvailable asks).
    static bool ChangeMemoryAvailable(qint64 bytes);
    // Whether the area takes the change: false, after LineTooLong, when it
    // would make a line longer than kLongestLine, after LineNeedsMemory
    // when the memory to lay out the line it makes cannot be had, and after
    // TextNeedsMemory when the memory to put the text in cannot.
    bool AcceptsText(std::int64_t start, std::int64_t length, std::string_view utf8) override;
    bool AcceptsText(std::int64_t start, std::int64_t length, const QString& text) override;

    const ExactTextDocument& ExactText() const { return *exact_; }
    // What the area gives up once its large text has been quiet a moment.
    QuietMoment& Quiet() const { return *quiet_; }
    // The line end Return puts in.
    QString OwnLineEnd() const { return exact_->OwnLineEndText(); }

signals:
    // The selection changed, or selectAll ran.
    void SelChange();
    // The text changed (after the change, with the text complete).
    void TextChange();
    // Files dropped onto the area from outside: for the window to open.
    void FilesDropped(const QList<QUrl>& urls);
    // A change was refused: it would have made a line of `units` UTF-16
    // units, more than kLongestLine.
    void LineTooLong(qint64 units);
    // A change was refused: the memory to lay out the line of `units`
    // UTF-16 units it would have made could not be had.
    void LineNeedsMemory(qint64 units);
    // A change was refused: the memory to put in its text of `bytes` bytes
    // could not be had.
    void TextNeedsMemory(qint64 bytes);

public:
    // Calls `visit` for each block laid out on screen that meets `within`
    // (viewport coordinates), in order, with the point its layout is drawn
    // at: as the area paints its blocks.
    void ForEachShownBlock(const QRect& within,
                           const std::function<void(const QTextBlock&, const QPointF&)>& visit) const;

protected:
    void PerformUserEdit(const UserEdit& edit) override;
    // The text was changed behind the control's back (through Qt's own
    // setters): its positions no longer match what came before.
    virtual void ForeignTextChange();

    void replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart,
                     qint64 selectionLength) override
    {
        replaceText(start, length, text, selectionStart, selectionLength, nullptr);
    }
    void selectRange(qint64 start, qint64 length) override { setSelection(start, length); }
    QString midText(qint64 start, qint64 length) const override { return exact_->Mid(start, length); }
    qint64 toCodePoints(qint64 units) const override { return exact_->FromDocument(static_cast<int>(units)); }
    int caretUnits() const override { return textCursor().position(); }
    void emitSelChange() override { emit SelChange(); }
    void emitTextChange() override { emit TextChange(); }
    // Puts `text` in place of `length` code points at `start`, selects
    // `selectionLength` code points at `selectionStart`, then runs the text
    // change handler. `utf8After`, when the caller has it, is the whole text
    // after the change in UTF-8 (see ExactTextDocument::Replace).
    void replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart,
                     qint64 selectionLength, std::shared_ptr<const std::string> utf8After);
    // The same from UTF-8. A change that gives the document a whole new text
    // (ExactTextDocument::TakesWhole) is made without a UTF-16 copy of it;
    // `whole`, when given, is the whole text after the change, else it is
    // made when needed. A selection start of -1 is the end of the new text.
    void replaceText(qint64 start, qint64 length, std::string_view utf8, qint64 selectionStart,
                     qint64 selectionLength, std::shared_ptr<const std::string> whole);
    void setSelection(qint64 start, qint64 length);
    // Replaces the selection with `text`; `shared`, when given, holds the
    // same bytes, and the string it is cut from is kept as the text's UTF-8
    // when that is the whole text after the change.
    void replaceSelection(std::string_view text, const SharedUtf8* shared);

    std::optional<UserEdit> describeKey(const EditKey& key) const override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    // Runs the drag of the selection and answers what became of it.
    virtual Qt::DropAction runDrag(QMimeData* data);

private:
    // Qt's own setters and edit slots would bypass the exact text and the
    // control's records; toPlainText turns no-break spaces into spaces.
    using QPlainTextEdit::appendPlainText;
    using QPlainTextEdit::clear;
    using QPlainTextEdit::cut;
    using QPlainTextEdit::insertPlainText;
    using QPlainTextEdit::paste;
    using QPlainTextEdit::redo;
    using QPlainTextEdit::setPlainText;
    using QPlainTextEdit::toPlainText;
    using QPlainTextEdit::undo;

    struct Selection
    {
        qint64 start = 0;
        qint64 length = 0;
        int anchor = -1;
        int position = -1;
        quint64 revision = ~quint64{0};
    };
    Selection currentSelection() const;
    // Whether a text of `size` (bytes, or UTF-16 units) is taken;
    // TextNeedsMemory when not.
    bool acceptsSize(qint64 size);
    // Whether a line of `units` is taken; LineTooLong or LineNeedsMemory
    // when not.
    bool acceptsLine(qint64 units);
    void platformSelectionChanged();
    void finishEdit();
    void startDrag();

    ExactTextDocument* exact_ = nullptr;
    QuietMoment* quiet_ = nullptr;
    mutable Selection selection_;
    int lastAnchor_ = 0;
    int lastPosition_ = 0;
    int editDepth_ = 0;
    bool selectionPending_ = false;
    bool dragCandidate_ = false;
    bool dragFromHere_ = false;
    bool droppedHere_ = false;
    QPoint dragStartPosition_;
};
