/*
 * Checks how the error report text is built: its exact layout, the date and memory formats, and
 * the parsing of memory figures from meminfo text. Time, system figures and history are passed in
 * as arguments, so the layout can be compared byte by byte. The fixture pins time zone and time
 * locale first, because the date text depends on both. Only the last test reads files, ending with
 * the machine's real figures.
 */
#include "errors/core/ErrorReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono;

// Dates in UTC and the C library's plain time forms, so that the texts are
// the same on every machine.
class ErrorReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // The C library takes up the changed TZ value for certain only after this call.
        tzset();
        // In the C locale the date is month/day/two-digit year and the time uses 24 hours, the
        // forms expected below.
        std::setlocale(LC_TIME, "C");
    }
};

// 2 January 2024, 13:04:05 UTC, which the tests expect as "01/02/24 - 13:04:05".
const system_clock::time_point kNow = sys_days{2024y / January / 2} + 13h + 4min + 5s;
constexpr double kMiB = 1024.0 * 1024.0;

// Where two texts first differ, to make a failing row readable.
std::string FirstDifference(const std::string& got, const std::string& want)
{
    // Stops at the end of the shorter text, so if one text is a prefix of the other, the result is
    // the shorter one's length.
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "first difference at byte " + std::to_string(i);
}

TEST_F(ErrorReportTest, ReportHasTheExactLayout)
{
    // The fraction is deliberate: 100.4 MB must appear as 100 in the report.
    const ErrorReport::SystemFigures system{"Debian GNU/Linux 12 (bookworm), kernel 6.1.0", 512 * kMiB,
                                            100.4 * kMiB};
    const std::string report =
        ErrorReport::Build("Sivlo", "1.0", kNow, system, "Out of bounds",
                           "Error occurred on: TFSortLines.QuickSort\rTextCleaner.setText\rMainWindow.Action\r");
    const std::string expected = "Sivlo 1.0 (build 081)\r"
                                 "\r"
                                 "Date and time: 01/02/24 - 13:04:05\r"
                                 "\r"
                                 "OS version: Debian GNU/Linux 12 (bookworm), kernel 6.1.0\r"
                                 "Total physical RAM: 512 MB\r"
                                 "Available physical RAM: 100 MB\r"
                                 "\r"
                                 "Error message: Out of bounds\r"
                                 "\r"
                                 "Error backtrace:\r"
                                 "Error occurred on: TFSortLines.QuickSort\r"
                                 "TextCleaner.setText\r"
                                 "MainWindow.Action\r";
    EXPECT_EQ(report, expected) << FirstDifference(report, expected);
}

TEST_F(ErrorReportTest, ReportKeepsTheMessageAndHistoryAsTheyAre)
{
    const ErrorReport::SystemFigures system{"OS", 0, 0};
    const std::string report =
        ErrorReport::Build("Sivlo", "1.0", kNow, system, "Unknown exception", "Error occurred on: Backtrace not available\r");
    EXPECT_NE(report.find("\rError message: Unknown exception\r\rError backtrace:\r"
                          "Error occurred on: Backtrace not available\r"),
              std::string::npos);
    EXPECT_EQ(report.back(), '\r');
    // Line ends are carriage returns alone, the last line included.
    EXPECT_EQ(report.find('\n'), std::string::npos);
}

TEST_F(ErrorReportTest, DateAndTimeJoinsTheTwoForms)
{
    EXPECT_EQ(ErrorReport::DateAndTime(kNow), "01/02/24 - 13:04:05");
    // Day 31 cannot be a month, so this value shows that the month comes first, and 1999 shows the
    // year cut to two digits.
    EXPECT_EQ(ErrorReport::DateAndTime(sys_days{1999y / December / 31} + 23h + 59min + 59s),
              "12/31/99 - 23:59:59");
}

TEST_F(ErrorReportTest, MemoryIsShownInWholeMegabytes)
{
    struct Row
    {
        const char* name;
        double bytes;
        const char* expected;
    };
    // The value is divided by 1024 * 1024 and rounded to the nearest whole number, halves upwards:
    // 512.5 gives 513, and 1000 bytes, about 0.001 MB, give 0. Not-a-number must also give a plain
    // 0.
    const std::vector<Row> rows = {
        {"exactly_512", 512 * kMiB, "512"},
        {"fraction_below_half_rounds_down", 512.4 * kMiB, "512"},
        {"half_rounds_up", 512.5 * kMiB, "513"},
        {"fraction_above_half_rounds_up", 511.6 * kMiB, "512"},
        {"no_thousands_separator", 16384 * kMiB, "16384"},
        {"less_than_half_a_megabyte", 1000, "0"},
        {"zero", 0, "0"},
        {"not_a_number", std::nan(""), "0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ErrorReport::FormatMegabytes(row.bytes), row.expected) << row.name;
}

TEST_F(ErrorReportTest, MemInfoGivesTotalAndAvailableBytes)
{
    struct Row
    {
        const char* name;
        const char* text;
        bool parsed;
        double total;
        double available;
    };
    // Figures in kB are multiplied by 1024. Without a MemAvailable line, MemFree takes its place:
    // 1024 kB gives 1048576 bytes. A missing or unreadable total makes the whole result empty.
    const std::vector<Row> rows = {
        {"kernel_layout", "MemTotal:       16318412 kB\nMemFree:          812344 kB\nMemAvailable:    9437184 kB\n",
         true, 16318412.0 * 1024, 9437184.0 * 1024},
        {"old_kernel_without_available", "MemTotal: 524288 kB\nMemFree: 1024 kB\n", true, 524288.0 * 1024,
         1024.0 * 1024},
        {"tabs_and_last_line_unterminated", "MemAvailable:\t2048 kB\nMemTotal:\t4096 kB", true, 4096.0 * 1024,
         2048.0 * 1024},
        {"similar_key_is_not_taken", "MemTotalX: 1 kB\nMemTotal: 2 kB\nMemAvailable: 1 kB\n", true, 2048, 1024},
        {"missing_total", "MemFree: 1024 kB\n", false, 0, 0},
        {"damaged_number", "MemTotal: lots kB\n", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Row& row : rows) {
        const auto figures = ErrorReport::ParseMemInfo(row.text);
        ASSERT_EQ(figures.has_value(), row.parsed) << row.name;
        // Rows that must not parse end here, as there are no figures to compare.
        if (!figures)
            continue;
        // Exact comparison is fine for these doubles, since whole numbers of this size are
        // represented without rounding.
        EXPECT_EQ(figures->totalBytes, row.total) << row.name;
        EXPECT_EQ(figures->availableBytes, row.available) << row.name;
    }
}

TEST_F(ErrorReportTest, ReadMemInfoReadsAFileAndGivesZerosWhenItCannot)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "sivlo-meminfo-test";
    {
        // The inner block closes the stream, so the text is on disk before it is read back.
        std::ofstream file(path);
        file << "MemTotal: 1048576 kB\nMemAvailable: 524288 kB\n";
    }
    const ErrorReport::MemoryFigures figures = ErrorReport::ReadMemInfo(path.c_str());
    std::filesystem::remove(path);
    // 1048576 kB are 1024 MB, and 524288 kB are 512 MB.
    EXPECT_EQ(ErrorReport::FormatMegabytes(figures.totalBytes), "1024");
    EXPECT_EQ(ErrorReport::FormatMegabytes(figures.availableBytes), "512");

    // An unreadable file gives zeros and no exception, so a report can still be built without
    // memory figures.
    const ErrorReport::MemoryFigures missing = ErrorReport::ReadMemInfo("/nonexistent/meminfo");
    EXPECT_EQ(missing.totalBytes, 0);
    EXPECT_EQ(missing.availableBytes, 0);

    // This machine's own figures are there and plausible.
    const ErrorReport::MemoryFigures real = ErrorReport::ReadMemInfo();
    // Real values differ between machines, so only their sign and order are checked.
    EXPECT_GT(real.totalBytes, 0);
    EXPECT_LE(real.availableBytes, real.totalBytes);
}
} // namespace
