// Long work on a worker thread with the progress window (ProgressWork), the
// work held by the test until the window has been seen, so that nothing here
// depends on how fast the machine is.

#include "controls/ProgressWork.h"

#include "engine/strings/WorkProgress.h"
#include "WaitLimits.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

const ProgressWork::Captions kCaptions{QStringLiteral("Working"), QStringLiteral("Working on it"),
                                       QStringLiteral("Stop")};

QProgressDialog* ShownProgressWindow()
{
    auto* window = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    return window && window->isVisible() ? window : nullptr;
}

// Runs `act` once the progress window is up, from the event loop that Run
// keeps; a timer of its own, gone with this object, so that nothing runs
// after a test in which no window came.
class WhenShown
{
public:
    explicit WhenShown(std::function<void(QProgressDialog&)> act)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this, act = std::move(act)] {
            QProgressDialog* window = nullptr;
            if (QTest::qWaitFor([&] { return (window = ShownProgressWindow()) != nullptr; }, kSettleTimeoutMs)) {
                seen = true;
                act(*window);
            }
        });
        timer_.start(0);
    }
    bool seen = false;

private:
    QTimer timer_;
};

class ProgressWorkTest : public ::testing::Test
{
protected:
    void SetUp() override { near.show(); }
    void TearDown() override { ProgressWork::quietWait = ProgressWork::kQuietWait; }

    QWidget near;
};

// Work that ends at once is simply waited for: no window, and the event loop
// does not run meanwhile (a timer due at once has not fired).
TEST_F(ProgressWorkTest, ShortWorkRunsWithoutTheEventLoop)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    WorkProgress progress(1);
    bool ran = false;
    ProgressWork::Run(&near, progress, kCaptions, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(fired);
    EXPECT_EQ(ShownProgressWindow(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

// Work that lasts brings up the window, modal to the whole program, with its
// captions; the bar follows the progress; the window goes when the work ends.
TEST_F(ProgressWorkTest, LongWorkShowsTheWindowUntilItEnds)
{
    ProgressWork::quietWait = std::chrono::milliseconds(0);
    WorkProgress progress(1000);
    std::atomic<bool> release{false};
    QString title, label, cancel;
    bool modalToAll = false;
    int bar = -1;
    WhenShown shown([&](QProgressDialog& window) {
        title = window.windowTitle();
        label = window.labelText();
        if (QPushButton* button = window.findChild<QPushButton*>())
            cancel = button->text();
        modalToAll = window.windowModality() == Qt::ApplicationModal;
        progress.Reached(500);
        (void)QTest::qWaitFor([&] { return window.value() == 500; }, kSettleTimeoutMs);
        bar = window.value();
        release = true;
    });
    ProgressWork::Run(&near, progress, kCaptions, [&] {
        while (!release)
            std::this_thread::yield();
    });
    EXPECT_TRUE(shown.seen);
    EXPECT_EQ(title, kCaptions.title);
    EXPECT_EQ(label, kCaptions.label);
    EXPECT_EQ(cancel, kCaptions.cancel);
    EXPECT_TRUE(modalToAll);
    EXPECT_EQ(bar, 500);
    EXPECT_FALSE(progress.StopRequested());
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

// Cancel asks the work to stop; Run returns once it has.
TEST_F(ProgressWorkTest, CancelAsksTheWorkToStop)
{
    ProgressWork::quietWait = std::chrono::milliseconds(0);
    WorkProgress progress(1);
    WhenShown shown([](QProgressDialog& window) {
        if (QPushButton* button = window.findChild<QPushButton*>())
            QTest::mouseClick(button, Qt::LeftButton);
    });
    bool stopped = false;
    ProgressWork::Run(&near, progress, kCaptions, [&] {
        while (!progress.StopRequested())
            std::this_thread::yield();
        stopped = true;
    });
    EXPECT_TRUE(shown.seen);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

// A failure of the work comes out of Run, after the window has gone.
TEST_F(ProgressWorkTest, AFailureOfTheWorkComesOutOfRun)
{
    ProgressWork::quietWait = std::chrono::milliseconds(0);
    WorkProgress progress(1);
    std::atomic<bool> release{false};
    WhenShown shown([&](QProgressDialog&) { release = true; });
    EXPECT_THROW(ProgressWork::Run(&near, progress, kCaptions,
                                   [&] {
                                       while (!release)
                                           std::this_thread::yield();
                                       throw std::runtime_error("failed");
                                   }),
                 std::runtime_error);
    EXPECT_TRUE(shown.seen);
    EXPECT_EQ(ShownProgressWindow(), nullptr);
}

} // namespace
