/*
 * Checks the small always-on-top window that stands in for the program while it is iconized: its
 * two clipboard links, their animation, the icon that ends the mode, drops and the saved place.
 * The fixture swaps the window's hooks for lambdas that write to a Recorder and opens the window
 * in SetUp, so each fixture test starts inside the mode. Tests mostly call the window's handlers
 * directly with a link number or a point and then look at the globals, the record and the widgets.
 * Ending the mode clears Globals::isIconized and deletes the window with a delay, which is why
 * tests ask Gone() and hold the window through a QPointer.
 */
#include "panels/IconizeWD.h"

#include "platform/Resources.h"
#include "engine/Globals.h"
#include "engine/LineEndRun.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "prefs/core/GlobalsSettings.h"
#include "WaitLimits.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Records what the drop window asks of the rest of the program.
struct Recorder
{
    std::vector<QString> files;
    std::vector<std::string> texts;
    // Tests ask for at least one show, not exactly one, as ending the mode may ask more than once.
    int shownDocuments = 0;
    int shownStatistics = 0;
    int sounds = 0;
    int hiddenDocuments = 0;
    int hiddenStatistics = 0;
};

class IconizeWDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program sets up the engine at start; Fix all needs its filters.
        Globals::cr = "\r";
        Globals::tb = "\t";
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        // Kept so that TearDown can put back the hooks that were in place before the test.
        saved = IconizeWD::hooks();
        // Filled by position: open file, open text, show documents, show statistics, sound, hide
        // documents, hide statistics. The last five have the same signature, so a swapped pair
        // would compile and only mix up the counters.
        IconizeWD::hooks() = {[this](const QString& path) { record.files.push_back(path); },
                              [this](const std::string& text) { record.texts.push_back(text); },
                              [this] { ++record.shownDocuments; },
                              [this] { ++record.shownStatistics; },
                              [this] { ++record.sounds; },
                              [this] { ++record.hiddenDocuments; },
                              [this] { ++record.hiddenStatistics; }};
        // These globals are shared by the whole test program and some tests change them, so each
        // starts from the same values. With isStatVisible false, ending the mode must not show the
        // statistics.
        Globals::SoundEffects = true;
        Globals::isStatVisible = false;
        Globals::IconizeWDLeft = 100;
        Globals::IconizeWDTop = 100;
        window = IconizeWD::Shared();
    }
    void TearDown() override
    {
        // Null when the test itself ended the mode and the window has been deleted.
        if (window)
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Put back only once the window is closed and deleted, as the test's hooks capture this
        // fixture.
        IconizeWD::hooks() = saved;
    }
    // Lets a deleted window go.
    bool Gone()
    {
        // No event loop runs between a test's steps, so a pending delete is carried out here. The
        // QPointer turns null when the window is destroyed, and that is the answer given.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    void Drop(QMimeData& data)
    {
        // Hands the data straight to the window's drop handling, without a drag through the window
        // system.
        window->DropObject(data);
    }
    // Paints the icon as the window would at this moment, but into an image. The format is the one
    // the expected frames are converted to, so the two can be compared pixel by pixel.
    QImage IconPicture()
    {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, which would show through the clear parts of the
        // icon.
        image.fill(Qt::transparent);
        QPainter p(&image);
        window->Canvas1_Paint(p);
        return image;
    }

    IconizeWD::Hooks saved;
    Recorder record;
    QPointer<IconizeWD> window;
};

// Both ends count, so 0 to 32 is inside for a size of 32, while -1 and 33 are outside. It needs no
// window, hence no fixture.
TEST(IconizeWDHitTest, EdgesCount)
{
    struct Row
    {
        const char* name;
        int x, y;
        bool over;
    };
    const Row rows[] = {
        {"top_left", 0, 0, true},       {"inside", 16, 16, true},       {"right_edge", 32, 10, true},
        {"bottom_edge", 10, 32, true},  {"bottom_right", 32, 32, true}, {"past_right", 33, 10, false},
        {"past_bottom", 10, 33, false}, {"left_of", -1, 10, false},     {"above", 10, -1, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IconizeWD::IsOver(row.x, row.y, 32, 32), row.over) << row.name;
}

TEST_F(IconizeWDTest, OpeningStartsTheMode)
{
    EXPECT_TRUE(Globals::isIconized);
    EXPECT_TRUE(IconizeWD::IsOpen());
    EXPECT_EQ(IconizeWD::Shared(), window.data());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sivlo"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->Content()->size(), QSize(165, 40));
    EXPECT_EQ(window->Canvas1()->geometry(), QRect(4, 3, 32, 32));
    // The links start at 40 and are 119 wide, so they end at 159 and leave 6 free of the content's
    // 165.
    EXPECT_EQ(window->StaticText1()->geometry(), QRect(40, 3, 119, 16));
    EXPECT_EQ(window->StaticText2()->geometry(), QRect(40, 20, 119, 16));
    EXPECT_EQ(window->StaticText1()->text(), QStringLiteral("Fix Clipboard Text"));
    EXPECT_EQ(window->StaticText2()->text(), QStringLiteral("Strip Clipboard Style"));
    EXPECT_EQ(window->StaticText1()->palette().color(QPalette::WindowText), IconizeWD::kRestingColour);
    EXPECT_EQ(window->Timer1()->interval(), 250);
    EXPECT_FALSE(window->Timer1()->isActive());
    EXPECT_TRUE(window->acceptDrops());
}

TEST_F(IconizeWDTest, WidthBetween64And200HeightFixedLinksFollow)
{
    EXPECT_EQ(window->Content()->minimumSize(), QSize(64, 40));
    EXPECT_EQ(window->Content()->maximumSize(), QSize(200, 40));
    // The content opens 165 wide, so 35 more takes it exactly to its upper limit of 200.
    window->resize(window->width() + 35, window->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Content()->width(), 200);
    // 46 is the 40 left of the link and the 6 right of it; the link takes up all the change in
    // width.
    EXPECT_EQ(window->StaticText1()->width(), 200 - 46);
    EXPECT_EQ(window->StaticText2()->width(), 200 - 46);
    EXPECT_EQ(window->Canvas1()->geometry(), QRect(4, 3, 32, 32));
}

TEST_F(IconizeWDTest, ClickAnimationShowsEightFramesAndColours)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    // Link 1 released at a point inside it, which is what counts as a click.
    window->StaticText_MouseUp(1, 5, 5);
    EXPECT_TRUE(window->Timer1()->isActive());
    EXPECT_EQ(record.sounds, 1);
    const QPixmap* frames[] = {Resources::appicon320(), Resources::appicon321(), Resources::appicon322(),
                               Resources::appicon323()};
    for (const QPixmap* frame : frames)
        ASSERT_NE(frame, nullptr);
    // The click alone does not move the icon on; the first frame stays until the first tick.
    EXPECT_EQ(IconPicture(), frames[0]->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The phase after each tick: two rounds of four frames, each ending on frame 0.
    const int phases[] = {1, 2, 3, 0, 1, 2, 3, 0};
    // No events are processed in this loop, so the real timer cannot add a tick of its own.
    for (int tick = 0; tick < 8; ++tick) {
        // Looked at before the tick, so the clicked colour must last until the eighth tick, which
        // alone takes it away.
        EXPECT_EQ(window->StaticText1()->palette().color(QPalette::WindowText), IconizeWD::kClickedColour) << tick;
        window->Timer1_Action(); // the test is the clock
        EXPECT_EQ(window->AnimationPhase(), phases[tick]) << tick;
        EXPECT_EQ(IconPicture(),
                  frames[phases[tick]]->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << "frame of tick " << tick;
        // Still running after the first seven ticks and stopped by the eighth.
        EXPECT_EQ(window->Timer1()->isActive(), tick < 7) << tick;
    }
    EXPECT_EQ(window->StaticText1()->palette().color(QPalette::WindowText), IconizeWD::kRestingColour);
    EXPECT_EQ(window->StaticText2()->palette().color(QPalette::WindowText), IconizeWD::kRestingColour);
    // Back at zero, so that the next click gets its two full rounds.
    EXPECT_EQ(window->AnimationRepetition(), 0);
}

TEST_F(IconizeWDTest, SecondClickDoesNotRestartTheAnimation)
{
    window->StaticText_MouseUp(1, 0, 0);
    // Three ticks bring the phase to 3, a value that a restart would visibly reset to 0.
    for (int tick = 0; tick < 3; ++tick)
        window->Timer1_Action();
    window->StaticText_MouseUp(2, 119, 16); // right and bottom edge count
    EXPECT_EQ(window->AnimationPhase(), 3);
    EXPECT_EQ(window->StaticText1()->palette().color(QPalette::WindowText), IconizeWD::kClickedColour);
    EXPECT_EQ(window->StaticText2()->palette().color(QPalette::WindowText), IconizeWD::kClickedColour);
    // Five more make eight counted from the first click. The second link has no run of its own:
    // its colour goes back together with the first one's.
    for (int tick = 3; tick < 8; ++tick)
        window->Timer1_Action();
    EXPECT_FALSE(window->Timer1()->isActive());
    EXPECT_EQ(window->StaticText1()->palette().color(QPalette::WindowText), IconizeWD::kRestingColour);
    EXPECT_EQ(window->StaticText2()->palette().color(QPalette::WindowText), IconizeWD::kRestingColour);
}

TEST_F(IconizeWDTest, FixClipboardTextRunsFixAllWithTheTextsLineEnds)
{
    struct Row
    {
        const char* name;
        std::string text;
    };
    // Covers each kind of line end, a text with nothing to fix and a character outside the basic
    // plane, which takes two units in a QString.
    const Row rows[] = {
        {"lf", "> quoted  line\n>   second line\n\n\nlast"},
        {"crlf", "> quoted  line\r\n>   second line\r\n\r\nlast"},
        {"cr", "one  two\rthree"},
        {"already_clean", "clean"},
        {"emoji", "\xF0\x9F\x98\x80  smile\nnext"},
    };
    for (const Row& row : rows) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(row.text));
        window->StaticText_MouseUp(1, 5, 5);
        SpecialTFFixAll fixAll;
        // The expected text comes from running the same filter directly, so this checks how the
        // window passes the text in and out, not the filter's own rules.
        const std::string expected = RunFilterOnText(fixAll, row.text);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected) << row.name;
        const std::string lineEnd = LineEndRun::LineEndOf(row.text);
        if (lineEnd != "\r") {
            // A text with LF must come out without any CR, and one with CRLF must still have some.
            // Texts whose line end is CR are skipped.
            EXPECT_EQ(expected.find('\r') == std::string::npos, lineEnd == "\n") << row.name;
        }
    }
    // Fix all ran: double blanks and quoting are gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("> a  b\n> c"));
    // The loop above would also pass if the filter did nothing, as both sides would agree. This
    // looks at the result itself.
    window->StaticText_MouseUp(1, 5, 5);
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("  ")));
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(u'>'));
}

TEST_F(IconizeWDTest, StripClipboardStyleKeepsThePlainText)
{
    // Not deleted here, because the clipboard takes ownership in setMimeData().
    auto* styled = new QMimeData();
    styled->setHtml(QStringLiteral("<b>bold</b> text"));
    styled->setText(QStringLiteral("bold text"));
    QGuiApplication::clipboard()->setMimeData(styled);
    window->StaticText_MouseUp(2, 5, 5);
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->hasHtml());
    EXPECT_EQ(now->text(), QStringLiteral("bold text"));
}

TEST_F(IconizeWDTest, LinkWithoutTextOrOutsideOrSilent)
{
    QGuiApplication::clipboard()->clear();
    // With nothing to fix, the click still starts the animation and plays the sound.
    window->StaticText_MouseUp(1, 5, 5);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "clipboard left alone";
    EXPECT_TRUE(window->Timer1()->isActive());
    EXPECT_EQ(record.sounds, 1);

    window->Timer1()->stop();
    // The link is 119 wide and its edge counts, so 120 is the first x outside. Such a release
    // neither colours the link nor plays a sound.
    window->StaticText_MouseUp(2, 120, 5); // released outside
    EXPECT_EQ(window->StaticText2()->palette().color(QPalette::WindowText), IconizeWD::kRestingColour);
    EXPECT_EQ(record.sounds, 1);

    Globals::SoundEffects = false;
    window->StaticText_MouseUp(2, 5, 5);
    EXPECT_EQ(record.sounds, 1) << "no sound with sound effects off";
}

TEST_F(IconizeWDTest, IconPressAndReleaseEndsTheMode)
{
    window->Canvas1_MouseDown();
    window->Canvas1_MouseUp();
    // The mode ends at once; the window stays for a double-click's second
    // click, taking no keys, and goes once that can no longer come.
    EXPECT_FALSE(IconizeWD::IsOpen());
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The window outlives the mode for a moment, so this polls; each Gone() also carries out a
    // delete that has become due.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Gone(); }, kSettleTimeoutMs));
    EXPECT_FALSE(Globals::isIconized);
    EXPECT_GE(record.shownDocuments, 1);
    // SetUp left the statistics marked as not visible, so they are not brought back.
    EXPECT_EQ(record.shownStatistics, 0);
}

TEST_F(IconizeWDTest, DraggingOffTheIconFollowsThePointerAndReleasingOutsideKeepsIt)
{
    window->Canvas1_MouseDown();
    // Taken after the press, so that a redraw caused by the press itself is not counted below.
    const int start = window->IconRedraws();
    // 40 lies beyond the icon's 32, so the pressed look ends here, which is the first redraw. The
    // two moves after it stay outside and add none.
    window->Canvas1_MouseDrag(40, 10);
    EXPECT_FALSE(window->IsMouseDown());
    window->Canvas1_MouseDrag(50, 10);
    window->Canvas1_MouseDrag(60, 20);
    EXPECT_EQ(window->IconRedraws(), start + 1) << "one redraw per change, none per move";
    // The corner 32, 32 still counts as on the icon, so the pressed look returns with a second
    // redraw.
    window->Canvas1_MouseDrag(32, 32);
    EXPECT_TRUE(window->IsMouseDown());
    EXPECT_EQ(window->IconRedraws(), start + 2);
    window->Canvas1_MouseDrag(33, 32);
    // The last move to 33 left the icon, so this release must not end the mode.
    window->Canvas1_MouseUp();
    EXPECT_FALSE(Gone());
    EXPECT_TRUE(Globals::isIconized);
}

TEST_F(IconizeWDTest, PressedLookIsHalfBlackInTheFirstFramesShape)
{
    const QPixmap* shape = Resources::appicon320();
    ASSERT_NE(shape, nullptr);
    QImage rest(32, 32, QImage::Format_ARGB32_Premultiplied);
    QImage pressed(32, 32, QImage::Format_ARGB32_Premultiplied);
    // Both pictures start on the same white, so any difference between them comes from the pressed
    // look alone.
    rest.fill(Qt::white);
    pressed.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&rest);
        // The picture is the third frame but the shape is the first one's, so the test can tell
        // which of the two the shading follows.
        IconizeWD::DrawIcon(p, Resources::appicon322(), shape, false);
    }
    {
        QPainter p(&pressed);
        IconizeWD::DrawIcon(p, Resources::appicon322(), shape, true);
    }
    const QImage alpha = shape->toImage();
    int opaque = 0, clear = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int a = qAlpha(alpha.pixel(x, y));
            if (a == 255) {
                ++opaque;
                // Half black leaves 127 of 255 of the brightness: a grey of 200 becomes 99. The
                // margin of 3 allows for rounding in the blending. Partly clear pixels are left
                // out, as neither rule fits them exactly.
                EXPECT_NEAR(qGray(pressed.pixel(x, y)), qGray(rest.pixel(x, y)) * 127 / 255, 3) << x << "," << y;
            } else if (a == 0) {
                ++clear;
                EXPECT_EQ(pressed.pixel(x, y), rest.pixel(x, y)) << x << "," << y;
            }
        }
    }
    // Without these counts the loop would pass on a shape that had no opaque or no clear pixels to
    // compare.
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 10);
}

TEST_F(IconizeWDTest, DropsOpenNewDocuments)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text of ");
        file.write(name);
        paths << file.fileName();
    }
    struct Row
    {
        const char* name;
        QList<QUrl> urls;
        // A null string means that the drop carries no text at all, which the loop tests with
        // isNull().
        QString text;
        std::vector<QString> files;
        std::vector<std::string> texts;
    };
    // In the last row the files are given as c, a, b, so "the first" means first in the drop and
    // not first by name.
    const Row rows[] = {
        {"a_file", {QUrl::fromLocalFile(paths[0])}, {}, {paths[0]}, {}},
        {"a_text", {}, QString::fromUtf8("dropped\ntext \xC3\xA9"), {}, {"dropped\ntext \xC3\xA9"}},
        {"file_wins_over_text", {QUrl::fromLocalFile(paths[1])}, QStringLiteral("also text"), {paths[1]}, {}},
        {"three_files_open_the_first",
         {QUrl::fromLocalFile(paths[2]), QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])},
         {},
         {paths[2]},
         {}},
    };
    for (const Row& row : rows) {
        record = {};
        // The drop of the row before ended the mode, so this opens a new window; the first row
        // gets the one from SetUp.
        window = IconizeWD::Shared();
        QMimeData data;
        if (!row.urls.isEmpty())
            data.setUrls(row.urls);
        if (!row.text.isNull())
            data.setText(row.text);
        Drop(data);
        EXPECT_EQ(record.files, row.files) << row.name;
        EXPECT_EQ(record.texts, row.texts) << row.name;
        EXPECT_TRUE(Gone()) << row.name << ": the drop ends the mode";
        EXPECT_FALSE(Globals::isIconized) << row.name;
        EXPECT_GE(record.shownDocuments, 1) << row.name;
    }
}

TEST_F(IconizeWDTest, UnreadableFileStillEndsTheMode)
{
    // The document window reports a file it cannot read; here the new-document
    // hook fails as it would. Run as a user, the file is unreadable for real.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("locked.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    // An empty set of permissions takes reading away from the owner too.
    QFile::setPermissions(path, QFileDevice::Permissions());
    bool failed = false;
    // Replaces only this hook; TearDown puts the whole set back, this one included.
    IconizeWD::hooks().openFileInNewDocument = [&](const QString& file) {
        QFile reading(file);
        // Root can read the file whatever its permissions, so a run as root counts as failed
        // without trying.
        failed = geteuid() == 0 || !reading.open(QIODevice::ReadOnly);
        record.files.push_back(file);
    };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    Drop(data);
    EXPECT_EQ(record.files, std::vector<QString>{path});
    EXPECT_TRUE(failed);
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(Globals::isIconized);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(IconizeWDTest, NonTextFileIsRefused)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(QPixmap(4, 4).save(path));
    QMimeData data;
    // Neither a picture nor a folder can be opened as text, so nothing of this drop is left.
    data.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(folder.path())});
    EXPECT_TRUE(IconizeWD::ReadDrop(data).empty());
    Drop(data);
    EXPECT_TRUE(record.files.empty());
    // A refused drop leaves the mode on, unlike a file that was accepted and then could not be
    // read.
    EXPECT_FALSE(Gone());
}

TEST_F(IconizeWDTest, DeIconizeShowsEverythingAndClosesOnce)
{
    // Set while the window is open: whether to show the statistics is decided when the mode ends.
    Globals::isStatVisible = true;
    IconizeWD::deIconizeIfOpen();
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(Globals::isIconized);
    EXPECT_GE(record.shownDocuments, 1);
    EXPECT_GE(record.shownStatistics, 1);
    EXPECT_FALSE(IconizeWD::IsOpen());
    IconizeWD::deIconizeIfOpen(); // nothing open: nothing happens
    Globals::isStatVisible = false;
}

TEST_F(IconizeWDTest, WindowMenuIconizeTwiceEntersAndEnds)
{
    // SetUp has already entered the mode, so it is left first; otherwise the first toggle would
    // end it instead of starting it.
    window->close();
    ASSERT_TRUE(Gone());
    // Drops whatever leaving the mode has just recorded, so the counts below belong to the two
    // toggles.
    record = {};
    Globals::isStatVisible = true;
    IconizeWD::ToggleIconize();
    // Fetches the window the toggle opened, as the old pointer went null with the old window.
    window = IconizeWD::Shared();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Globals::isIconized);
    EXPECT_EQ(record.hiddenDocuments, 1);
    EXPECT_EQ(record.hiddenStatistics, 1);
    // The window is open now, so the same command takes the other branch and ends the mode.
    IconizeWD::ToggleIconize();
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(Globals::isIconized);
    EXPECT_GE(record.shownDocuments, 1);
    EXPECT_GE(record.shownStatistics, 1);
    Globals::isStatVisible = false;
}

TEST_F(IconizeWDTest, FileCloseEndsTheMode)
{
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFileClose")));
    EXPECT_TRUE(Gone());
    EXPECT_FALSE(Globals::isIconized);
}

TEST_F(IconizeWDTest, PositionIsSavedAndALostOneComesBack)
{
    // The place kept is the content's, as the window is placed.
    window->move(130, 140);
    // Lets the move reach the window, which then writes its place to the globals.
    QCoreApplication::processEvents();
    EXPECT_EQ(Globals::IconizeWDLeft, window->geometry().left());
    EXPECT_EQ(Globals::IconizeWDTop, window->geometry().top());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row
    {
        const char* name;
        QPoint saved;
    };
    // One place that fits, one where only about 10 pixels would be on the screen, and one far from
    // any screen.
    const Row rows[] = {
        {"inside", {area.left() + 100, area.top() + 100}},
        {"near_the_lower_right_corner", {area.right() - 10, area.bottom() - 10}},
        {"on_no_screen", {-30000, 40000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        window->close();
        // Called for its effect: the closed window is deleted before the next one is built from
        // the new place.
        Gone();
        Globals::IconizeWDLeft = row.saved.x();
        Globals::IconizeWDTop = row.saved.y();
        window = IconizeWD::Shared();
        // The frame's size may be known only some time after the window is shown, so its final
        // place is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window->frameGeometry()); }, kSettleTimeoutMs))
            << "the whole frame on the available area";
        // Only this place has room for the whole window, so only here must the saved point come
        // back unchanged; the other two have to move.
        if (row.saved == QPoint(area.left() + 100, area.top() + 100)) {
            EXPECT_EQ(window->geometry().topLeft(), row.saved) << "a place on the screen is kept";
        }
    }
}

} // namespace
