/*
 * Drives the real About box through its shared instance and checks its layout, credits text, logo
 * click and closing. The box is shared by the whole process, so the tests that open it finish by
 * closing it and forcing its deletion, which gives the next test a new one. Clicks on the logo go
 * either to a recorder or, with the search path emptied of browsers, to the alert that shows the
 * address.
 */
#include "about/AboutBox.h"
#include "about/CreditsCanvas.h"
#include "about/CreditsTimer.h"

#include "errors/QtTextConversion.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, FillVersionReplacesEveryPercentOne)
{
    struct Row
    {
        const char* name;
        QString credits;
        QString expected;
    };
    // The last row shows that a percent sign has no escape: in "%%1" the first one stays and "%1"
    // is replaced, while "%2" is left alone.
    const Row rows[] = {
        {"first_line", "-Sivlo %1\rx", "-Sivlo 2.5 (build 081)\rx"},
        {"every_one", "%1 and %1", "2.5 (build 081) and 2.5 (build 081)"},
        {"none", "-Sivlo\r\tA, B", "-Sivlo\r\tA, B"},
        {"percent_two_kept", "%2 %%1", "%2 %2.5 (build 081)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AboutBox::FillVersion(row.credits, QStringLiteral("2.5")), row.expected) << row.name;
}

// Collects the addresses the box would open for as long as it lives. The opener it installs holds
// this object's address, so the destructor puts the old one back, also when an ASSERT leaves the
// test early.
struct RecordUrls
{
    RecordUrls()
    {
        saved = AboutBox::UrlOpener();
        AboutBox::UrlOpener() = [this](const QUrl& url) { urls.push_back(url); };
    }
    ~RecordUrls() { AboutBox::UrlOpener() = saved; }
    std::function<void(const QUrl&)> saved;
    std::vector<QUrl> urls;
};

void CloseAndDelete(AboutBox* box)
{
    QPointer<AboutBox> guard(box);
    box->close();
    // A deferred deletion waits for an event loop, and none is running here, so it is pushed
    // through by hand. The QPointer turns null once the box is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(AboutBox, OpensWithItsControlsAndVersion)
{
    AboutBox* box = AboutBox::Shared();
    EXPECT_EQ(AboutBox::Shared(), box) << "one About box";
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Sivlo"));
    EXPECT_EQ(box->centralWidget()->size(), QSize(600, 275));
    EXPECT_EQ(box->UrlCanvas()->geometry(), QRect(300, 18, 154, 39));
    EXPECT_EQ(box->Label1()->geometry(), QRect(299, 59, 240, 34));
    EXPECT_EQ(box->Label1()->text(), QStringLiteral("Sivlo"));
    EXPECT_TRUE(box->Label1()->font().bold());
    EXPECT_EQ(box->CreditsCanvas1()->geometry(), QRect(301, 104, 248, 148));
    EXPECT_EQ(box->Canvas2()->geometry(), QRect(47, 37, 200, 200));
    EXPECT_EQ(box->IconAbout().width(), 200);
    EXPECT_EQ(box->CreditsTimer1()->interval(), 60);
    // The timer already runs once Shared returns, before showAboutBox is called.
    EXPECT_TRUE(box->CreditsTimer1()->isActive());
    EXPECT_EQ(box->CreditsTimer1()->theCanvas, box->CreditsCanvas1());

    const QString credits = box->CreditsCanvas1()->credits();
    // The version is read at run time but the build number is written out, so it has to change
    // together with the one FillVersion adds.
    const QString expectedFirst = QStringLiteral("-Sivlo ") + QCoreApplication::applicationVersion()
                                  + QStringLiteral(" (build 081)");
    EXPECT_EQ(credits.split(u'\r').front(), expectedFirst);
    EXPECT_EQ(credits.split(u'\r').size(), 16);
    EXPECT_FALSE(credits.contains(QStringLiteral("%1")));

    // Asking again shows the same box; the version is not filled a second time.
    AboutBox::showAboutBox();
    EXPECT_EQ(AboutBox::Shared()->CreditsCanvas1()->credits(), credits);
    CloseAndDelete(box);
}

TEST(AboutBox, LogoOpensTheSiteWhereverReleased)
{
    RecordUrls record;
    AboutBox* box = AboutBox::Shared();
    QWidget* logo = box->UrlCanvas();
    QTest::mousePress(logo, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(logo, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(record.urls.size(), 1u);
    EXPECT_EQ(record.urls[0], QUrl(QStringLiteral("https://www.korvia.com/")));
    QTest::mousePress(logo, Qt::LeftButton, {}, QPoint(10, 10));
    // The point is in the logo's own coordinates, and the logo is 154 by 39. Qt sends a release to
    // the widget that took the press, so this stands for a press dragged off the logo.
    QTest::mouseRelease(logo, Qt::LeftButton, {}, QPoint(400, 300)); // outside the logo
    EXPECT_EQ(record.urls.size(), 2u) << "once per click";
    CloseAndDelete(box);
}

// Where no browser can be started (none on the PATH), the logo's click says
// so in an alert over the box, with the address where it can be copied.
TEST(AboutBox, WithoutABrowserTheLogoShowsTheAddressToCopy)
{
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", "/nonexistent");
    qunsetenv("BROWSER");
    AboutBox* box = AboutBox::Shared();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    struct
    {
        QString text;
        bool overTheBox = false;
        bool selectable = false;
    } seen;
    // The alert keeps mouseRelease from returning until it is closed, so this look at it is queued
    // before the click and runs in the alert's own event loop. Without an alert, seen keeps its
    // defaults and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        seen.text = alert->text();
        seen.overTheBox = alert->parentWidget() == box;
        // The label is found by its text, since the alert may hold other labels.
        for (QLabel* label : alert->findChildren<QLabel*>())
            if (label->text() == seen.text)
                seen.selectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        // Ends the alert's loop; without this the test would hang in mouseRelease.
        alert->reject();
    });
    QWidget* logo = box->UrlCanvas();
    QTest::mousePress(logo, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(logo, Qt::LeftButton, {}, QPoint(10, 10));
    qputenv("PATH", path);
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so BROWSER stays unset if it was.
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    EXPECT_TRUE(seen.text.startsWith(Utf8ToQString(Locales::kNoWebBrowserMESSAGE()))) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.endsWith(QStringLiteral("https://www.korvia.com/"))) << seen.text.toStdString();
    EXPECT_TRUE(seen.overTheBox);
    EXPECT_TRUE(seen.selectable);
    CloseAndDelete(box);
}

TEST(AboutBox, FileCloseClosesAndTheNextBoxStartsAfresh)
{
    AboutBox* box = AboutBox::Shared();
    // Each call moves the credits by one, from 0 to -2 after two. No events are processed in
    // between, so the running timer cannot add a step.
    box->CreditsTimer1()->Action();
    box->CreditsTimer1()->Action();
    EXPECT_EQ(box->CreditsTimer1()->Ypos(), -2);
    QPointer<AboutBox> guard(box);
    EXPECT_TRUE(box->MenuHandler(QStringLiteral("MenuFileClose")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The first box is gone, so Shared makes another here; the unhandled command leaves it open,
    // and its position of 0 shows that nothing carried over.
    EXPECT_FALSE(AboutBox::Shared()->MenuHandler(QStringLiteral("EditUndo")));
    EXPECT_EQ(AboutBox::Shared()->CreditsTimer1()->Ypos(), 0);
    CloseAndDelete(AboutBox::Shared());
}

} // namespace
