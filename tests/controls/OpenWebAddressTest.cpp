// The web-address opener run by the program itself (xdg-open on X11): the
// alert with the address when the opener fails, none when it opened the
// address. Real processes: small shell scripts stand in for xdg-open.

#include "controls/PlainMessage.h"
#include "texts/Locales.h"
#include "errors/QtTextConversion.h"
#include "platform/Lifecycle.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

const QString kAddress = QStringLiteral("https://www.korvia.com/help/sivlo/");

// Generous: the openers are real processes on a busy machine.
constexpr int kDeadlineMs = 60000;

// Runs the event loop until `done` answers true or the deadline passes.
bool Until(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(kDeadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Every alert that comes up while it lives: its text and the window it
// stands over; each is answered at once.
class Alerts
{
public:
    Alerts()
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.push_back(box->text());
            parents.push_back(box->parentWidget());
            box->reject();
        });
        poll_.start(10);
    }
    std::vector<QString> texts;
    std::vector<QWidget*> parents;

private:
    QTimer poll_;
};

// Every event that the openers' ends have put in the queue has been handled
// (an alert is shown from a timer of no delay, which comes before this one's).
void SettleQueue()
{
    bool reached = false;
    QTimer::singleShot(0, [&] { reached = true; });
    EXPECT_TRUE(Until([&] { return reached; }));
}

class OpenWebAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A stand-in for xdg-open: notes the address it was given, then runs `body`.
    QString Opener(const QString& name, const QString& body)
    {
        const QString path = folder.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1.address'\n%2\n")
                         .arg(path, body)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QWidget window;
};

// An opener that ends with a failure status (xdg-open's 3: no program to
// open the address with), that is killed, or that cannot be run at all
// gets the alert with the address, over the window that asked; one that
// ends well gets none.
TEST_F(OpenWebAddressTest, AnOpenerThatFailsGetsTheAlertWithTheAddress)
{
    const struct
    {
        const char* name;
        const char* body; // nullptr: no such program
        bool alert;
    } rows[] = {
        {"ends_with_status_3", "exit 3", true},
        {"ends_with_status_1", "exit 1", true},
        {"killed", "kill -9 $$", true},
        {"no_such_program", nullptr, true},
        {"ends_well", "exit 0", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString opener = row.body ? Opener(QString::fromLatin1(row.name), QString::fromLatin1(row.body))
                                        : folder.filePath(QStringLiteral("missing/xdg-open"));
        Alerts alerts;
        OpenWebAddressWith(&window, kAddress, opener);
        ASSERT_TRUE(Until([] { return RunningWebAddressOpeners() == 0; })) << "the opener did not end";
        if (row.alert) {
            ASSERT_TRUE(Until([&] { return !alerts.texts.empty(); })) << "no alert";
        }
        SettleQueue();
        if (row.body) {
            EXPECT_EQ(Read(opener + QStringLiteral(".address")), kAddress.toUtf8() + "\n");
        }
        if (!row.alert) {
            EXPECT_TRUE(alerts.texts.empty());
            continue;
        }
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_TRUE(alerts.texts[0].startsWith(Utf8ToQString(Locales::kNoWebBrowserMESSAGE())))
            << alerts.texts[0].toStdString();
        EXPECT_TRUE(alerts.texts[0].endsWith(kAddress)) << alerts.texts[0].toStdString();
        EXPECT_EQ(alerts.parents[0], &window);
    }
}

// Some openers end only when the browser they started ends: what such an
// opener answers after the patience is over is not about the address, and
// gets no alert. The opener goes on meanwhile, not stopped by the program.
TEST_F(OpenWebAddressTest, AnOpenerStillRunningAfterThePatienceGetsNoAlert)
{
    const QString go = folder.filePath(QStringLiteral("go"));
    const QString opener = Opener(QStringLiteral("slow"),
                                  QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\nexit 3").arg(go));
    Alerts alerts;
    OpenWebAddressWith(&window, kAddress, opener, 100ms);
    // The patience is over once the queue has run for longer than it.
    bool over = false;
    QTimer::singleShot(300ms, [&] { over = true; });
    ASSERT_TRUE(Until([&] { return over; }));
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(Until([] { return RunningWebAddressOpeners() == 0; })) << "the opener did not end";
    SettleQueue();
    EXPECT_TRUE(alerts.texts.empty());
    EXPECT_EQ(Read(opener + QStringLiteral(".address")), kAddress.toUtf8() + "\n");
}

// The quit going ahead ends the program's wait for an opener (it hears the
// quit from the program's lifecycle): no alert comes after it, and the
// opener, with a browser it may have started, goes on.
TEST_F(OpenWebAddressTest, TheQuitEndsTheWaitForAnOpenerAndLeavesTheOpenerRunning)
{
    const QString go = folder.filePath(QStringLiteral("go"));
    const QString opener = Opener(QStringLiteral("browser"),
                                  QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\n"
                                                 "printf ended > '%1.ended'\nexit 3").arg(go));
    Alerts alerts;
    OpenWebAddressWith(&window, kAddress, opener);
    ASSERT_TRUE(Until([&] { return QFileInfo::exists(opener + QStringLiteral(".address")); }))
        << "the opener did not start";
    EXPECT_EQ(RunningWebAddressOpeners(), 1);
    Lifecycle& life = Lifecycle::Program();
    life.Started();
    ASSERT_TRUE(life.BeginQuit());
    life.GoAhead();
    EXPECT_TRUE(Until([] { return RunningWebAddressOpeners() == 0; })) << "the wait outlived the quit";
    // The opener ends on its own later, failing: nobody is told any more.
    QFile(go).open(QIODevice::WriteOnly);
    EXPECT_TRUE(Until([&] { return QFileInfo::exists(go + QStringLiteral(".ended")); })) << "the opener was ended";
    SettleQueue();
    EXPECT_TRUE(alerts.texts.empty());
}

} // namespace
