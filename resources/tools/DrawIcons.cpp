// Draws the toolbar pictures of resources/ (32 x 32 PNG). Run once after a
// change and commit the PNG files; the build only copies them.
//
//   g++ -std=c++20 -fPIC DrawIcons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw-icons ..

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <functional>

namespace {

// Paints a set of small icons with QPainter and writes each to its own PNG file. The main function
// lists the pictures, and for each one it passes Save a name and a lambda that does the painting,
// so no pen, brush or font carries over from one picture to the next. Shapes that several icons
// share come from the helpers, which leave their own pen and brush set on the painter; a lambda
// that goes on drawing after a helper must set what it needs. Later shapes cover earlier ones, so
// the order of the calls is part of each picture.
const QColor kInk(0x3a, 0x44, 0x50);
const QColor kBlue(0x2f, 0x7b, 0xd6);
const QColor kBlueDark(0x1d, 0x56, 0xa0);
const QColor kPaper(0xfb, 0xfb, 0xf8);
const QColor kBoard(0xb9, 0x8a, 0x55);
const QColor kBoardDark(0x7d, 0x5a, 0x33);
const QColor kGreen(0x3c, 0xa5, 0x5c);
const QColor kOrange(0xe8, 0x8a, 0x2a);
const QColor kMetal(0xa8, 0xb0, 0xb8);

// The image is handed to the lambda through a painter in plain pixel coordinates, with y growing
// downwards. The name comes without its extension, and the added ".png" also tells QImage which
// format to write. The folder must exist already, as saving does not create it.
void Save(const QString& folder, const QString& name, const std::function<void(QPainter&)>& draw)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the unpainted parts would show
    // random content instead of transparency.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved, so that all drawing is
        // finished by then.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    image.save(folder + "/" + name + ".png");
}

// The arrow is built pointing left and mirrored for the right. The disc and its highlight at the
// upper left are not mirrored, so both buttons look lit from the same side.
void Arrow(QPainter& p, bool right)
{
    QRadialGradient glow(QPointF(13, 11), 18);
    glow.setColorAt(0, kBlue.lighter(135));
    glow.setColorAt(1, kBlueDark);
    p.setPen(QPen(kBlueDark.darker(120), 1));
    p.setBrush(glow);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    QPainterPath arrow;
    arrow.moveTo(9, 16);
    arrow.lineTo(16, 9);
    arrow.lineTo(16, 13);
    arrow.lineTo(23, 13);
    arrow.lineTo(23, 19);
    arrow.lineTo(16, 19);
    arrow.lineTo(16, 23);
    arrow.closeSubpath();
    if (right) {
        QTransform flip;
        // Qt applies the last call to a point first: x is negated, then moved by 32. The tip at x
        // = 9 goes to -9 and ends at 23, while y stays the same.
        flip.translate(32, 0);
        flip.scale(-1, 1);
        arrow = flip.map(arrow);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

// The value of lines is an upper limit, since a low sheet stops earlier. With a one-pixel pen,
// edges on half coordinates such as 8.5 fill exactly one row of pixels; on whole ones they would
// blur over two.
void Page(QPainter& p, const QRectF& r, int lines)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(kInk.lighter(170), 1));
    for (int i = 0; i < lines; ++i) {
        // On the clipboard's sheet (top 8.5, bottom 27.5) the lines fall at 12.5, 15.5, 18.5, 21.5
        // and 24.5; the sixth, at 27.5, lies past the limit of 25.5 and ends the loop.
        const double y = r.top() + 4 + i * 3;
        if (y > r.bottom() - 2)
            break;
        // Every second line ends 3 pixels earlier, which gives the ragged edge of text.
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5 - (i % 2) * 3, y));
    }
}

void Clipboard(QPainter& p)
{
    p.setPen(QPen(kBoardDark, 1));
    p.setBrush(kBoard);
    p.drawRoundedRect(QRectF(5.5, 4.5, 21, 26), 2.5, 2.5);
    Page(p, QRectF(8.5, 8.5, 15, 19), 6);
    // The metal clip comes last because it overlaps the top edge of the board.
    p.setPen(QPen(kInk, 1));
    p.setBrush(kMetal);
    p.drawRoundedRect(QRectF(11.5, 2.5, 9, 5), 1.5, 1.5);
}

// With its outline the disc reaches 7 pixels from the centre, so a centre at 23.5 ends at 30.5,
// inside the 32-pixel image.
void Badge(QPainter& p, const QColor& colour, const QPointF& centre)
{
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawEllipse(centre, 6.5, 6.5);
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text needs a QGuiApplication for the fonts, so it has to exist before the icon with
    // letters is painted.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    Save(folder, "back_available", [](QPainter& p) { Arrow(p, false); });
    Save(folder, "forward_available", [](QPainter& p) { Arrow(p, true); });

    Save(folder, "ToolbarPasteIcon", [](QPainter& p) { Clipboard(p); });

    Save(folder, "ToolbarPasteOverIcon", [](QPainter& p) {
        Clipboard(p);
        // A fresh sheet laid over the old one.
        p.setPen(QPen(kBlueDark, 1));
        p.setBrush(QColor(0xdc, 0xea, 0xfb));
        p.drawRect(QRectF(13.5, 14.5, 15, 15));
        p.setPen(QPen(kBlue, 1.5));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(16, 19 + i * 3.5), QPointF(26, 19 + i * 3.5));
    });

    Save(folder, "ToolbarCopyAllIcon", [](QPainter& p) {
        Page(p, QRectF(4.5, 2.5, 16, 21), 6);
        Page(p, QRectF(11.5, 8.5, 16, 21), 6);
        p.setPen(QPen(kBlue, 2));
        // This lies on the front sheet's first text line, 8.5 + 4 = 12.5, and marks it in blue.
        p.drawLine(QPointF(15, 12.5), QPointF(24, 12.5));
    });

    Save(folder, "ToolBarFindIcon", [](QPainter& p) {
        p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
        // The handle starts just inside the lens, which is painted over it afterwards and hides
        // the joint.
        p.drawLine(QPointF(19, 19), QPointF(27.5, 27.5));
        QRadialGradient lens(QPointF(11, 10), 11);
        lens.setColorAt(0, QColor(0xf2, 0xf8, 0xff));
        lens.setColorAt(1, QColor(0xb5, 0xd3, 0xf3));
        p.setPen(QPen(kInk, 2.5));
        p.setBrush(lens);
        p.drawEllipse(QPointF(13, 13), 9, 9);
    });

    Save(folder, "ToolbarStatisticsIcon", [](QPainter& p) {
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(4, 28.5), QPointF(29, 28.5));
        const int heights[] = {10, 18, 13, 23};
        const QColor colours[] = {kBlue, kGreen, kOrange, kBlueDark};
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(colours[i].darker(130), 1));
            p.setBrush(colours[i]);
            // Rectangles grow downwards, so the height is subtracted from the common foot at 27.5:
            // the bar of 23 starts at 4.5.
            p.drawRect(QRectF(5.5 + i * 6, 27.5 - heights[i], 4.5, heights[i]));
        }
    });

    Save(folder, "ToolbarFixClipboard", [](QPainter& p) {
        Clipboard(p);
        Badge(p, kGreen, QPointF(23.5, 23.5));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath fills open paths too; without a brush only the stroke of the tick is drawn.
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(20.3, 23.5);
        tick.lineTo(22.7, 26);
        tick.lineTo(26.8, 20.8);
        p.drawPath(tick);
    });

    Save(folder, "icon_iconize", [](QPainter& p) {
        // A window folding down into a small tile.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 3.5, 20, 15));
        p.setBrush(kBlue);
        p.drawRect(QRectF(3.5, 3.5, 20, 4));
        p.setPen(QPen(kOrange, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(16, 13), QPointF(24, 21));
        p.drawLine(QPointF(24, 21), QPointF(24, 16.5));
        p.drawLine(QPointF(24, 21), QPointF(19.5, 21));
        p.setPen(QPen(kBlueDark, 1));
        p.setBrush(kBlue.lighter(130));
        p.drawRoundedRect(QRectF(22.5, 22.5, 7, 7), 1.5, 1.5);
    });

    Save(folder, "ToolbarNewWindow", [](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 4.5, 24, 19));
        p.setBrush(kBlue);
        p.drawRect(QRectF(2.5, 4.5, 24, 4));
        Badge(p, kGreen, QPointF(23.5, 23.5));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(23.5, 20), QPointF(23.5, 27));
        p.drawLine(QPointF(20, 23.5), QPointF(27, 23.5));
    });

    Save(folder, "ActionsPict", [](QPainter& p) {
        // A gear.
        QPainterPath gear;
        const QPointF c(16, 16);
        const int teeth = 8;
        // Sixteen equal sectors of 22.5 degrees alternate between tooth (even, radius 14) and gap
        // (odd, radius 10.5). Sector 0 runs from -11.25 to 11.25 degrees, and sector 1 starts at
        // that same angle, so the sides of the teeth point at the centre.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i - 0.5) * M_PI / teeth;
            const double a1 = (i + 0.5) * M_PI / teeth;
            const double r = i % 2 ? 10.5 : 14;
            const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
            const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
            if (i == 0)
                gear.moveTo(p0);
            else
                gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        gear.addEllipse(c, 4.5, 4.5);
        // Under this rule the circle inside the outline counts as outside, which leaves a
        // transparent hole.
        gear.setFillRule(Qt::OddEvenFill);
        QLinearGradient metal(0, 2, 0, 30);
        metal.setColorAt(0, kMetal.lighter(120));
        metal.setColorAt(1, kMetal.darker(130));
        p.setPen(QPen(kInk, 1));
        p.setBrush(metal);
        p.drawPath(gear);
    });
    // The Preferences window's four pages.
    Save(folder, "PrefsGeneralIcon", [](QPainter& p) {
        // Two sliders of a control panel.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(2.5, 4.5, 27, 23), 3, 3);
        p.setPen(QPen(kMetal.darker(130), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 12), QPointF(25, 12));
        p.drawLine(QPointF(7, 20.5), QPointF(25, 20.5));
        p.setPen(QPen(kBlueDark, 1));
        p.setBrush(kBlue);
        // Each knob is centred on its rail: 8.5 + 3.5 = 12 here, and 17 + 3.5 = 20.5 for the
        // second.
        p.drawRoundedRect(QRectF(10.5, 8.5, 5, 7), 1.5, 1.5);
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(18.5, 17, 5, 7), 1.5, 1.5);
    });

    Save(folder, "PrefsTextIcon", [](QPainter& p) {
        // A large and a small letter over a line of text.
        QFont serif(QStringLiteral("serif"));
        serif.setPixelSize(22);
        serif.setBold(true);
        p.setFont(serif);
        p.setPen(kInk);
        p.drawText(QRectF(1, 1, 19, 24), Qt::AlignCenter, QStringLiteral("A"));
        serif.setPixelSize(14);
        // The painter keeps its own copy of the font, so the new size takes effect only when it is
        // set again.
        p.setFont(serif);
        p.setPen(kBlueDark);
        p.drawText(QRectF(17, 8, 13, 17), Qt::AlignCenter, QStringLiteral("a"));
        p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 28), QPointF(28, 28));
    });

    Save(folder, "PrefsDateAndTimeIcon", [](QPainter& p) {
        // A calendar leaf with a clock before it.
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 4.5, 20, 19));
        p.setBrush(QColor(0xd0, 0x3b, 0x32));
        p.drawRect(QRectF(2.5, 4.5, 20, 5));
        p.setPen(QPen(kInk.lighter(170), 1));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawPoint(QPointF(6 + col * 4.5, 13 + row * 3.5));
        p.setPen(QPen(kBlueDark, 1.5));
        p.setBrush(Qt::white);
        // Drawn after the dots, the clock hides the three nearest the leaf's lower right corner.
        p.drawEllipse(QPointF(22, 22), 8, 8);
        p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 22), QPointF(22, 16.5));
        p.drawLine(QPointF(22, 22), QPointF(26, 23.5));
    });

    Save(folder, "PrefsVersionCheckIcon", [](QPainter& p) {
        // A globe with a circling arrow.
        QRadialGradient globe(QPointF(13, 12), 16);
        globe.setColorAt(0, kBlue.lighter(140));
        globe.setColorAt(1, kBlueDark);
        p.setPen(QPen(kBlueDark.darker(120), 1));
        p.setBrush(globe);
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 5, 12);
        p.drawLine(QPointF(4, 16), QPointF(28, 16));
        p.setPen(QPen(kGreen.darker(110), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // one starts at 30 degrees and ends at 280. The arrowhead below covers its starting end,
        // near (24.7, 11).
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 250 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen.darker(110));
        QPainterPath head;
        head.moveTo(27.5, 9);
        head.lineTo(27.5, 17);
        head.lineTo(20.5, 13);
        head.closeSubpath();
        p.drawPath(head);
    });

    return 0;
}
