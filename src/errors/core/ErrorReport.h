#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The plain-text error report that the report window shows and saves. Lines
// end with a carriage return; the text is English and fixed apart from the
// date and time, which follow the C library's time locale (the user's, once
// the application has set it up).
namespace ErrorReport
{
// What the report says about the machine. Memory sizes are bytes.
struct SystemFigures
{
    std::string osVersion;
    double physicalRAM = 0;
    double availableRAM = 0;
};

// The report of an error with `message` and `history`, for the application
// named `displayName` at `shortVersion`, made at `now` (local time).
std::string Build(std::string_view displayName, std::string_view shortVersion,
                  std::chrono::system_clock::time_point now, const SystemFigures& system,
                  std::string_view message, std::string_view history);

// "<short date> - <long time>" of `now` in local time.
std::string DateAndTime(std::chrono::system_clock::time_point now);

// Bytes as whole megabytes: divided by 1024 twice, rounded to the nearest
// whole number, no separators ("512").
std::string FormatMegabytes(double bytes);

struct MemoryFigures
{
    double totalBytes = 0;
    double availableBytes = 0;
};

// MemTotal and MemAvailable of a /proc/meminfo text (kernels before 3.14 lack
// MemAvailable: MemFree stands in). Nothing when MemTotal is missing.
std::optional<MemoryFigures> ParseMemInfo(std::string_view text);

// The kernel's figures; zeros when they cannot be read, since the report must
// still be made.
MemoryFigures ReadMemInfo(const char* path = "/proc/meminfo");
} // namespace ErrorReport
