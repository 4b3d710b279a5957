// Draws the program's icon for the desktop (desktop/icons/hicolor/NxN/apps/
// com.korvia.Sivlo.png, one PNG per size the desktop's launchers and file
// managers use). Run once after a change and commit the PNG files.
//
//   g++ -std=c++20 -fPIC DrawAppIcon.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw-app-icon
//   QT_QPA_PLATFORM=offscreen /tmp/draw-app-icon ../../desktop/icons/hicolor

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kPaper(0xfb, 0xfb, 0xf8);
const QColor kPaperEdge(0x9a, 0xa4, 0xae);
const QColor kInk(0x3a, 0x44, 0x50);
const QColor kBlue(0x2f, 0x7b, 0xd6);
const QColor kBlueDark(0x1d, 0x56, 0xa0);
const QColor kSparkle(0xff, 0xc8, 0x3d);

// A sheet of text with a few lines, and a blue brush sweeping its lower part
// clean: the text cleaned. Drawn on a 256-unit canvas and scaled.
void Draw(QPainter& p, int size)
{
    p.scale(size / 256.0, size / 256.0);
    p.setRenderHint(QPainter::Antialiasing);

    // The sheet.
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(40, 16, 150, 200), 14, 14);
    p.setPen(QPen(kPaperEdge, 6));
    p.setBrush(kPaper);
    p.drawPath(sheet);

    // Lines of text: ragged above, even below the brush.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    const double widths[] = {104, 86, 112, 70};
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(62 + (i % 2) * 10, 44 + i * 26, widths[i], 12), 6, 6);
    p.setBrush(kInk.lighter(160));
    for (int i = 0; i < 2; ++i)
        p.drawRoundedRect(QRectF(62, 160 + i * 26, 100, 12), 6, 6);

    // The brush: handle and bristles, at an angle across the sheet.
    p.save();
    p.translate(168, 150);
    p.rotate(-35);
    QLinearGradient handle(0, -14, 0, 14);
    handle.setColorAt(0, kBlue.lighter(130));
    handle.setColorAt(1, kBlueDark);
    p.setBrush(handle);
    p.setPen(QPen(kBlueDark.darker(120), 4));
    p.drawRoundedRect(QRectF(-10, -16, 96, 32), 14, 14);
    p.setBrush(kBlueDark);
    p.drawRect(QRectF(-34, -26, 26, 52));
    p.setBrush(kSparkle);
    p.setPen(QPen(kSparkle.darker(140), 3));
    p.drawRoundedRect(QRectF(-74, -30, 42, 60), 8, 8);
    p.restore();

    // A sparkle where the brush has passed.
    QPainterPath star;
    const QPointF c(214, 206);
    star.moveTo(c + QPointF(0, -26));
    star.quadTo(c, c + QPointF(26, 0));
    star.quadTo(c, c + QPointF(0, 26));
    star.quadTo(c, c + QPointF(-26, 0));
    star.quadTo(c, c + QPointF(0, -26));
    p.setPen(Qt::NoPen);
    p.setBrush(kSparkle);
    p.drawPath(star);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        QDir().mkpath(folder);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            Draw(p, size);
        }
        image.save(folder + QStringLiteral("/com.korvia.Sivlo.png"));
    }
    return 0;
}
