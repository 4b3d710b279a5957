/*
 * Checks how StatsFormat turns counts, averages and reading times into display text, and how a
 * saved speed index is brought into range. Tables run the masks and the minute rounding with the
 * default separators, and single cases add other separators and very large integers. The tests
 * hold no shared state beyond constant tables.
 */
#include "panels/core/StatsFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MaskCase
{
    const char* name;
    double value;
    const char* mask;
    std::string expected;
};

// A 0 in a mask forces a digit, so 7 under "000" gives "007", while # shows only digits that are
// there. A backslash makes the next character literal: the last text mask prints "# " before the
// 5. Decimals are rounded to the mask's places, 1234.567 giving "1,234.57".
const std::vector<MaskCase> kMasks = {
    {"count_zero", 0, StatsFormat::kCountMask, "0"},
    {"count_small", 11, StatsFormat::kCountMask, "11"},
    {"count_grouped", 12345, StatsFormat::kCountMask, "12,345"},
    {"count_grouped_twice", 1234567, StatsFormat::kCountMask, "1,234,567"},
    {"average_zero", 0, StatsFormat::kAverageMask, "0.00"},
    {"average_two_decimals", 2.5, StatsFormat::kAverageMask, "2.50"},
    {"average_rounded", 1234.567, StatsFormat::kAverageMask, "1,234.57"},
    {"average_below_one", 0.126, StatsFormat::kAverageMask, "0.13"},
    {"minutes_zero", 0, StatsFormat::kMinutesMask, "0 min."},
    {"minutes_three", 3, StatsFormat::kMinutesMask, "3 min."},
    {"minutes_grouped", 1234, StatsFormat::kMinutesMask, "1,234 min."},
    {"under_minutes", 1, StatsFormat::kUnderMinutesMask, "<1 min."},
    {"required_digits", 7, "000", "007"},
    {"literal_text_around", 5, "\\#\\ ## items", "# 5 items"},
    {"negative", -1234.5, StatsFormat::kAverageMask, "-1,234.50"},
};

TEST(StatsFormat, Masks)
{
    for (const MaskCase& c : kMasks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatsFormat::Format(c.value, c.mask), c.expected);
    }
}

TEST(StatsFormat, UsersSeparators)
{
    // The grouping separator comes first, then the decimal one.
    const StatsFormat::Separators german{".", ","};
    EXPECT_EQ(StatsFormat::Format(1234.5, StatsFormat::kAverageMask, german), "1.234,50");
    EXPECT_EQ(StatsFormat::Count(1234567, german), "1.234.567");
    // This separator is three bytes long in UTF-8, so a separator cannot be treated as a single
    // char.
    const StatsFormat::Separators french{"\u202F", ","};
    EXPECT_EQ(StatsFormat::ReadingTime(123400, 100, french), "1\u202F234 min.");
}

TEST(StatsFormat, CountsBeyondADouble)
{
    // This is 2^53 + 1, which a double cannot hold; passing through one would end in 992.
    EXPECT_EQ(StatsFormat::Count(9007199254740993), "9,007,199,254,740,993");
    EXPECT_EQ(StatsFormat::Count(-42), "-42");
    // The smallest value has no positive counterpart in 64 bits, so plain negation would overflow.
    EXPECT_EQ(StatsFormat::Count(INT64_MIN), "-9,223,372,036,854,775,808");
}

struct ReadingCase
{
    std::int64_t words;
    int speed;
    std::int64_t minutes;
    std::string shown;
};

// Minutes round up: 181 words at 180 give 2. Both 179 and 180 words give 1 minute, but only 179
// shows "<1 min.", so the text depends on the words and not on the minutes alone.
const std::vector<ReadingCase> kReading = {
    {0, 180, 0, "0 min."},     {1, 180, 1, "<1 min."},   {179, 180, 1, "<1 min."}, {180, 180, 1, "1 min."},
    {181, 180, 2, "2 min."},   {360, 180, 2, "2 min."},  {150, 200, 1, "<1 min."}, {200, 200, 1, "1 min."},
    {201, 200, 2, "2 min."},   {200, 100, 2, "2 min."},  {2, 100, 1, "<1 min."},   {299, 300, 1, "<1 min."},
    {123400, 100, 1234, "1,234 min."},
};

TEST(StatsFormat, ReadingTime)
{
    for (const ReadingCase& c : kReading) {
        SCOPED_TRACE(std::to_string(c.words) + " words at " + std::to_string(c.speed));
        EXPECT_EQ(StatsFormat::ReadingMinutes(c.words, c.speed), c.minutes);
        EXPECT_EQ(StatsFormat::ReadingTime(c.words, c.speed), c.shown);
    }
}

TEST(StatsFormat, SpeedIndex)
{
    EXPECT_EQ(StatsFormat::kReadingSpeeds[StatsFormat::kDefaultSpeedIndex], 180);
    EXPECT_EQ(StatsFormat::kReadingSpeeds[10], 300);
    for (std::int64_t saved : {0, 4, 10})
        EXPECT_EQ(StatsFormat::SpeedIndex(saved), saved);
    // Indexes on either side of 0 to 10 fall back to 4.
    for (std::int64_t saved : {-1, 11, 1000})
        EXPECT_EQ(StatsFormat::SpeedIndex(saved), 4);
}

} // namespace
