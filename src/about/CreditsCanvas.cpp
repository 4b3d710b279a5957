/*
 * Renders the whole credits text once into a tall picture and then shows a moving window of it.
 * Init measures and draws the lines and makes the fade mask; ShowScrolled blends the two at a
 * given position into shown_, and paintEvent merely copies that frame. New text or colours
 * therefore appear only after both Init and a further ShowScrolled, and nothing is painted before
 * the first ShowScrolled.
 */
#include "about/CreditsCanvas.h"

#include "controls/GlobalsGraphics.h"
#include "errors/GuardedHandler.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

constexpr int kIndent = 20;
constexpr int kFadeSteps = 25;

// Measures with the same word wrap that Init draws with, so the offsets fit the drawn text.
// INT_MAX / 4 leaves the height practically unlimited without overflowing the rectangle's
// arithmetic.
int WrappedHeight(const QFont& font, const QString& text, int width)
{
    const QFontMetrics metrics(font);
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 4), Qt::TextWordWrap, text).height();
}

} // namespace

// Only the first character decides, and only that one is removed: "--Team" is a heading reading
// "-Team". An empty line becomes a blank so that it has text to measure.
CreditsCanvas::Line CreditsCanvas::ClassifyLine(const QString& line)
{
    if (line.isEmpty())
        return {LineKind::Empty, QStringLiteral(" "), false, 0};
    if (line.front() == u'-')
        return {LineKind::Heading, line.mid(1), true, 0};
    if (line.front() == u'\t')
        return {LineKind::Indented, line.mid(1), false, kIndent};
    return {LineKind::Plain, line, false, 0};
}

CreditsCanvas::CreditsCanvas(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CreditsCanvas::setCredits(const QString& text)
{
    GuardedHandler("CreditsCanvas.credits.Set", [&] {
        mcredits = text;
        Init();
    });
}

void CreditsCanvas::Open()
{
    // Renders before the signal, so a slot may call setCredits, which simply renders again.
    GuardedHandler("CreditsCanvas.Open", [&] {
        Init();
        emit Opened();
    });
}

void CreditsCanvas::Init()
{
    Guarded("CreditsCanvas.Init", [&] {
        const int w = width();
        const int h = height();
        if (w <= 0)
            return;
        // Only carriage returns separate lines. Empty parts are kept, so two in a row give an
        // empty line.
        const QStringList lines = mcredits.split(u'\r');
        QFont font = Globals::SystemFont(TextFont, TextSize);

        // Measure: the first line starts one canvas height down, so the
        // credits rise from the bottom edge.
        std::vector<Line> kinds;
        kinds.reserve(lines.size());
        std::vector<int> offsets;
        offsets.reserve(lines.size());
        int y = h;
        for (const QString& text : lines) {
            Line line = ClassifyLine(text);
            // Set before measuring, because bold text is wider and may wrap differently. With a
            // height of 148 and lines measuring 15 and 30, the offsets are 148 and 163 and the
            // picture is 193 high.
            font.setBold(line.bold);
            offsets.push_back(y);
            y += WrappedHeight(font, line.text, w - line.x);
            kinds.push_back(std::move(line));
        }

        QImage image(w, std::max(1, y), QImage::Format_ARGB32_Premultiplied);
        image.fill(BackColor);
        {
            // The inner block ends the painter before the image is moved into its member.
            QPainter p(&image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(TextColor);
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                const Line& line = kinds[i];
                if (line.kind == LineKind::Empty)
                    continue;
                font.setBold(line.bold);
                p.setFont(font);
                // The offset is the baseline of the line's first text line.
                const int top = offsets[i] - QFontMetrics(font).ascent();
                p.drawText(QRect(line.x, top, w - line.x, INT_MAX / 4), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                           line.text);
            }
        }
        creditsImage = std::move(image);
        lineOffsets = std::move(offsets);
        creditsMask = MakeMask(QSize(w, h));
    });
}

// White in the mask means transparent and black opaque. Step 5 gives grey 204, which DrawScrolled
// turns into opacity 51.
QImage CreditsCanvas::MakeMask(const QSize& size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    const int h = size.height();
    for (int i = 0; i <= kFadeSteps; ++i) {
        // HSV value 1 - i/25: white at step 0, black at step 25.
        const int grey = qRound(255.0 * (1.0 - static_cast<double>(i) / kFadeSteps));
        const QRgb colour = qRgb(grey, grey, grey);
        for (const int row : {i, h - i}) {
            // Step 0 gives row h, just below the mask, so the last row gets step 1, grey 245. Low
            // canvases also drop out of range here.
            if (row < 0 || row >= h)
                continue;
            auto* line = reinterpret_cast<QRgb*>(mask.scanLine(row));
            std::fill(line, line + size.width(), colour);
        }
    }
    return mask;
}

// `ypos` is where the picture's top row lies on the canvas: at -100, canvas row 48 shows picture
// row 148. Rows outside the picture keep `clearColor`.
void CreditsCanvas::DrawScrolled(QPainter& p, const QSize& size, const QColor& clearColor, const QImage& image,
                                 const QImage& mask, int ypos)
{
    p.fillRect(QRect(QPoint(0, 0), size), clearColor);
    if (image.isNull() || mask.isNull())
        return;
    // The picture's rows under the canvas, made transparent as the mask says.
    QImage visible(mask.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the loop skips rows, so it must be cleared.
    visible.fill(Qt::transparent);
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < mask.height(); ++row) {
        const int sourceRow = row - ypos;
        if (sourceRow < 0 || sourceRow >= source.height())
            continue;
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(sourceRow));
        const auto* shade = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
        auto* to = reinterpret_cast<QRgb*>(visible.scanLine(row));
        const int columns = std::min(mask.width(), source.width());
        for (int x = 0; x < columns; ++x) {
            const int opacity = 255 - qGray(shade[x]);
            const QRgb c = from[x];
            // The pixels are premultiplied, so colour and alpha are scaled alike; opaque white at
            // opacity 51 becomes 51 in all four channels.
            to[x] = qRgba(qRed(c) * opacity / 255, qGreen(c) * opacity / 255, qBlue(c) * opacity / 255,
                          qAlpha(c) * opacity / 255);
        }
    }
    p.drawImage(0, 0, visible);
}

void CreditsCanvas::ShowScrolled(int ypos)
{
    // The frame is reused until the size changes. At least one pixel is kept so that the painter
    // has a valid image.
    if (shown_.size() != size())
        shown_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&shown_);
        DrawScrolled(p, size(), palette().color(backgroundRole()), creditsImage, creditsMask, ypos);
    }
    update();
}

void CreditsCanvas::paintEvent(QPaintEvent* event)
{
    GuardedHandler("CreditsCanvas.Paint", [&] {
        if (shown_.isNull())
            return;
        QPainter p(this);
        // Copies just the exposed part; the blending was done in ShowScrolled.
        p.drawImage(event->rect().topLeft(), shown_, event->rect());
    });
}
