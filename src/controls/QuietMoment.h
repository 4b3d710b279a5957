#pragma once

#include "controls/LineLayoutDrop.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class ExactTextDocument;

// What a text area does once its large text has been quiet for a moment
// after a whole-text change or a resize: it gives up the spare document
// kept for a quick undo (ExactTextDocument::GiveUpSpare), and, when the
// view made a layout for every line, drops those layouts (LineLayoutDrop).
//
// The spare that a change leaves (the document before it) stays however
// long the text is quiet, so that its undo shows it at once, late or not;
// it goes when the text changes otherwise. The spare that an undo or a redo
// leaves goes at the quiet moment, so that a text undone holds one
// document, not two. Typing is not quiet: it puts the moment off. The drop
// walks the lines in slices of a few milliseconds between the window's
// events; an edit, a switch or a resize meanwhile cancels it, and the next
// quiet moment starts it again. While an assistive technology is active the
// layouts are kept: it reads the lines through them.
class QuietMoment : public QObject
{
    Q_OBJECT
public:
    QuietMoment(ExactTextDocument& exact, QObject* parent = nullptr);

    // The view made a layout for every line of the shown document (it was
    // resized): those layouts go at the next quiet moment.
    void EveryLineLaidOut();
    // What the quiet moment does, done now and at once.
    void Settle();
    // Whether a quiet moment is awaited, or its drop is under way.
    bool Pending() const { return timer_.isActive() || drop_ != nullptr; }

    // While one lives, whole-text changes are an undo or a redo.
    class FromHistory
    {
    public:
        explicit FromHistory(QuietMoment& moment) : moment_(moment) { moment_.fromHistory_ = true; }
        ~FromHistory() { moment_.fromHistory_ = false; }
        FromHistory(const FromHistory&) = delete;
        FromHistory& operator=(const FromHistory&) = delete;

    private:
        QuietMoment& moment_;
    };

private:
    void later();
    void cancelDrop();
    // Gives up the spare and starts the drop, sliced or whole.
    void settle(bool sliced);
    void slice();

    ExactTextDocument& exact_;
    QTimer timer_;
    QElapsedTimer since_;
    // Every line of the shown document has a layout of its own.
    bool everyLineLaidOut_ = false;
    bool fromHistory_ = false;
    // The spare is the document before a change, for its undo.
    bool keepSpare_ = false;
    std::unique_ptr<LineLayoutDrop> drop_;
    QTimer slices_;
};
