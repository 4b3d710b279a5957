// Runs under its own GuardedApplication, so this test has its own main.
#include "ErrorTestSupport.h"
#include "TemporaryHome.h"

#include "app/AppIdentity.h"
#include "errors/core/ErrorException.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/GuardedApplication.h"
#include "errors/core/RuntimeException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace
{
// An object whose event handler fails the way the test asks.
class FailingObject : public QObject
{
public:
    explicit FailingObject(std::function<void()> failure) : failure(std::move(failure)) {}

    bool event(QEvent* event) override
    {
        // Other event types, such as those Qt sends by itself, pass through unharmed. When the
        // failure throws, the base class call below is skipped.
        if (event->type() == QEvent::User)
            failure();
        return QObject::event(event);
    }

private:
    std::function<void()> failure;
};

void SendUserEvent(QObject& receiver)
{
    // sendEvent runs the receiver before it returns, so an event on the stack is enough and any
    // exception would surface in the caller.
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
}

TEST(GuardedApplicationTest, AnExceptionLeavingAnEventHandlerIsReportedAndStopsThere)
{
    struct Row
    {
        const char* name;
        std::function<void()> failure;
        bool reported;
        const char* message;
        const char* history;
    };
    const std::vector<Row> rows = {
        {"known_kind", [] { throw std::out_of_range("x"); }, true, "Out of bounds",
         "Error occurred on: Backtrace not available\n"},
        {"program_error",
         [] { ExceptionHandler::HandleException(std::make_exception_ptr(NilObjectException()), true, "Test.Event"); },
         true, "NIL object assignment", "Error occurred on: Test.Event\n"},
        {"absorbed_kind", [] { throw IOException("disk"); }, false, nullptr, nullptr},
        {"not_a_std_exception", [] { throw 7; }, false, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        // There is no fixture here, so each row makes its own hooks and starts with empty lists.
        ScopedErrorHooks hooks;
        FailingObject receiver(row.failure);
        // Delivery passes through the running application object, which has to stop the exception
        // before it gets back to this call.
        EXPECT_NO_THROW(SendUserEvent(receiver)) << row.name;
        ASSERT_EQ(hooks.shown.size(), row.reported ? 1u : 0u) << row.name;
        if (!row.reported)
            continue;
        EXPECT_EQ(hooks.shown[0].message, row.message) << row.name;
        EXPECT_NE(hooks.shown[0].report.find(std::string("Error backtrace:\n") + row.history), std::string::npos)
            << row.name;
        EXPECT_EQ(hooks.exits, std::vector<int>{0}) << row.name;
    }
}

TEST(GuardedApplicationTest, AnErrorFromAnotherThreadIsReportedOnTheGuiThread)
{
    ScopedErrorHooks hooks;
    std::thread worker([] { GuardedApplication::RouteUnhandled(std::make_exception_ptr(std::bad_alloc())); });
    // After the join the worker has certainly handed over its error, so the empty list checked
    // next shows that the report is waiting and not merely late.
    worker.join();
    EXPECT_TRUE(hooks.shown.empty()) << "not shown on the worker";
    // Runs the work queued for this thread, and the report appears only now.
    QCoreApplication::processEvents();
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(hooks.shown[0].message, "Out of memory");
}

// Runs last: it leaves the event loop.
TEST(GuardedApplicationTest, ZZ_QuitAfterAReportLeavesTheEventLoopWithCodeZero)
{
    // The application's own quit: no recording hooks here.
    ExceptionHandler::quitRequested = true;
    // QCoreApplication::exit has no effect while no loop is running, so the quit asked for here
    // must be kept until exec starts.
    ExceptionHandler::HandlePostException(); // before the loop runs, as in a failing start-up
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    // If the quit were lost, exec would not return. After five seconds the timer ends it with code
    // 3, which fails the check below instead of hanging the run.
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
} // namespace

int main(int argc, char** argv)
{
    TemporaryHome::Install();
    // Must exist before the tests run, since events are delivered through it and the last test
    // enters its event loop.
    GuardedApplication app(argc, argv);
    SetUpApplicationIdentity();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
