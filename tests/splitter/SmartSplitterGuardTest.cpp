// Failures inside the bar reach the error guard with the bar's locations.
#include "SplitterTestSupport.h"

#include "errors/core/ErrorException.h"
#include "errors/ErrorWD.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/core/RuntimeException.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A nested bar whose own layout fails.
class FailingSplitter : public SmartSplitter
{
public:
    using SmartSplitter::SmartSplitter;
    // Picks the kind of failure: the bar being moved swallows an IOException from a nested bar and
    // finishes, while an OutOfBoundsException climbs to the caller.
    bool absorbable = false;
    void behave() override
    {
        if (absorbable)
            throw IOException("gone");
        throw OutOfBoundsException("index 7");
    }
};

// Takes the error report instead of showing it, and the quit that follows.
class CapturedReports
{
public:
    // Saves the global error state and puts its own handlers in place. These capture this, which
    // is why the class cannot be copied.
    CapturedReports()
        : savedHooks_(ErrorWD::hooks()),
          savedQuit_(ExceptionHandler::SetQuitHandler([this](int code) { exits.push_back(code); })),
          savedQuitRequested_(ExceptionHandler::quitRequested)
    {
        // Stands in for the modal window: takes the text out of the report field and presses the
        // close button at once, so the test does not wait for a user.
        ErrorWD::hooks().showModal = [this](ErrorWD& window) {
            reports.push_back(window.findChild<QPlainTextEdit*>("EditField1")->toPlainText().toStdString());
            window.findChild<QPushButton*>("closeBTN")->click();
        };
        ErrorWD::hooks().writeFallback = [this](const std::string& report) { reports.push_back(report); };
    }
    // Without this, later tests would call handlers that point at a destroyed object.
    ~CapturedReports()
    {
        ErrorWD::hooks() = savedHooks_;
        ExceptionHandler::SetQuitHandler(savedQuit_);
        ExceptionHandler::quitRequested = savedQuitRequested_;
    }
    CapturedReports(const CapturedReports&) = delete;
    CapturedReports& operator=(const CapturedReports&) = delete;

    std::vector<std::string> reports;
    std::vector<int> exits;

private:
    ErrorWD::Hooks savedHooks_;
    ExceptionHandler::QuitHandler savedQuit_;
    bool savedQuitRequested_;
};

// A bar with a failing nested bar after it.
struct Nested {
    TestWindow window{QSize(1000, 300)};
    SmartSplitter* outer = nullptr;
    FailingSplitter* inner = nullptr;

    // From left to right: canvas 0-300, outer bar 300-310, canvas 310-600, failing bar 600-610.
    // The failing bar is created and registered by hand because it is a subclass, and position()
    // initialises it since its behave() would throw.
    Nested()
    {
        window.Add(ControlKind::Canvas, QRect(0, 0, 300, 300));
        outer = window.AddSplitter(QRect(300, 0, 10, 300));
        window.Add(ControlKind::Canvas, QRect(310, 0, 290, 300));
        inner = new FailingSplitter(window.root);
        inner->setObjectName(QStringLiteral("inner"));
        window.controls->Add(inner, ControlKind::Canvas);
        window.controls->SetBounds(inner, QRect(600, 0, 10, 300));
        inner->position();  // initialised: a vertical bar, like the outer one
        outer->behave();
        outer->attach(inner);
    }
};

// Puts message and locations into one string for a single comparison. The innermost location comes
// first, and a carriage return ends each one. The pointer must hold an exception; rethrowing an
// empty one is undefined.
std::string History(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ErrorException& e) {
        return std::string(e.Message()) + "|" + e.History();
    } catch (...) {
        return "not an ErrorException";
    }
}

TEST(SmartSplitterGuard, AFailureInTheLayoutClimbsWithEveryLocation)
{
    Nested n;
    std::exception_ptr error;
    try {
        n.outer->moveDistance(20, false);
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(History(error),
              "Out of bounds|Error occurred on: SmartSplitter.adjustAttachedControls\r"
              "SmartSplitter.moveDistance\r");
}

// The press, the 20 pixel move and the release go through Qt's event handling, which an exception
// must not cross. The report must hold the same locations plus MouseDrag, here separated by line
// feeds. One report and one quit with code 0 show that the release adds nothing.
TEST(SmartSplitterGuard, AFailureDuringADragReachesTheReportAndNotQt)
{
    Nested n;
    CapturedReports captured;
    n.window.Show();
    SendMouse(*n.outer, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(*n.outer, QEvent::MouseMove, QPoint(25, 5));
    SendMouse(*n.outer, QEvent::MouseButtonRelease, QPoint(5, 5));
    ASSERT_EQ(captured.reports.size(), 1u);
    const std::string& report = captured.reports[0];
    const std::string chain = "Error occurred on: SmartSplitter.adjustAttachedControls\n"
                              "SmartSplitter.moveDistance\nSmartSplitter.MouseDrag";
    EXPECT_NE(report.find("Out of bounds"), std::string::npos) << report;
    EXPECT_NE(report.find(chain), std::string::npos) << report;
    EXPECT_EQ(captured.exits, std::vector<int>{0});
}

// The nested IOException is swallowed on the way, so the bar still gets from 300 to 320 and emits
// Moved once.
TEST(SmartSplitterGuard, AnAbsorbedFailureLetsTheMoveFinish)
{
    Nested n;
    n.inner->absorbable = true;
    QSignalSpy moved(n.outer, &SmartSplitter::Moved);
    n.outer->moveDistance(20, false);
    EXPECT_EQ(n.outer->position(), 320);
    EXPECT_EQ(moved.count(), 1);
}

// Initialisation is tried once. The first failure leaves Initializing set and Initialized clear,
// so the next position() skips that step and fails by itself, which shows as a history without
// initializeSmartSplitter.
TEST(SmartSplitterGuard, ABarInNoWindowFailsOnceInItsInitialisation)
{
    SmartSplitter bar;
    bar.resize(10, 300);
    std::exception_ptr first;
    try {
        bar.position();
    } catch (...) {
        first = std::current_exception();
    }
    EXPECT_EQ(History(first), "NIL object assignment|Error occurred on: SmartSplitter.initializeSmartSplitter\r"
                              "SmartSplitter.position\r");
    EXPECT_TRUE(SmartSplitterProbe::Initializing(bar));
    EXPECT_FALSE(SmartSplitterProbe::Initialized(bar));
    std::exception_ptr second;
    try {
        bar.position();
    } catch (...) {
        second = std::current_exception();
    }
    // No second attempt at the initialisation: the failure is the position's own.
    EXPECT_EQ(History(second), "NIL object assignment|Error occurred on: SmartSplitter.position\r");
}

TEST(SmartSplitterGuard, AFailureInTheOwnersOpenHandlerPassesTheBar)
{
    TestWindow window;
    SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300));
    // Open is emitted inside the initialisation that the first behave() runs. The handler is
    // called directly, so its exception travels back through the signal and picks up the bar's two
    // locations.
    QObject::connect(bar, &SmartSplitter::Open, bar, [] { throw NilObjectException(); });
    std::exception_ptr error;
    try {
        bar->behave();
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(History(error), "NIL object assignment|Error occurred on: SmartSplitter.initializeSmartSplitter\r"
                              "SmartSplitter.behave\r");
}

// The two offsets start with different values and both are checked, so a setter that fails must
// neither clear its own offset nor touch the other.
TEST(SmartSplitterGuard, ANilControlGivenToAnOffsetSetterLeavesTheOffset)
{
    struct Case {
        const char* name;
        bool max;
        const char* history;
    };
    const Case cases[] = {
        {"min", false, "NIL object assignment|Error occurred on: SmartSplitter.setMinLimitOffset(rectControl)\r"},
        {"max", true, "NIL object assignment|Error occurred on: SmartSplitter.setMaxLimitOffset(rectControl)\r"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300));
        bar->setMinLimitOffset(12);
        bar->setMaxLimitOffset(34);
        std::exception_ptr error;
        try {
            // The casts choose the overload that takes a control instead of a number.
            if (row.max)
                bar->setMaxLimitOffset(static_cast<QWidget*>(nullptr));
            else
                bar->setMinLimitOffset(static_cast<QWidget*>(nullptr));
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(History(error), row.history);
        EXPECT_EQ(bar->MinLimitOffset, 12);
        EXPECT_EQ(bar->MaxLimitOffset, 34);
    }
}

// The offsets are distances from the limits, here -10 and 1000. The marker ends at 150, so the
// minimum offset is 160 and the bar stops at -10 + 160 = 150. The far marker starts at 800, so the
// maximum offset is 210 and the bar stops at 1000 - 210 = 790, with its far edge on 800.
TEST(SmartSplitterGuard, TheOffsetSettersForAControl)
{
    TestWindow window(QSize(1000, 300));
    QWidget* left = window.Add(ControlKind::Canvas, QRect(0, 0, 300, 300));
    SmartSplitter* bar = window.AddSplitter(QRect(300, 0, 10, 300), [](SmartSplitter& s) {
        s.StopAtMinOffset = true;
        s.StopAtMaxOffset = true;
    });
    QWidget* right = window.Add(ControlKind::Canvas, QRect(310, 0, 690, 300));
    QWidget* marker = window.Add(ControlKind::Canvas, QRect(100, 0, 50, 20));
    QWidget* farMarker = window.Add(ControlKind::Canvas, QRect(800, 0, 50, 20));
    bar->behave();
    (void)left;
    (void)right;
    bar->setMinLimitOffset(marker);
    EXPECT_EQ(bar->MinLimitOffset, 150 - -10);  // stops with its near edge on the marker's far edge
    bar->setMaxLimitOffset(farMarker);
    EXPECT_EQ(bar->MaxLimitOffset, 1000 + 10 - 800);  // its far edge touches the marker
    bar->setPosition(0);
    EXPECT_EQ(bar->position(), 150);
    bar->setPosition(1000);
    EXPECT_EQ(bar->position(), 790);
    // Negative offsets are raised to 0.
    bar->setMinLimitOffset(-5);
    EXPECT_EQ(bar->MinLimitOffset, 0);
}

}  // namespace
