#include "errors/core/ErrorReport.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

namespace ErrorReport
{
namespace
{
constexpr char cr = '\r';

std::string FormatTime(const std::tm& local, const char* format)
{
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

// The value of the line "<key>: <number> kB", in bytes.
std::optional<double> MemInfoValue(std::string_view text, std::string_view key)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
            continue;
        std::string_view rest = line.substr(key.size() + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        unsigned long long value = 0;
        const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc())
            return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(next - rest.data()));
        // The kernel writes kB and means KiB; a line without a unit is bytes.
        const bool kilobytes = rest.find("kB") != std::string_view::npos;
        return static_cast<double>(value) * (kilobytes ? 1024.0 : 1.0);
    }
    return std::nullopt;
}
} // namespace

std::string DateAndTime(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return FormatTime(local, "%x") + " - " + FormatTime(local, "%X");
}

std::string FormatMegabytes(double bytes)
{
    const double megabytes = bytes / 1024.0 / 1024.0;
    if (!std::isfinite(megabytes))
        return "0";
    return std::to_string(std::llround(megabytes));
}

std::string Build(std::string_view displayName, std::string_view shortVersion,
                  std::chrono::system_clock::time_point now, const SystemFigures& system,
                  std::string_view message, std::string_view history)
{
    std::string report;
    report.reserve(256 + message.size() + history.size());
    report.append(displayName).append(" ").append(shortVersion).append(" (build 081)") += cr;
    report += cr;
    report.append("Date and time: ").append(DateAndTime(now)) += cr;
    report += cr;
    report.append("OS version: ").append(system.osVersion) += cr;
    report.append("Total physical RAM: ").append(FormatMegabytes(system.physicalRAM)).append(" MB") += cr;
    report.append("Available physical RAM: ").append(FormatMegabytes(system.availableRAM)).append(" MB") += cr;
    report += cr;
    report.append("Error message: ").append(message) += cr;
    report += cr;
    report.append("Error backtrace:") += cr;
    report.append(history);
    return report;
}

std::optional<MemoryFigures> ParseMemInfo(std::string_view text)
{
    const std::optional<double> total = MemInfoValue(text, "MemTotal");
    if (!total)
        return std::nullopt;
    std::optional<double> available = MemInfoValue(text, "MemAvailable");
    if (!available)
        available = MemInfoValue(text, "MemFree");
    return MemoryFigures{*total, available.value_or(0)};
}

MemoryFigures ReadMemInfo(const char* path)
{
    std::ifstream file(path);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseMemInfo(text.str()).value_or(MemoryFigures{});
}
} // namespace ErrorReport
