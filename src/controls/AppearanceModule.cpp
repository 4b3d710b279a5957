/*
 * Copies the desktop theme's fonts, sizes and text colours into the module's global variables.
 * SetThemeProperties does the copying: it calls the getters, which ask the current ThemeSource and
 * put a fallback in place of a missing answer. Start fills everything once and then installs
 * ChangeWatcher on the application; the watcher notes which kinds of change arrive and calls
 * SetThemeProperties from a timer. A source put in with SetThemeSource serves later queries, but
 * the cached values change only at the next SetThemeProperties.
 */
#include "controls/AppearanceModule.h"

#include "controls/GlobalsGraphics.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace AppearanceModule {

namespace {

// Asks Qt anew at each call and keeps nothing. A number it does not know gives nullopt, which the
// getters turn into an empty answer or the caller's fallback.
class QtThemeSource final : public ThemeSource
{
public:
    bool available() const override { return QGuiApplication::instance() != nullptr; }

    std::optional<QFont> font(int fontNumber) const override
    {
        switch (fontNumber) {
        case kThemeSystemFont:
            return Globals::SystemFont(QStringLiteral("System"));
        case kThemeSmallSystemFont:
            return Globals::SystemFont(QStringLiteral("SmallSystem"));
        case kThemeSmallEmphasizedSystemFont: {
            // The emphasized font is derived from the small system font by making it bold, so the
            // two share family and size.
            QFont emphasized = Globals::SystemFont(QStringLiteral("SmallSystem"));
            emphasized.setBold(true);
            return emphasized;
        }
        case kThemeViewsFont:
            return QApplication::font("QAbstractItemView");
        case kThemeMenuItemFont:
            return QApplication::font("QMenu");
        default:
            return std::nullopt;
        }
    }

    std::optional<Color> textColor(int colorNumber) const override
    {
        const QPalette palette = QApplication::palette();
        switch (colorNumber) {
        case kThemeTextColorActive:
            return FilterSelectorGlobal::FromQColor(palette.color(QPalette::Active, QPalette::WindowText));
        // Taken from the Disabled group on purpose: Qt's Inactive group is for windows without the
        // focus, and its text often looks the same as in the active one.
        case kThemeTextColorInactive:
            return FilterSelectorGlobal::FromQColor(palette.color(QPalette::Disabled, QPalette::WindowText));
        case kThemeTextColorPressed:
            return FilterSelectorGlobal::FromQColor(palette.color(QPalette::Active, QPalette::ButtonText));
        default:
            return std::nullopt;
        }
    }
};

std::unique_ptr<ThemeSource>& Source()
{
    // Never left null: it starts with the Qt source, and SetThemeSource replaces null by a new
    // one. The getters dereference it without a test and rely on this.
    static std::unique_ptr<ThemeSource> source = std::make_unique<QtThemeSource>();
    return source;
}

bool SameId(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, whatever the locale, so "SYSF" equals "sysf" while other characters
        // must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A font set in pixels has no point size of its own: convert with the
// screen's resolution.
std::int32_t PointSize(const QFont& font)
{
    // Qt answers -1 for the point size of a font that was set in pixels, and likewise for the
    // pixel size of one set in points.
    if (font.pointSize() > 0)
        return font.pointSize();
    if (font.pixelSize() > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        // A point is 1/72 inch: 16 pixels at 96 dpi give 16 * 72 / 96 = 12 points, and 15 pixels
        // give 11.25, rounded to 11.
        return std::int32_t(std::lround(font.pixelSize() * 72.0 / dpi));
    }
    return 0;
}

// The size the platform gives a font when none is asked for: what a size of 0
// stands for.
std::int32_t DefaultPointSize()
{
    // The font database needs the application object, so without one the answer is 0 rather than a
    // query.
    if (!QGuiApplication::instance())
        return 0;
    return PointSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

std::int32_t SizeOrDefault(std::int32_t size)
{
    return size > 0 ? size : DefaultPointSize();
}

// Refreshes the cache once for a burst of change events: Qt sends a theme
// change to every window.
class ChangeWatcher final : public QObject
{
public:
    explicit ChangeWatcher(QObject* parent) : QObject(parent)
    {
        timer.setSingleShot(true);
        // With no delay the timer fires once control is back in the event loop. Starting it again
        // while it waits does not add a second timeout, so a theme change sent to five windows
        // sets the flags five times and refreshes once.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, [this] {
            GuardedHandler("AppearanceModule.SetThemeProperties", [&] {
                if (fontsChanged) {
                    SetThemeProperties("sysf");
                    SetThemeProperties("ssfn");
                    SetThemeProperties("vfnt");
                }
                if (coloursChanged)
                    SetThemeProperties("thme");
                fontsChanged = coloursChanged = false;
            });
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ApplicationFontChange:
            // A filter on the application object sees the events of its other objects too; only
            // the application's own copy of this one counts.
            if (watched == qApp) {
                fontsChanged = true;
                timer.start();
            }
            break;
        case QEvent::ApplicationPaletteChange:
            if (watched == qApp) {
                coloursChanged = true;
                timer.start();
            }
            break;
        case QEvent::ThemeChange:
            // A theme change can touch fonts and colours alike, so both are refreshed, whichever
            // object received it.
            fontsChanged = coloursChanged = true;
            timer.start();
            break;
        default:
            break;
        }
        // The watcher only observes: true would stop the event from reaching its receiver.
        return false;
    }

private:
    QTimer timer;
    bool fontsChanged = false;
    bool coloursChanged = false;
};

} // namespace

std::unique_ptr<ThemeSource> SetThemeSource(std::unique_ptr<ThemeSource> source)
{
    auto previous = std::move(Source());
    // The move above left the shared pointer null, so it is filled again before returning, with
    // the default source if none was given.
    Source() = source ? std::move(source) : std::make_unique<QtThemeSource>();
    return previous;
}

bool HasAppearanceManager()
{
    return Guarded("AppearanceModule.HasAppearanceManager", [&] { return Source()->available(); });
}

std::string TBGetThemeFont(int fontNumber)
{
    try {
        const std::optional<QFont> font = Source()->font(fontNumber);
        if (!font)
            return {};
        // The family the font really resolves to, so that the name is one
        // that the installed fonts list (an alias like "Sans Serif" is not).
        return QStringToUtf8(QFontInfo(*font).family());
    } catch (...) {
        return {};
    }
}

std::int32_t TBGetThemeSize(int fontNumber)
{
    try {
        const std::optional<QFont> font = Source()->font(fontNumber);
        return font ? PointSize(*font) : 0;
    } catch (...) {
        return 0;
    }
}

std::string TBGetThemeFont(int fontNumber, const std::string& fallback)
{
    try {
        if (!HasAppearanceManager())
            return fallback;
        // The one-argument overload gives "" both for an unknown font and for a failed query, so
        // either leads to the fallback.
        const std::string name = TBGetThemeFont(fontNumber);
        return name.empty() ? fallback : name;
    } catch (...) {
        return {};
    }
}

std::int32_t TBGetThemeSize(int fontNumber, std::int32_t fallback)
{
    try {
        if (!HasAppearanceManager())
            return fallback;
        const std::int32_t size = TBGetThemeSize(fontNumber);
        return size == 0 ? fallback : size;
    } catch (...) {
        return 0;
    }
}

namespace {

Color ThemeColor(const char* location, int colorNumber, Color fallback)
{
    return Guarded(location, [&] {
        if (!HasAppearanceManager())
            return fallback;
        // A source that has no such colour gives the same fallback as a missing theme.
        return Source()->textColor(colorNumber).value_or(fallback);
    });
}

} // namespace

Color TBGetThemeTextColorActive()
{
    return ThemeColor("AppearanceModule.TBGetThemeTextColorActive", kThemeTextColorActive,
                      FilterSelectorGlobal::SystemTextColor());
}

Color TBGetThemeTextColorInactive()
{
    return ThemeColor("AppearanceModule.TBGetThemeTextColorInactive", kThemeTextColorInactive, 0x888888);
}

Color TBGetThemeTextColorPressed()
{
    return ThemeColor("AppearanceModule.TBGetThemeTextColorPressed", kThemeTextColorPressed, 0x000000);
}

void SetThemeProperties(std::string_view eventId)
{
    Guarded("AppearanceModule.SetThemeProperties", [&] {
        // An id that matches none of the groups below refreshes only the menu item font size at
        // the end.
        const bool all = eventId.empty();
        if (all || SameId(eventId, "sysf")) {
            ThemeSystemFont = TBGetThemeFont(kThemeSystemFont, "System");
            // The document font takes this size: 0 would be no size at all.
            ThemeSystemFontSize = SizeOrDefault(TBGetThemeSize(kThemeSystemFont, 0));
        }
        if (all || SameId(eventId, "ssfn")) {
            // The fallback name is stored as written, without being resolved to an installed
            // family as the names from the theme are.
            ThemeSmallEmphasizedSystemFont = TBGetThemeFont(kThemeSmallEmphasizedSystemFont, "geneva");
            ThemeSmallSystemFont = TBGetThemeFont(kThemeSmallSystemFont, "geneva");
            ThemeSmallEmphasizedSystemFontSize = TBGetThemeSize(kThemeSmallEmphasizedSystemFont, 10);
            ThemeSmallSystemFontSize = TBGetThemeSize(kThemeSmallSystemFont, 10);
        }
        if (all || SameId(eventId, "vfnt")) {
            ThemeViewsFont = TBGetThemeFont(kThemeViewsFont, "geneva");
            ThemeViewsFontSize = TBGetThemeSize(kThemeViewsFont, 10);
        }
        if (all || SameId(eventId, "thme")) {
            ThemeTextColorActive = TBGetThemeTextColorActive();
            ThemeTextColorInactive = TBGetThemeTextColorInactive();
            ThemeTextColorPressed = TBGetThemeTextColorPressed();
        }
        // Outside the conditions, so it runs for each id. An unknown size stays 0 here; the
        // platform's default is not put in its place as it is for the system font.
        ThemeMenuItemFontSize = TBGetThemeSize(kThemeMenuItemFont, 0);
    });
}

void Start()
{
    Guarded("AppearanceModule.Start", [&] {
        // Filled before the watcher is looked at, so the values are there even when no application
        // object exists to watch.
        SetThemeProperties("");
        static ChangeWatcher* watcher = nullptr;
        // A repeated call refreshes the values but installs no second filter. A call made before
        // the application object exists leaves the pointer null, so a later one can still install
        // it.
        if (!watcher && qApp) {
            // The application object is the parent and deletes the watcher.
            watcher = new ChangeWatcher(qApp);
            qApp->installEventFilter(watcher);
        }
    });
}

} // namespace AppearanceModule

