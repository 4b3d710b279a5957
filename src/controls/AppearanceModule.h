#pragma once

#include "controls/FilterSelectorGlobal.h"

#include <QFont>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The desktop theme's fonts, font sizes and text colours, cached for the run.
// Filled at every start (Start) and refreshed when the desktop's fonts,
// palette or theme change; ThemeSystemFont and its size are the default font
// of the document text. Before the first fill the fonts are empty, the sizes
// 0 and the colours black.
namespace AppearanceModule {

using Color = FilterSelectorGlobal::Color;

inline std::string ThemeSystemFont;
inline std::int32_t ThemeSystemFontSize = 0;
inline std::string ThemeSmallEmphasizedSystemFont;
inline std::string ThemeSmallSystemFont;
inline std::int32_t ThemeSmallEmphasizedSystemFontSize = 0;
inline std::int32_t ThemeSmallSystemFontSize = 0;
inline std::string ThemeViewsFont;
inline std::int32_t ThemeViewsFontSize = 0;
inline Color ThemeTextColorActive = 0x000000;
inline Color ThemeTextColorInactive = 0x000000;
inline Color ThemeTextColorPressed = 0x000000;
inline std::int32_t ThemeMenuItemFontSize = 0;

// The theme font numbers and text colour numbers that the getters take.
inline constexpr int kThemeSystemFont = 0;
inline constexpr int kThemeSmallSystemFont = 1;
inline constexpr int kThemeSmallEmphasizedSystemFont = 2;
inline constexpr int kThemeViewsFont = 3;
inline constexpr int kThemeMenuItemFont = 101;
inline constexpr int kThemeTextColorActive = 1;
inline constexpr int kThemeTextColorInactive = 2;
inline constexpr int kThemeTextColorPressed = 17;

// Refreshes the values that belong to a change event ("sysf" the system font,
// "ssfn" the small fonts, "vfnt" the views font, "thme" the colours; letter
// case does not matter), or all of them for the empty id. Every call also
// refreshes the menu item font size.
void SetThemeProperties(std::string_view eventId);

// Whether the desktop theme can be asked at all.
bool HasAppearanceManager();
// A theme font's name or size; "" or 0 when the query fails.
std::string TBGetThemeFont(int fontNumber);
std::int32_t TBGetThemeSize(int fontNumber);
// The same with a fallback for a missing theme or an empty answer.
std::string TBGetThemeFont(int fontNumber, const std::string& fallback);
std::int32_t TBGetThemeSize(int fontNumber, std::int32_t fallback);
Color TBGetThemeTextColorActive();
Color TBGetThemeTextColorInactive();
Color TBGetThemeTextColorPressed();

// Fills the cache and follows the desktop's font, palette and theme changes
// from then on. Called once at every start.
void Start();

// Where the values come from: the Qt theme by default; tests put in their own.
class ThemeSource
{
public:
    virtual ~ThemeSource() = default;
    virtual bool available() const = 0;
    // A theme font by number; nothing when the theme has none.
    virtual std::optional<QFont> font(int fontNumber) const = 0;
    virtual std::optional<Color> textColor(int colorNumber) const = 0;
};

// Installs a source and returns the previous one; null restores the default.
std::unique_ptr<ThemeSource> SetThemeSource(std::unique_ptr<ThemeSource> source);

} // namespace AppearanceModule
