#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// How the statistics window writes its figures: the number masks, the
// reading speeds and the reading-time rule.
//
// A mask is a number part made of "#" (a digit shown only where the number
// has one), "0" (a digit always shown), "," (group the whole part by
// thousands) and "." (the decimal point; as many decimals as digit signs follow
// it), with literal text before and after it; a backslash makes the character
// after it literal. A number's whole part always shows at least one digit, so
// zero reads "0", "0.00" and "0 min.".
// The user's thousands separator and decimal point.
struct StatsNumberSeparators
{
    std::string group = ",";
    std::string decimal = ".";
};

class StatsFormat
{
public:
    using Separators = StatsNumberSeparators;

    static constexpr const char* kCountMask = "###,###";
    static constexpr const char* kAverageMask = "###,###.00";
    static constexpr const char* kMinutesMask = "#,###\\ \\m\\i\\n\\.";
    static constexpr const char* kUnderMinutesMask = "\\<#,###\\ \\m\\i\\n\\.";

    // The reading speeds offered, in words per minute; the one at
    // kDefaultSpeedIndex is chosen when the saved choice is none of them.
    static constexpr std::array<int, 11> kReadingSpeeds = {100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300};
    static constexpr int kDefaultSpeedIndex = 4;

    // The index shown for a saved choice: the choice itself when it is one of
    // the speeds, else kDefaultSpeedIndex.
    static int SpeedIndex(std::int64_t savedIndex);

    static std::string Format(double value, std::string_view mask, const Separators& separators = {});

    static std::string Count(std::int64_t value, const Separators& separators = {});
    static std::string Average(double value, const Separators& separators = {});

    // Whole minutes to read `words` at `speed` words per minute, rounded up.
    static std::int64_t ReadingMinutes(std::int64_t words, int speed);
    // The reading time as the window shows it: "<1 min." when there are
    // fewer words than one minute's worth, else the minutes ("0 min.",
    // "1 min.", "2 min.", "1,234 min.").
    static std::string ReadingTime(std::int64_t words, int speed, const Separators& separators = {});
};
