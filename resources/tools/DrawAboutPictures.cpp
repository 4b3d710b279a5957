// Draws the pictures of the drop window and the About box (PNG): the
// application's icon "sivlo.png" (256 x 256), the four frames of the drop
// window's icon "appicon320.png" to "appicon323.png" (32 x 32: a sheet of
// text with soap bubbles that rise and sparkle as the clipboard is cleaned;
// frame 0 is the icon at rest) and the maker's logo "Korvia Logo.png"
// (154 x 39). Run once after a change and commit the PNG files; the build
// only copies them.
//
//   g++ -std=c++20 -fPIC DrawAboutPictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-about
//   QT_QPA_PLATFORM=offscreen /tmp/draw-about ..

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <numbers>

namespace {

const QColor kInk(0x3a, 0x44, 0x50);
const QColor kBlue(0x2f, 0x7b, 0xd6);
const QColor kBlueDark(0x1d, 0x56, 0xa0);
const QColor kPaper(0xfb, 0xfb, 0xf8);
const QColor kLine(0xa9, 0xb4, 0xc2);
const QColor kFoam(0xe8, 0xf4, 0xff);

// The icon in a 32-unit square; `phase` 0 to 3 moves the bubbles.
void DrawIcon(QPainter& p, int phase)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet, with a folded corner.
    QPainterPath sheet;
    sheet.moveTo(5, 2.5);
    sheet.lineTo(20, 2.5);
    sheet.lineTo(26, 8.5);
    sheet.lineTo(26, 29.5);
    sheet.lineTo(5, 29.5);
    sheet.closeSubpath();
    QLinearGradient paper(0, 2, 0, 30);
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, kPaper.darker(104));
    p.setPen(QPen(kInk, 1));
    p.setBrush(paper);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(20, 2.5);
    fold.lineTo(20, 8.5);
    fold.lineTo(26, 8.5);
    p.setBrush(kLine.lighter(125));
    p.drawPath(fold);
    // Lines of text.
    p.setPen(QPen(kLine, 1.6, Qt::SolidLine, Qt::RoundCap));
    const double lines[][2] = {{8, 17}, {8, 22}, {8, 20}, {8, 23}, {8, 14}};
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(lines[i][0], 12.5 + 3.5 * i), QPointF(lines[i][1], 12.5 + 3.5 * i));
    // Bubbles: they rise a little with each frame and come back at rest.
    struct Bubble { double x, y, r; };
    const Bubble bubbles[] = {{23, 24, 5.2}, {16.5, 26.5, 3.2}, {27.5, 17.5, 2.6}, {19.5, 19.5, 1.8}};
    const double rise = phase * 1.6;
    for (int i = 0; i < 4; ++i) {
        const Bubble& b = bubbles[i];
        const double y = b.y - rise * (0.6 + 0.25 * i);
        const double r = b.r * (1.0 + 0.06 * ((phase + i) % 4));
        QRadialGradient glow(QPointF(b.x - r * 0.35, y - r * 0.35), r * 1.3);
        glow.setColorAt(0, Qt::white);
        glow.setColorAt(0.55, kFoam);
        glow.setColorAt(1, kBlue.lighter(150));
        p.setPen(QPen(kBlueDark, 0.9));
        p.setBrush(glow);
        p.drawEllipse(QPointF(b.x, y), r, r);
    }
    // A sparkle that turns with the frames.
    if (phase > 0) {
        p.save();
        p.translate(10, 7 + phase);
        p.rotate(phase * 30.0);
        p.setPen(QPen(kBlue, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-2.5, 0), QPointF(2.5, 0));
        p.drawLine(QPointF(0, -2.5), QPointF(0, 2.5));
        p.restore();
    }
}

void SaveIcon(const QString& folder, const QString& name, int size, int phase)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.scale(size / 32.0, size / 32.0);
        DrawIcon(p, phase);
    }
    image.save(folder + "/" + name);
}

void SaveLogo(const QString& folder)
{
    QImage image(154, 39, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The mark: a rounded square holding a "K" of two strokes.
    QLinearGradient mark(0, 4, 0, 35);
    mark.setColorAt(0, kBlue.lighter(115));
    mark.setColorAt(1, kBlueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawRoundedRect(QRectF(3, 4, 31, 31), 7, 7);
    p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(12.5, 11), QPointF(12.5, 28));
    p.drawLine(QPointF(24, 11), QPointF(13.5, 20));
    p.drawLine(QPointF(16.5, 18), QPointF(24.5, 28));
    // The name.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(23);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(42, 0, 112, 39), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("KORVIA"));
    p.end();
    image.save(folder + "/Korvia Logo.png");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (int phase = 0; phase < 4; ++phase)
        SaveIcon(folder, QStringLiteral("appicon32%1.png").arg(phase), 32, phase);
    SaveIcon(folder, QStringLiteral("sivlo.png"), 256, 0);
    SaveLogo(folder);
    return 0;
}
