// Draws the tab strip's picture, resources/tabs.png: a grid of 5 × 4 pieces
// of 10 × 22 pixels. Columns: left end, body, divider with the left tab
// selected, divider with the right tab selected, right end. Rows: enabled,
// enabled and selected, disabled, disabled and selected.
//
//     draw_tabs_picture resources/tabs.png

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kPieceWidth = 10;
constexpr int kPieceHeight = 22;
constexpr int kRadius = 4;

struct RowLook
{
    QColor top;
    QColor bottom;
    QColor border;
};

// The unselected and the selected look of each state.
const RowLook kLooks[4] = {
    {QColor(0xFD, 0xFD, 0xFD), QColor(0xE2, 0xE2, 0xE2), QColor(0x8E, 0x8E, 0x8E)},
    {QColor(0xD9, 0xE8, 0xFA), QColor(0xA6, 0xC6, 0xEE), QColor(0x8E, 0x8E, 0x8E)},
    {QColor(0xFA, 0xFA, 0xFA), QColor(0xEE, 0xEE, 0xEE), QColor(0xC4, 0xC4, 0xC4)},
    {QColor(0xE8, 0xE8, 0xE8), QColor(0xD8, 0xD8, 0xD8), QColor(0xC4, 0xC4, 0xC4)},
};

QLinearGradient Fill(const RowLook& look)
{
    QLinearGradient gradient(0, 1, 0, kPieceHeight - 3);
    gradient.setColorAt(0, look.top);
    gradient.setColorAt(1, look.bottom);
    return gradient;
}

// The strip's outline is a rounded rectangle from the top row to the
// second-to-last one; the last row is a soft highlight under it.
QPainterPath Outline(qreal left, qreal right)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(left + 0.5, 0.5, right - left - 1, kPieceHeight - 2), kRadius, kRadius);
    return path;
}

void DrawEnd(QPainter& p, const RowLook& look, bool left)
{
    // A rounded rectangle twice the piece's width, cut to the piece.
    const qreal from = left ? 0 : -kPieceWidth;
    const qreal to = left ? 2 * kPieceWidth : kPieceWidth;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Outline(from, to).translated(0, 1));
    p.setPen(QPen(look.border, 1));
    p.setBrush(Fill(look));
    p.drawPath(Outline(from, to));
    p.setRenderHint(QPainter::Antialiasing, false);
}

void DrawBody(QPainter& p, const RowLook& look, int from, int to)
{
    p.fillRect(QRect(from, 1, to - from, kPieceHeight - 3), Fill(look));
    p.fillRect(QRect(from, 0, to - from, 1), look.border);
    p.fillRect(QRect(from, kPieceHeight - 2, to - from, 1), look.border);
    p.fillRect(QRect(from, kPieceHeight - 1, to - from, 1), QColor(255, 255, 255, 170));
}

void DrawDivider(QPainter& p, const RowLook& leftLook, const RowLook& rightLook)
{
    const int middle = kPieceWidth / 2;
    DrawBody(p, leftLook, 0, middle);
    DrawBody(p, rightLook, middle, kPieceWidth);
    p.fillRect(QRect(middle, 1, 1, kPieceHeight - 3), leftLook.border);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QImage picture(5 * kPieceWidth, 4 * kPieceHeight, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) {
        const bool selectedRow = row % 2 == 1;
        const RowLook& look = kLooks[row];
        const RowLook& unselected = kLooks[row - (selectedRow ? 1 : 0)];
        for (int column = 0; column < 5; ++column) {
            QPainter p(&picture);
            p.translate(column * kPieceWidth, row * kPieceHeight);
            p.setClipRect(0, 0, kPieceWidth, kPieceHeight);
            switch (column) {
            case 0:
                DrawEnd(p, look, true);
                break;
            case 1:
                DrawBody(p, look, 0, kPieceWidth);
                break;
            case 2:
                // In the selected row the tab on the left is the selected one.
                DrawDivider(p, look, unselected);
                break;
            case 3:
                DrawDivider(p, unselected, look);
                break;
            case 4:
                DrawEnd(p, look, false);
                break;
            }
        }
    }
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
