#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// Shows a text scrolling slowly upwards between two fading edges. The text is
// laid out and drawn once (Init) into creditsImage, with a fade mask of the
// canvas's own size in creditsMask; a CreditsTimer then draws the picture
// through the mask one pixel higher on every tick.
//
// The credits text is lines separated by carriage returns; only a line's
// first character decides its kind: "-" a bold heading (the rest of the
// line), a Tab an indented line (the rest, wrapped 20 pixels in), an empty
// line a gap one blank line high, anything else a plain line.
class CreditsCanvas : public QWidget
{
    Q_OBJECT

public:
    // The kind of one credits line, with the text it shows.
    enum class LineKind { Heading, Indented, Empty, Plain };
    struct Line
    {
        LineKind kind;
        QString text; // what is measured and drawn (" " measured for an empty line)
        bool bold;
        int x; // left edge of the drawn text, wrapped continuation lines included
    };
    static Line ClassifyLine(const QString& line);

    explicit CreditsCanvas(QWidget* parent = nullptr);

    QString credits() const { return mcredits; }
    // Stores the text and renders it at once.
    void setCredits(const QString& text);

    // The control's opening: renders, then tells the owner (Opened).
    void Open();

    QString TextFont;
    int TextSize = 0;
    QImage creditsImage;
    QColor BackColor = Qt::black;
    QColor TextColor = Qt::black;
    QImage creditsMask;
    // Baseline of each line in creditsImage, from the last rendering.
    std::vector<int> lineOffsets;

    // One tick's drawing at offset ypos: clears the canvas's area with
    // `clearColor`, then draws `image` at (0, ypos) through `mask`, which
    // follows the canvas (white transparent, black opaque).
    static void DrawScrolled(QPainter& p, const QSize& size, const QColor& clearColor, const QImage& image,
                             const QImage& mask, int ypos);
    // The fade mask of a canvas `size`: white in row 0 fading to black in row
    // 25, rows H-25 to H-1 fading back towards white, black between.
    static QImage MakeMask(const QSize& size);

    // Draws one tick on the canvas (what paintEvent shows until the next).
    void ShowScrolled(int ypos);
    // What the canvas shows now.
    const QImage& Shown() const { return shown_; }

signals:
    void Opened();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();

    QString mcredits;
    QImage shown_;
};
