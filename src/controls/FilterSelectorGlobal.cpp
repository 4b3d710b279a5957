/*
 * Supplies the lists' colours and converts between packed RGB values and QColor. The system
 * colours share one path: PaletteColor reads the application palette afresh on each call and takes
 * the role's colour, or the caller's fixed default when the palette is dark. The averaging and
 * fill helpers keep no state.
 */
#include "controls/FilterSelectorGlobal.h"

#include "controls/FilterSelectorGraphics.h"
#include "errors/core/Guarded.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace FilterSelectorGlobal {

namespace {

// A palette whose window colour is dark would give light text on our light
// background.
bool PaletteIsLight(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightness() >= 128;
}

Color PaletteColor(QPalette::ColorRole role, Color lightDefault)
{
    const QPalette palette = QApplication::palette();
    // The window colour decides, not the role asked for, so text, fill and bevels switch to their
    // defaults together.
    if (!PaletteIsLight(palette))
        return lightDefault;
    return FromQColor(palette.color(QPalette::Active, role));
}

} // namespace

Color colorAverage(Color a, Color b)
{
    return Guarded("FilterSelectorGlobal.colorAverage", [&] {
        Color result = 0;
        for (int shift : {16, 8, 0}) {
            const Color ca = (a >> shift) & 0xFF;
            const Color cb = (b >> shift) & 0xFF;
            // Halving before the shift keeps the sum inside its channel: 0xFF + 0xFF = 0x1FE
            // becomes 0xFF, and 0xFF with 0x00 gives 0x7F.
            result |= ((ca + cb) / 2) << shift;
        }
        return result;
    });
}

void resetArea(FilterSelectorGraphics& g, int x, int y, int width, int height)
{
    Guarded("FilterSelectorGlobal.resetArea", [&] {
        g.setForeColor(kListBackground);
        g.fillRect(x, y, width, height);
    });
}

Color SystemTextColor() { return PaletteColor(QPalette::WindowText, 0x000000); }
Color SystemFillColor() { return PaletteColor(QPalette::Window, 0xEFEFEF); }
Color SystemDarkBevelColor() { return PaletteColor(QPalette::Mid, 0xB8B8B8); }
Color SystemLightBevelColor() { return PaletteColor(QPalette::Light, 0xFFFFFF); }

QColor ToQColor(Color c)
{
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}

Color FromQColor(const QColor& c)
{
    return (Color(c.red()) << 16) | (Color(c.green()) << 8) | Color(c.blue());
}

} // namespace FilterSelectorGlobal
