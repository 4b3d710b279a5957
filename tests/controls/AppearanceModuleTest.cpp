/*
 * Tests how cached theme values, which are global variables for font names, point sizes and text
 * colours, are filled from a theme source. The fixture installs a fake theme before each test,
 * puts the previous source back afterwards, and sets the globals to marker values, so a value
 * still at its marker was not written. A test then fills or cripples the fake, calls
 * SetThemeProperties or a getter, and checks the outcome. Two tests swap the fake for a null
 * source and check only that the values are plausible, since they depend on the desktop.
 */
#include "controls/AppearanceModule.h"
#include "controls/FilterSelectorGlobal.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>

namespace {

using namespace AppearanceModule;

// A theme that answers what a test puts in it.
class FakeTheme : public ThemeSource
{
public:
    bool available() const override
    {
        if (throws)
            throw std::runtime_error("theme query failed");
        return present;
    }
    std::optional<QFont> font(int number) const override
    {
        if (throws)
            throw std::runtime_error("theme query failed");
        const auto it = fonts.find(number);
        // A number without an entry answers nullopt, so a test takes one font away by erasing it
        // from the map.
        if (it == fonts.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<Color> textColor(int number) const override
    {
        // The throws flag is not looked at here: a failing theme still answers its colours.
        const auto it = colours.find(number);
        if (it == colours.end())
            return std::nullopt;
        return it->second;
    }
    bool present = true;
    bool throws = false;
    std::map<int, QFont> fonts;
    std::map<int, Color> colours;
};

QFont Font(const char* family, int size)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSize(size);
    return font;
}

class AppearanceModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto theme = std::make_unique<FakeTheme>();
        // Taken before the move, which leaves theme null. The installed source owns the object and
        // fake only borrows it.
        fake = theme.get();
        previous = SetThemeSource(std::move(theme));
        Reset();
    }
    void TearDown() override { SetThemeSource(std::move(previous)); }

    static void Reset()
    {
        // The markers are values that neither the fake theme nor the fallbacks supply. The menu
        // item font has a size only, no family.
        ThemeSystemFont = ThemeSmallEmphasizedSystemFont = ThemeSmallSystemFont = ThemeViewsFont = "-";
        ThemeSystemFontSize = ThemeSmallEmphasizedSystemFontSize = ThemeSmallSystemFontSize = ThemeViewsFontSize =
            ThemeMenuItemFontSize = -1;
        ThemeTextColorActive = ThemeTextColorInactive = ThemeTextColorPressed = 0x123456;
    }

    void FillTheme()
    {
        // Every size differs, so a value read from the wrong font shows up even where the family
        // is the same.
        fake->fonts = {{kThemeSystemFont, Font("DejaVu Sans", 13)},
                       {kThemeSmallSystemFont, Font("DejaVu Sans", 11)},
                       {kThemeSmallEmphasizedSystemFont, Font("DejaVu Sans", 12)},
                       {kThemeViewsFont, Font("DejaVu Serif", 14)},
                       {kThemeMenuItemFont, Font("DejaVu Sans", 15)}};
        fake->colours = {{kThemeTextColorActive, 0x010101},
                         {kThemeTextColorInactive, 0x020202},
                         {kThemeTextColorPressed, 0x030303}};
    }

    FakeTheme* fake = nullptr;
    std::unique_ptr<ThemeSource> previous;
};

std::int32_t DefaultSize()
{
    // Asked from Qt at run time because the default size depends on the desktop.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSize();
}

TEST_F(AppearanceModuleTest, EmptyIdFillsEveryValue)
{
    FillTheme();
    SetThemeProperties("");
    EXPECT_EQ(ThemeSystemFont, "DejaVu Sans");
    EXPECT_EQ(ThemeSystemFontSize, 13);
    EXPECT_EQ(ThemeSmallSystemFont, "DejaVu Sans");
    EXPECT_EQ(ThemeSmallSystemFontSize, 11);
    EXPECT_EQ(ThemeSmallEmphasizedSystemFont, "DejaVu Sans");
    EXPECT_EQ(ThemeSmallEmphasizedSystemFontSize, 12);
    EXPECT_EQ(ThemeViewsFont, "DejaVu Serif");
    EXPECT_EQ(ThemeViewsFontSize, 14);
    EXPECT_EQ(ThemeMenuItemFontSize, 15);
    EXPECT_EQ(ThemeTextColorActive, 0x010101u);
    EXPECT_EQ(ThemeTextColorInactive, 0x020202u);
    EXPECT_EQ(ThemeTextColorPressed, 0x030303u);
}

TEST_F(AppearanceModuleTest, EachIdRefreshesOnlyItsValuesAndTheMenuSize)
{
    FillTheme();
    struct Row
    {
        const char* id;
        // One flag stands for a group: small covers the small and the small emphasized font, and
        // colours is judged by the active colour alone.
        bool system, small, views, colours;
    };
    // The pair "sysf" and "SYSF" shows that case does not matter, and "what" is an id that belongs
    // to no group.
    const Row rows[] = {
        {"sysf", true, false, false, false}, {"SYSF", true, false, false, false},
        {"ssfn", false, true, false, false}, {"vfnt", false, false, true, false},
        {"thme", false, false, false, true}, {"what", false, false, false, false},
    };
    for (const auto& row : rows) {
        // Without this, values written for an earlier row would count as refreshed by the present
        // one.
        Reset();
        SetThemeProperties(row.id);
        EXPECT_EQ(ThemeSystemFont != "-", row.system) << row.id;
        EXPECT_EQ(ThemeSystemFontSize != -1, row.system) << row.id;
        EXPECT_EQ(ThemeSmallSystemFont != "-", row.small) << row.id;
        EXPECT_EQ(ThemeSmallEmphasizedSystemFontSize != -1, row.small) << row.id;
        EXPECT_EQ(ThemeViewsFont != "-", row.views) << row.id;
        EXPECT_EQ(ThemeViewsFontSize != -1, row.views) << row.id;
        EXPECT_EQ(ThemeTextColorActive != 0x123456u, row.colours) << row.id;
        // Holds for the unknown id too: the menu size is read again whatever the id is.
        EXPECT_EQ(ThemeMenuItemFontSize, 15) << row.id;
    }
}

TEST_F(AppearanceModuleTest, WithoutAThemeEveryValueFallsBack)
{
    FillTheme();
    // The fonts and colours stay filled in, so a theme value turning up below would mean that
    // available() was ignored.
    fake->present = false;
    SetThemeProperties("");
    EXPECT_EQ(ThemeSystemFont, "System");
    // The document font takes this size, so 0 stands for the default size.
    EXPECT_EQ(ThemeSystemFontSize, DefaultSize());
    EXPECT_EQ(ThemeSmallEmphasizedSystemFont, "geneva");
    EXPECT_EQ(ThemeSmallSystemFont, "geneva");
    EXPECT_EQ(ThemeViewsFont, "geneva");
    EXPECT_EQ(ThemeSmallEmphasizedSystemFontSize, 10);
    EXPECT_EQ(ThemeSmallSystemFontSize, 10);
    EXPECT_EQ(ThemeViewsFontSize, 10);
    EXPECT_EQ(ThemeMenuItemFontSize, 0);
    EXPECT_EQ(ThemeTextColorActive, FilterSelectorGlobal::SystemTextColor());
    EXPECT_EQ(ThemeTextColorInactive, 0x888888u);
    EXPECT_EQ(ThemeTextColorPressed, 0x000000u);
}

TEST_F(AppearanceModuleTest, MissingFontsAndSizesTakeTheirFallbacks)
{
    FillTheme();
    fake->fonts.erase(kThemeViewsFont);
    // A font set in pixels still has a size in points.
    QFont pixels(QStringLiteral("DejaVu Sans"));
    // After setPixelSize, pointSize() answers -1, so that number cannot simply be passed on. The
    // size in points depends on the screen resolution, hence the check for more than 0 only.
    pixels.setPixelSize(20);
    fake->fonts[kThemeSmallSystemFont] = pixels;
    SetThemeProperties("");
    EXPECT_EQ(ThemeViewsFont, "geneva");
    EXPECT_EQ(ThemeViewsFontSize, 10);
    EXPECT_EQ(ThemeSmallSystemFont, "DejaVu Sans");
    EXPECT_GT(ThemeSmallSystemFontSize, 0);
}

TEST_F(AppearanceModuleTest, TheGettersAnswerEmptyWhenTheQueryFails)
{
    FillTheme();
    fake->throws = true;
    // Without a second argument the getters turn the exception into "" or 0; with one, as further
    // down, they give that argument back.
    EXPECT_EQ(TBGetThemeFont(kThemeSystemFont), "");
    EXPECT_EQ(TBGetThemeSize(kThemeSystemFont), 0);
    // A theme that cannot be asked counts as no theme: the fallbacks.
    EXPECT_FALSE(HasAppearanceManager());
    EXPECT_EQ(TBGetThemeFont(kThemeSystemFont, "System"), "System");
    EXPECT_EQ(TBGetThemeSize(kThemeSystemFont, 5), 5);
}

TEST_F(AppearanceModuleTest, ThemeFontsAreNamedByTheFamilyTheyResolveTo)
{
    // The result, the source installed until now, is dropped and the fake is destroyed with it, so
    // fake must not be used from here on.
    SetThemeSource(nullptr); // the real desktop theme
    SetThemeProperties("");
    EXPECT_FALSE(ThemeSystemFont.empty());
    EXPECT_GT(ThemeSystemFontSize, 0);
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(ThemeSystemFont)))
        << ThemeSystemFont;
}

TEST_F(AppearanceModuleTest, StartFillsTheCacheAtEveryStart)
{
    SetThemeSource(nullptr);
    // The "-" left by SetUp would pass the check for a non-empty name, so the name is cleared
    // first.
    ThemeSystemFont.clear();
    ThemeSystemFontSize = 0;
    Start();
    EXPECT_FALSE(ThemeSystemFont.empty());
    EXPECT_GT(ThemeSystemFontSize, 0);
}

} // namespace
