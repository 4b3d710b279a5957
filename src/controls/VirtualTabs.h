#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

// A horizontal strip of tabs drawn from one picture: a grid of 5 × 4 equal
// pieces. Columns: left end, tab body (tiled under the text), divider with
// the left tab selected, divider with the right tab selected, right end. Rows:
// enabled, enabled and selected, disabled, disabled and selected. The strip is
// centred in the control and 2 pixels above its bottom; each tab is its text
// plus 8 pixels on either side. Choosing a tab raises Change.
class VirtualTabs : public QWidget
{
    Q_OBJECT

public:
    explicit VirtualTabs(QWidget* parent = nullptr);

    // Set these before the strip opens: the names and the piece size are read
    // once, when it opens (at its first showing, or by Open).
    QColor backgroundColor = QColor(0, 0, 0);
    QImage pieces;
    // The tab texts joined by line ends.
    QString TabNames;

    // Reads TabNames and the pieces' size and measures the tabs. Does
    // nothing the second time.
    void Open();

    void Enable(bool enabled);
    // The width of the whole strip.
    int tabWidth() const;
    int Value() const;
    // Selects tab n without a range check and raises Change, also when n is
    // already the value.
    void setValue(int n);

    // The tab under a point of the control, or -1.
    int tabForPosition(int x, int y) const;
    // Where the last drawing put the strip, and the right edge of each tab.
    int stripLeft() const { return xoffs; }
    int stripTop() const { return yoffs; }
    const std::vector<int>& tabRightEdges() const { return tabWidthSum; }
    int pieceWidth() const { return pw; }
    int pieceHeight() const { return th; }

    // The mouse, as the widget events deliver it.
    bool MouseDown(int x, int y);
    void MouseDrag(int x, int y);
    void MouseUp(int x, int y);

    QSize sizeHint() const override;

signals:
    void Change();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void doPaint(QPainter& g, const QSize& size);
    bool isBetween(int x, int i) const;
    void drawPiece(QPainter& g, int column, int row, int x);

    QImage buff;
    int clicked = -1;
    QStringList names;
    bool oldEnabled = true;
    int oldSelected = 0;
    int origClicked = -1;
    int pw = 0;
    int selected = 0;
    int th = 0;
    std::vector<int> tabWidthSum;
    int xoffs = 0;
    int yoffs = 0;
    bool opened = false;
    bool tracking = false;
};
