#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

class SmartSplitter;

// A developer's aid: placed in a window, it covers the window with a mostly
// transparent picture on which every bar in debug mode marks itself, its
// travel range with its limits and offsets, and each control it lays out
// (crossed when hidden). It lets every mouse event through to what lies
// beneath.
//
// The picture is a colour image and a mask of the same size: white in the
// mask is fully transparent, black fully opaque, greys in between.
class CanvasSmartSplitterDebugger : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("ControlKind", "Canvas")

public:
    explicit CanvasSmartSplitterDebugger(QWidget* parent = nullptr);
    ~CanvasSmartSplitterDebugger() override;

    // Set by a bar that draws here; the picture is made and shown only then.
    bool debug = false;

    virtual void clearP();
    virtual void markControl(QWidget* control);
    virtual void markSplitter(SmartSplitter* splitter, int minLimit, int maxLimit, bool vertical);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend struct CanvasSmartSplitterDebuggerProbe;  // the tests' window into the picture

    void handleOpen();
    void handlePaint(QPainter& g);
    bool createP();
    void drawBox(QWidget* control);
    void drawBoxedString(const QString& text, int x, int y, int align);
    void drawLine(int x1, int y1, int x2, int y2);
    void drawRect(int x, int y, int w, int h);
    void drawX(QWidget* control);
    QRect boundsOf(const QWidget* control) const;

    QImage p;
    QImage mask;
    QColor foreColor = Qt::black;
    QFont font;
    int boxHeight = 0;
    int minXdrawn = 0;
    int minYdrawn = 0;
    int maxXdrawn = 0;
    int maxYdrawn = 0;
    int lastWidth = 0;
    int lastHeight = 0;
    bool alreadyWarned = false;
    bool opened = false;
};
