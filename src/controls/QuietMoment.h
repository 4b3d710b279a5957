#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ExactTextDocument;

// What a text area does once its large text has been quiet for a moment
// after a whole-text change or a resize: it gives up the spare document kept
// for a quick undo (ExactTextDocument::GiveUpSpare), and, when the view made
// a layout for every line (about 330 bytes a line, half a gigabyte on a
// 100 MB text), drops those layouts (TextAreaLayout::DropLineLayouts).
//
// An undo or redo right after the change shows the spare at once, and a text
// left alone holds one document, not two. Typing is not quiet: it puts the
// moment off.
class QuietMoment : public QObject
{
    Q_OBJECT
public:
    QuietMoment(ExactTextDocument& exact, QObject* parent = nullptr);

    // The view made a layout for every line of the shown document (it was
    // resized): those layouts go at the next quiet moment.
    void EveryLineLaidOut();
    // What the quiet moment does, done now.
    void Settle();
    bool Pending() const { return timer_.isActive(); }

private:
    void later();

    ExactTextDocument& exact_;
    QTimer timer_;
    QElapsedTimer since_;
    // Every line of the shown document has a layout of its own.
    bool everyLineLaidOut_ = false;
};
