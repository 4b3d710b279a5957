/*
 * Renders the statistics window and the find panel and saves each as a PNG; both tests are skipped
 * unless the folder variable is set. The Globals are assigned before Shared(), because a newly
 * built window takes its place, height and reading speed from them. One test measures a real text
 * area, the other hands finished results straight to the window. Each closes its windows and
 * flushes deferred deletions before it ends.
 */
#include "controls/SelectAllTextArea.h"
#include "panels/FindWindow.h"
#include "panels/StatWD.h"
#include "prefs/core/GlobalsSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Writes what a user sees of the statistics window and the Find & Replace
// panel, for a person to look at:
// SIVLO_SCREENSHOT_DIR=/some/folder ctest -R PanelsScreenshot
TEST(PanelsScreenshot, StatisticsAndFind)
{
    const QString folder = qEnvironmentVariable("SIVLO_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "set SIVLO_SCREENSHOT_DIR to write the screenshots";

    Globals::StatWDLeft = 40;
    Globals::StatWDTop = 40;
    Globals::StatWDHeight = 640;
    Globals::ReadingSpeedIndex = 4;
    auto area = std::make_unique<SelectAllTextArea>();
    // Mixes CRLF, LF and a lone CR with accents, a tab and an emoji, and repeats words so that the
    // frequency list has rows.
    area->SetText("The cat and the dog and THE end.\r\nA café, a naïve idea, and the e-mail.\n"
                  "Tabs\tand spaces; 😀 emoji; the end again\r");
    area->SetSelStart(4);
    // From offset 4, 28 characters reach offset 32, just past "end." and before the CRLF.
    area->SetSelLength(28);
    StatWD* stats = StatWD::Shared();
    stats->SetMainField(area.get());
    stats->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stats));
    stats->UpdateStatsThreaded();
    // The wait only ends the computations; their results still sit in the event queue until
    // processEvents() delivers them.
    stats->WaitForComputations();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(stats->grab().save(QDir(folder).filePath(QStringLiteral("panels-statistics.png"))));

    Globals::FindWDLeft = 360;
    Globals::FindWDTop = 40;
    FindWindow* find = FindWindow::Shared();
    find->ShowFields({"colou?r", "colour", true, true, false});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(find));
    ASSERT_TRUE(find->grab().save(QDir(folder).filePath(QStringLiteral("panels-find.png"))));

    find->close();
    stats->close();
    // Destroys the closed statistics window while the text area it measures still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The statistics window with the largest figures a text can give (one line
// of 2^31 - 1 characters, half of them blanks), read at 100 words a minute.
TEST(PanelsScreenshot, StatisticsLargestFigures)
{
    const QString folder = qEnvironmentVariable("SIVLO_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "set SIVLO_SCREENSHOT_DIR to write the screenshots";

    constexpr std::int64_t kChars = 2147483647;
    Globals::StatWDLeft = 40;
    Globals::StatWDTop = 40;
    Globals::StatWDHeight = 640;
    Globals::ReadingSpeedIndex = 0;
    StatWD* stats = StatWD::Shared();
    stats->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stats));
    // 1,073,741,823 blanks and 1,073,741,824 one-letter words add up to kChars.
    stats->FiguresReady(0, {kChars, kChars / 2, kChars / 2 + 1, 1});
    stats->CursorReady(0, {true, true, kChars / 2 + 1});
    stats->FrequencyReady(0, {{kChars / 2 + 1, "a"}, {2, "b"}});
    QCoreApplication::processEvents();
    ASSERT_TRUE(stats->grab().save(QDir(folder).filePath(QStringLiteral("statistics-largest-figures.png"))));
    stats->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
