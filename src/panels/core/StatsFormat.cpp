/*
 * Turns statistics figures into display text by way of small number masks. Format splits a mask
 * into literal prefix, number part and literal suffix, then builds the digits, sign and separators
 * itself. Average and ReadingTime go through it with fixed masks, while Count works on integer
 * digits directly. No state is kept between calls.
 */
#include "panels/core/StatsFormat.h"

#include <cmath>
#include <cstdio>

namespace {

bool IsNumberSign(char c)
{
    return c == '#' || c == '0' || c == ',' || c == '.';
}

// The mask's literal text from `from` up to the number part or the end;
// backslashes dropped before the characters they make literal.
std::string Literal(std::string_view mask, std::size_t& at, bool stopAtNumber)
{
    std::string out;
    while (at < mask.size()) {
        const char c = mask[at];
        if (c == '\\') {
            if (at + 1 < mask.size()) out.push_back(mask[at + 1]);
            at += 2;
            continue;
        }
        if (stopAtNumber && IsNumberSign(c)) break;
        out.push_back(c);
        ++at;
    }
    return out;
}

} // namespace

int StatsFormat::SpeedIndex(std::int64_t savedIndex)
{
    // The range check is made in 64 bits, before the cast, so a huge saved value can't wrap into a
    // valid index.
    if (savedIndex >= 0 && savedIndex < static_cast<std::int64_t>(kReadingSpeeds.size()))
        return static_cast<int>(savedIndex);
    return kDefaultSpeedIndex;
}

std::string StatsFormat::Format(double value, std::string_view mask, const Separators& separators)
{
    std::size_t at = 0;
    const std::string prefix = Literal(mask, at, true);
    const std::size_t numberStart = at;
    while (at < mask.size() && IsNumberSign(mask[at]))
        ++at;
    const std::string_view number = mask.substr(numberStart, at - numberStart);
    // Number signs after the number part count as plain text here, since the suffix runs to the
    // end of the mask.
    const std::string suffix = Literal(mask, at, false);

    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    // "###,###.00" gives decimals 2, minimumWhole 0 and grouped true.
    int decimals = 0;
    int minimumWhole = 0;
    if (point != std::string_view::npos)
        for (char c : number.substr(point + 1))
            decimals += c == '#' || c == '0';
    for (char c : whole)
        minimumWhole += c == '0';
    const bool grouped = whole.find(',') != std::string_view::npos;

    // NaN and infinities read as zero; their text would otherwise be grouped like digits.
    if (!std::isfinite(value)) value = 0;
    // The largest double has 309 whole digits, so there is room left for 89 decimals.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(value));
    std::string_view all(digits);
    const std::size_t dot = all.find('.');
    std::string wholeDigits(all.substr(0, dot));
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : all.substr(dot + 1);
    while (static_cast<int>(wholeDigits.size()) < minimumWhole)
        wholeDigits.insert(wholeDigits.begin(), '0');
    // The sign depends on the rounded digits: with two decimals, -0.004 reads "0.00" but -0.5
    // reads "-0.50".
    const bool negative = value < 0 && wholeDigits.find_first_not_of('0') != std::string::npos;
    const bool negativeFraction = value < 0 && fraction.find_first_not_of('0') != std::string_view::npos;

    std::string out = prefix;
    if (negative || negativeFraction) out.push_back('-');
    for (std::size_t k = 0; k < wholeDigits.size(); ++k) {
        // A separator goes in where a multiple of three digits remains: 1234567 gets one at k = 1
        // and k = 4.
        if (grouped && k > 0 && (wholeDigits.size() - k) % 3 == 0) out += separators.group;
        out.push_back(wholeDigits[k]);
    }
    if (decimals > 0) {
        out += separators.decimal;
        out += fraction;
    }
    out += suffix;
    return out;
}

std::string StatsFormat::Count(std::int64_t value, const Separators& separators)
{
    // Whole numbers are grouped from their own digits, so counts beyond the
    // exact range of a double still read right.
    const bool negative = value < 0;
    // Adding 1 before negating keeps the lowest int64 from overflowing; the unsigned 1 then
    // restores its magnitude.
    const std::string digits = std::to_string(negative ? -(value + 1) + std::uint64_t{1} : std::uint64_t(value));
    std::string out;
    if (negative) out.push_back('-');
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += separators.group;
        out.push_back(digits[k]);
    }
    return out;
}

std::string StatsFormat::Average(double value, const Separators& separators)
{
    return Format(value, kAverageMask, separators);
}

std::int64_t StatsFormat::ReadingMinutes(std::int64_t words, int speed)
{
    if (words <= 0 || speed <= 0) return 0;
    // Rounds up: at speed 200, 400 words give 599 / 200 = 2 and 401 give 600 / 200 = 3.
    return (words + speed - 1) / speed;
}

std::string StatsFormat::ReadingTime(std::int64_t words, int speed, const Separators& separators)
{
    const std::int64_t minutes = ReadingMinutes(words, speed);
    // One minute covers 1 to `speed` words, and only exactly `speed` leaves no remainder: at 200,
    // 150 words read "<1 min." and 200 read "1 min.".
    const bool underAMinute = minutes == 1 && speed > 0 && words % speed != 0;
    return Format(static_cast<double>(minutes), underAMinute ? kUnderMinutesMask : kMinutesMask, separators);
}
