/*
 * Exercises the error report window and the routes that lead to it, from a caught exception to a
 * shown report and a recorded quit. The fixture's hooks stand in for the modal loop, the file
 * dialog, the alert and the quit, so no test waits for a user and results are read from recorded
 * lists. Some tests build the window directly from a fixed report, while others let the guard make
 * an ErrorException and pass it to ShowError or the last-resort handlers. The quit flag is static
 * state that decides the close button's caption, so it is put back after each test.
 */
#include "ErrorTestSupport.h"

#include "errors/core/AbortCleaningException.h"
#include "errors/core/ErrorException.h"
#include "errors/ShowError.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/ErrorWD.h"
#include "errors/GuardedApplication.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Lines end in a carriage return, the form in which the window takes a report. Display and
// terminal output turn these into line feeds, while a saved file keeps them.
const std::string kReport = "Sivlo 1.0 (build 081)\r\rDate and time: 01/02/24 - 13:04:05\r\r"
                            "OS version: Linux\rTotal physical RAM: 512 MB\rAvailable physical RAM: 100 MB\r\r"
                            "Error message: Out of bounds\r\rError backtrace:\rError occurred on: Test.A\rTest.B\r";

// Looks a control up by object name and type. A missing one is recorded as a failure without
// stopping the test, so the caller still gets null and has to check it where it must not go on.
template <class T>
T* Child(const ErrorWD& window, const char* name)
{
    T* child = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

std::string Text(const QString& text)
{
    return text.toStdString();
}

// Saves what the window looks like when SIVLO_GRAB_DIR names a folder.
void Grab(QWidget& window, const char* name)
{
    const QString folder = qEnvironmentVariable("SIVLO_GRAB_DIR");
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

// The ErrorException that the guard makes of `failure` at `location`.
ErrorException MakeError(std::exception_ptr failure, const char* location)
{
    // HandleException reports its result by throwing, so the normal way out of this function is
    // the catch block. The copy returned there already carries the location as the first line of
    // its history.
    try {
        ExceptionHandler::HandleException(failure, true, location);
    } catch (const ErrorException& error) {
        return error;
    }
    // Reached only if nothing was thrown. ADD_FAILURE marks the test as failed but does not leave
    // the function, so a placeholder error is still needed as the return value.
    ADD_FAILURE() << "the guard raised no error";
    return ErrorException("none");
}

class ErrorWDTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the recorded lists start empty and the
    // hooks and quit flag are restored even when an assertion ends a test early.
    ScopedErrorHooks hooks;
};

TEST_F(ErrorWDTest, ControlsSitWhereTheyBelongWithTheirTexts)
{
    // Set before the window is built, because the closeBTN row below expects the caption that goes
    // with a requested quit.
    ExceptionHandler::quitRequested = true;
    ErrorWD window("Out of bounds", kReport);
    struct Row
    {
        const char* name;
        QRect geometry;
        const char* text; // null: not a text control
    };
    // The report field and the three buttons share the top edge 123: the field is hidden while the
    // details are closed, and the buttons move down when it appears.
    const std::vector<Row> rows = {
        {"StaticText1", QRect(96, 36, 339, 56), "Out of bounds"},
        {"Canvas1", QRect(20, 15, 64, 64), nullptr},
        {"StaticText2", QRect(96, 15, 339, 20), "An error occurred."},
        {"detailBTN", QRect(20, 123, 159, 20), "Show details"},
        {"StaticText3", QRect(96, 91, 339, 20), "A detailed error log is available."},
        {"closeBTN", QRect(355, 123, 80, 20), "Quit"},
        {"saveBTN", QRect(241, 123, 102, 20), "Save As\xE2\x80\xA6"},
        {"EditField1", QRect(20, 123, 415, 148), nullptr},
    };
    for (const Row& row : rows) {
        QWidget* control = Child<QWidget>(window, row.name);
        // Ends the test here, since the next line would dereference a null control.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), row.geometry) << row.name;
        // The cast gives null for a control of another class, so each text is compared only
        // through the type that has it. Rows with a null text get the geometry check alone.
        if (auto* label = qobject_cast<QLabel*>(control); label && row.text) {
            EXPECT_EQ(Text(label->text()), row.text) << row.name;
        }
        if (auto* button = qobject_cast<QPushButton*>(control); button && row.text) {
            EXPECT_EQ(Text(button->text()), row.text) << row.name;
        }
    }
    EXPECT_TRUE(Child<QLabel>(window, "StaticText2")->font().bold());
    EXPECT_LT(Child<QLabel>(window, "StaticText3")->font().pointSizeF(),
              Child<QLabel>(window, "StaticText1")->font().pointSizeF());
    EXPECT_TRUE(Child<QPushButton>(window, "closeBTN")->isDefault());
    EXPECT_EQ(Child<QWidget>(window, "Canvas1")->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(window.windowTitle().isEmpty());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

TEST_F(ErrorWDTest, CloseButtonSaysQuitOnlyWhenAQuitIsRequested)
{
    struct Row
    {
        const char* name;
        bool quitRequested;
        const char* caption;
    };
    // The caption is expected to follow the flag's value at construction, so the flag is set first
    // and a new window is built for each row.
    for (const Row& row : {Row{"quit_requested", true, "Quit"}, Row{"no_quit", false, "Close"}}) {
        ExceptionHandler::quitRequested = row.quitRequested;
        ErrorWD window("m", kReport);
        EXPECT_EQ(Text(Child<QPushButton>(window, "closeBTN")->text()), row.caption) << row.name;
    }
}

TEST_F(ErrorWDTest, DetailsToggleBetweenTheTwoHeights)
{
    ExceptionHandler::quitRequested = true;
    ErrorWD window("Out of bounds", kReport);
    // A child widget counts as visible only once its window is shown, so without this call the
    // visibility checks below would fail for the opened details. The position is read afterwards,
    // to prove that toggling does not move the window.
    window.show();
    const QPoint topLeft = window.pos();
    auto* detailBTN = Child<QPushButton>(window, "detailBTN");
    auto* report = Child<QPlainTextEdit>(window, "EditField1");

    struct Row
    {
        const char* name;
        int height;
        bool reportVisible;
        const char* caption;
        int buttonTop;
    };
    // Opening adds 165 pixels to the height, 160 to 325, and the buttons move down by the same
    // amount, 123 to 288, so their distance from the bottom edge stays 37. The rows build on each
    // other and must stay in this order.
    const std::vector<Row> rows = {
        {"opens_hidden", 160, false, "Show details", 123},
        {"first_press_shows", 325, true, "Hide details", 288},
        {"second_press_hides", 160, false, "Show details", 123},
        {"third_press_shows_again", 325, true, "Hide details", 288},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // The first row checks the untouched window; each later row follows exactly one more
        // click.
        if (i > 0)
            QTest::mouseClick(detailBTN, Qt::LeftButton);
        EXPECT_EQ(window.size(), QSize(455, row.height)) << row.name;
        EXPECT_EQ(report->isVisible(), row.reportVisible) << row.name;
        EXPECT_EQ(Text(detailBTN->text()), row.caption) << row.name;
        for (const char* button : {"detailBTN", "closeBTN", "saveBTN"})
            EXPECT_EQ(Child<QWidget>(window, button)->y(), row.buttonTop) << row.name << " " << button;
        EXPECT_EQ(report->pos(), QPoint(20, 123)) << row.name;
        EXPECT_EQ(window.pos(), topLeft) << row.name;
        // The last two rows repeat the first two states and would write to the same picture names
        // again.
        if (i < 2)
            Grab(window, row.reportVisible ? "errorwd-details-shown" : "errorwd-details-hidden");
    }
}

TEST_F(ErrorWDTest, ReportIsShownLineByLineAndKeptForSaving)
{
    ErrorWD window("m", kReport);
    // The expected text is derived from the report by swapping the line ends only, so a lost or
    // added line shows up as a difference.
    QString shown = QString::fromStdString(kReport);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto* report = Child<QPlainTextEdit>(window, "EditField1");
    EXPECT_EQ(report->toPlainText(), shown);
    EXPECT_TRUE(report->isReadOnly());
    EXPECT_EQ(report->blockCount(), 14); // 13 lines and the empty one after the last line end
}

TEST_F(ErrorWDTest, MessageIsShownAsPlainTextNotMarkup)
{
    ErrorWD window("<b>bold</b> & <i>more</i>", kReport);
    auto* label = Child<QLabel>(window, "StaticText1");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(label->text()), "<b>bold</b> & <i>more</i>");
}

TEST_F(ErrorWDTest, OnlyTheCloseButtonClosesTheWindow)
{
    ErrorWD window("m", kReport);
    window.show();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape";
    // A new event starts out accepted, so the final check passes only if the window itself refused
    // it. sendEvent delivers at once, which lets the result be read straight afterwards.
    QCloseEvent close;
    QApplication::sendEvent(&window, &close);
    EXPECT_TRUE(window.isVisible()) << "window manager close";
    EXPECT_FALSE(close.isAccepted());

    // Comes last because it really closes the window, and the checks above need it open.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible()) << "Return presses the default button";
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(ErrorWDTest, SaveAsWritesTheReportOrSaysWhyNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("existing.log"));
    const QString notAFolder = folder.filePath(QStringLiteral("plain-file"));
    // Both files get old content: one is to be replaced, the other serves as a path component that
    // cannot be a folder, which makes opening a file below it fail.
    for (const QString& path : {existing, notAFolder}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older and longer content that must go entirely\n");
    }

    struct Row
    {
        const char* name;
        QString chosen; // empty: the user cancelled
        bool written;
        bool alert;
    };
    const std::vector<Row> rows = {
        {"new_file", folder.filePath(QStringLiteral("Sivlo error.log")), true, false},
        {"replaces_existing_file", existing, true, false},
        {"cancelled", QString(), false, false},
        {"folder_is_a_file", notAFolder + QStringLiteral("/Sivlo error.log"), false, true},
        {"folder_missing", folder.filePath(QStringLiteral("gone/Sivlo error.log")), false, true},
    };
    for (const Row& row : rows) {
        // The fixture lives through all rows, so alerts from the previous row would spoil the
        // count below.
        hooks.alerts.clear();
        QWidget* askedParent = nullptr;
        QString suggested;
        ErrorWD window("m", kReport);
        // Takes the place of the fixture's hook, which always cancels. It refers to this
        // iteration's variables, so it has to be installed again for each row.
        ErrorWD::hooks().chooseSaveFile = [&](QWidget* parent, const QString& path) {
            askedParent = parent;
            suggested = path;
            return row.chosen;
        };
        QTest::mouseClick(Child<QPushButton>(window, "saveBTN"), Qt::LeftButton);

        EXPECT_EQ(askedParent, &window) << row.name << ": the dialog belongs to the report window";
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("/Sivlo error.log"))) << row.name;
        if (row.written) {
            QFile file(row.chosen);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name;
            // Compared with the original report, carriage returns included, and not with the
            // line-feed text that the window displays.
            EXPECT_EQ(file.readAll().toStdString(), kReport) << row.name << ": bytes unchanged, no BOM";
        } else if (!row.chosen.isEmpty()) {
            // A failed save must not leave a partial file behind. Cancelling gives an empty path,
            // which names no file to look for, so that row skips this check.
            EXPECT_FALSE(QFile::exists(row.chosen)) << row.name;
        }
        ASSERT_EQ(hooks.alerts.size(), row.alert ? 1u : 0u) << row.name;
        if (row.alert) {
            // rfind with start 0 matches only at the beginning. The hook joins message and
            // explanation with a bar, and the explanation after it is left open because it depends
            // on the failure.
            EXPECT_EQ(hooks.alerts[0].rfind("The error log could not be saved.|", 0), 0u) << row.name;
        }
    }
    // A failed save touches nothing that was there.
    QFile untouched(notAFolder);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("older and longer content that must go entirely\n"));
}

TEST_F(ErrorWDTest, SaveAsProposesTheDesktopElseTheHomeFolder)
{
    const QString desktop = QDir::home().filePath(QStringLiteral("Desktop"));
    QDir(desktop).removeRecursively();
    // Without a Desktop folder the home folder is proposed. The same call gives another path once
    // the folder has been made below, so the choice must be made anew at each call.
    EXPECT_EQ(ErrorWD::SuggestedLogPath(), QDir::home().filePath(QStringLiteral("Sivlo error.log")));

    ASSERT_TRUE(QDir().mkpath(desktop));
    EXPECT_EQ(ErrorWD::SuggestedLogPath(), QDir(desktop).filePath(QStringLiteral("Sivlo error.log")));
    QDir(desktop).removeRecursively();
}

TEST_F(ErrorWDTest, ShowErrorShowsTheReportThenQuitsWhenAsked)
{
    struct Row
    {
        const char* name;
        bool quitRequested;
        const char* caption;
        // The exit codes expected from the recording quit handler: {0} means one quit with code 0,
        // {} means none.
        std::vector<int> exits;
    };
    const std::vector<Row> rows = {
        {"quit_requested", true, "Quit", {0}},
        {"no_quit", false, "Close", {}},
    };
    for (const Row& row : rows) {
        // All three lists are cleared because the checks below expect exactly this row's window
        // and quits.
        hooks.shown.clear();
        hooks.exits.clear();
        hooks.exitsWhenShown.clear();
        ErrorException error = MakeError(std::make_exception_ptr(OutOfBoundsException()), "Test.A");
        error.AddHistory("Test.B");
        // Set after MakeError and right before ShowError, so that the row's value holds whatever
        // making the error does to the flag.
        ExceptionHandler::quitRequested = row.quitRequested;
        ShowError(error);

        ASSERT_EQ(hooks.shown.size(), 1u) << row.name;
        EXPECT_EQ(hooks.shown[0].message, "Out of bounds") << row.name;
        EXPECT_EQ(hooks.shown[0].closeCaption, row.caption) << row.name;
        const std::string& report = hooks.shown[0].report;
        // The version macro is joined to its neighbours as adjacent literals, so it has to expand
        // to a string literal. The date after this prefix is the current time and is left out of
        // the comparison.
        EXPECT_EQ(report.rfind("Sivlo " SIVLO_SHORT_VERSION " (build 081)\n\nDate and time: ", 0), 0u) << row.name;
        EXPECT_NE(report.find("\nOS version: "), std::string::npos) << row.name;
        EXPECT_NE(report.find("\nError message: Out of bounds\n\nError backtrace:\n"
                              "Error occurred on: Test.A\nTest.B\n"),
                  std::string::npos)
            << row.name;
        // One entry of value 0: a single window was shown, and no quit had been recorded when it
        // appeared. A quit issued before the window would make the entry 1.
        EXPECT_EQ(hooks.exitsWhenShown, std::vector<std::size_t>{0}) << row.name << ": no quit before the window closed";
        EXPECT_EQ(hooks.exits, row.exits) << row.name;
        EXPECT_TRUE(hooks.fallbacks.empty()) << row.name;
    }
}

TEST_F(ErrorWDTest, ReportGoesToStandardErrorWhenTheWindowCannotShowItAndTheProgramStillQuits)
{
    // Stands for a window that cannot open. ShowError has to catch this, hand the report to the
    // fallback and still go on to the quit. The real writer replaces the recording one, so the
    // text can be captured from standard error.
    ErrorWD::hooks().showModal = [](ErrorWD&) { throw std::runtime_error("no display"); };
    ErrorWD::hooks().writeFallback = &ErrorWD::WriteReportToLogs;
    // A null exception pointer is valid input for the guard and becomes the message "Unknown
    // exception".
    const ErrorException error = MakeError(nullptr, "Test.Routine");
    ErrorException copy = error;

    ::testing::internal::CaptureStderr();
    ShowError(copy);
    const std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(written.rfind("Sivlo " SIVLO_SHORT_VERSION " (build 081)\n", 0), 0u) << written;
    EXPECT_NE(written.find("\nError message: Unknown exception\n\nError backtrace:\n"
                           "Error occurred on: Test.Routine\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find('\r'), std::string::npos) << "terminal line ends";
    EXPECT_EQ(hooks.exits, std::vector<int>{0});
}

TEST_F(ErrorWDTest, ASecondErrorWhileTheReportIsOpenGoesToTheLogs)
{
    ExceptionHandler::quitRequested = true;
    ErrorException second = MakeError(std::make_exception_ptr(NilObjectException()), "Test.Repaint");
    // Runs inside the first window's modal hook, so the second ShowError is nested in the first.
    // The window is recorded before this call, so the size is 1 the first time; if the nested call
    // did open a window, the size would be 2 and the recursion would stop.
    hooks.whileShown = [&](ErrorWD&) {
        if (hooks.shown.size() == 1)
            ShowError(second);
    };
    ErrorException first = MakeError(std::make_exception_ptr(OutOfBoundsException()), "Test.A");
    ShowError(first);

    EXPECT_EQ(hooks.shown.size(), 1u);
    ASSERT_EQ(hooks.fallbacks.size(), 1u);
    // The fallback hook receives the report with its carriage returns; turning them into line
    // feeds is left to WriteReportToLogs.
    EXPECT_NE(hooks.fallbacks[0].find("Error message: NIL object assignment\r"), std::string::npos);
    // The nested call must not quit by itself, or the first report would be cut short and two
    // codes would be recorded.
    EXPECT_EQ(hooks.exits, std::vector<int>{0}) << "one quit, after the first report";
}

TEST_F(ErrorWDTest, LastResortHandlerRoutesEveryKind)
{
    struct Row
    {
        const char* name;
        std::exception_ptr exception;
        bool reported;
        const char* message;
        const char* history;
    };
    // An error that has already passed through one more routine: its history must be shown as it
    // is, with no second "Error occurred on" line added.
    ErrorException climbed = MakeError(std::make_exception_ptr(KeyNotFoundException()), "Test.A");
    climbed.AddHistory("MainApp.Open");
    const std::vector<Row> rows = {
        {"error_shows_its_own_report", std::make_exception_ptr(climbed), true, "Dictionary key not found",
         "Error occurred on: Test.A\nMainApp.Open\n"},
        {"known_kind_is_converted_and_shown", std::make_exception_ptr(std::out_of_range("x")), true, "Out of bounds",
         "Error occurred on: Backtrace not available\n"},
        {"missing_exception_is_unknown", nullptr, true, "Unknown exception",
         "Error occurred on: Backtrace not available\n"},
        {"absorbed_kind_ends_without_report", std::make_exception_ptr(IOException()), false, nullptr, nullptr},
        {"abort_cleaning_ends_without_report", std::make_exception_ptr(AbortCleaningException("x")), false,
         nullptr, nullptr},
        {"unlisted_std_kind_ends_without_report", std::make_exception_ptr(std::runtime_error("x")), false, nullptr,
         nullptr},
        {"end_of_thread_ends_without_report", std::make_exception_ptr(ThreadEndException()), false, nullptr,
         nullptr},
    };
    for (const Row& row : rows) {
        hooks.shown.clear();
        hooks.exits.clear();
        // The handler returns true for each row, reported or not, so the program carries on even
        // when an exception is dropped silently.
        EXPECT_TRUE(GuardedApplication::DefaultUnhandledException(row.exception)) << row.name;
        ASSERT_EQ(hooks.shown.size(), row.reported ? 1u : 0u) << row.name;
        if (!row.reported) {
            EXPECT_TRUE(hooks.exits.empty()) << row.name;
            // Rows without a report hold null for message and history, which must not reach the
            // string code below.
            continue;
        }
        EXPECT_EQ(hooks.shown[0].message, row.message) << row.name;
        EXPECT_NE(hooks.shown[0].report.find(std::string("Error backtrace:\n") + row.history), std::string::npos)
            << row.name;
        EXPECT_EQ(hooks.exits, std::vector<int>{0}) << row.name;
    }
}

TEST_F(ErrorWDTest, GuardedHandlerReportsAndNeverLetsAnExceptionOut)
{
    // Calling at(1) on an empty vector throws std::out_of_range. The inner guard turns it into an
    // ErrorException located at Test.Inner, and the outer handler then adds its own name as the
    // next history line.
    auto failingInner = [] {
        return Guarded("Test.Inner", [] {
            (void)std::vector<int>().at(1);
            // Never reached; it gives the lambda its int return type.
            return 1;
        });
    };
    // Starts at 5 so that -1 can come only from the handler's fallback argument, neither from the
    // body, which would give 1, nor from a skipped assignment.
    int result = 5;
    EXPECT_NO_THROW(result = GuardedHandler("Test.Handler", [&] { return failingInner(); }, -1));
    EXPECT_EQ(result, -1);
    ASSERT_EQ(hooks.shown.size(), 1u);
    EXPECT_EQ(hooks.shown[0].message, "Out of bounds");
    EXPECT_NE(hooks.shown[0].report.find("Error backtrace:\nError occurred on: Test.Inner\nTest.Handler\n"),
              std::string::npos);

    hooks.shown.clear();
    // The form without a fallback value, for a body that returns nothing. An absorbed kind must be
    // neither shown nor passed on.
    EXPECT_NO_THROW(GuardedHandler("Test.Quiet", [] { throw IOException("disk"); }));
    EXPECT_TRUE(hooks.shown.empty());

    bool ran = false;
    EXPECT_NO_THROW(GuardedHandler("Test.Fine", [&] { ran = true; }));
    EXPECT_TRUE(ran);
}
} // namespace
