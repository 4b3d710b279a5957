/*
 * Runs the small always-on-top window that stands in for the document windows while the iconized
 * mode is on. The child widgets only turn mouse events into calls on the window, which holds the
 * pressed look, the click animation and the closing state; icon changes are requested through
 * RedrawIcon and drawn later in Canvas1_Paint. Layout must run before CreateControls and Open,
 * which need its content widget and its size. An icon click, a close and an outside call to
 * deIconize meet in deIconize, with closing_ marking an ending already under way. Document and
 * statistics windows are reached through hooks(), whose empty entries are skipped.
 */
#include "panels/IconizeWD.h"

#include "errors/QtTextConversion.h"
#include "platform/Resources.h"
#include "controls/GlobalsGraphics.h"
#include "errors/GuardedHandler.h"
#include "menus/Menu.h"
#include "platform/OnScreen.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSoundEffect>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

constexpr int kContentWidth = 165;
constexpr int kContentHeight = 40;
// At the usual width this is 165 - 40 - 119 = 6 pixels, the gap that resizeEvent keeps to the
// right of the links.
constexpr int kLinkRightMargin = kContentWidth - 40 - 119;

// Phase 0 and any value outside 1 to 3 give the first frame. The result may be null, so callers
// check it before drawing.
const QPixmap* Frame(int phase)
{
    switch (phase) {
    case 1:
        return Resources::appicon321();
    case 2:
        return Resources::appicon322();
    case 3:
        return Resources::appicon323();
    default:
        return Resources::appicon320();
    }
}

// The icon button: its events go to the window's handlers.
class IconCanvas : public QWidget
{
public:
    explicit IconCanvas(IconizeWD* window, QWidget* parent)
        : QWidget(parent), window_(window)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        window_->Canvas1_Paint(p);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        event->accept();
        window_->Canvas1_MouseDown();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A move event names no single button, so the held buttons are tested instead; only a drag
        // with the left button down reaches the window.
        if (event->buttons() & Qt::LeftButton)
            window_->Canvas1_MouseDrag(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The release decides on the pointer's last place.
        window_->Canvas1_MouseDrag(event->position().toPoint().x(), event->position().toPoint().y());
        window_->Canvas1_MouseUp();
    }

private:
    IconizeWD* window_;
};

// One of the two links.
class LinkLabel : public QLabel
{
public:
    LinkLabel(IconizeWD* window, int which, const QString& text, QWidget* parent)
        : QLabel(text, parent), window_(window), which_(which)
    {
        setTextInteractionFlags(Qt::NoTextInteraction);
        setWordWrap(false);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        window_->StaticText_MouseEnter(which_);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        window_->StaticText_MouseExit(which_);
        QLabel::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            window_->StaticText_MouseDown(which_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            window_->StaticText_MouseUp(which_, event->position().toPoint().x(), event->position().toPoint().y());
    }

private:
    IconizeWD* window_;
    int which_;
};

void PlayWashing()
{
    const QString& path = Resources::washing();
    if (path.isEmpty()) {
        // No sound rather than no cleaning.
        Resources::LogMissingOnce(QStringLiteral("washing.wav"));
        return;
    }
    // Made at the first call that has a path and reused afterwards, so the source is set only
    // once. The application object owns it.
    static QSoundEffect* effect = nullptr;
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}

} // namespace

IconizeWD::Hooks& IconizeWD::hooks()
{
    // The entries are positional and the fifth is playSound: adding or moving a member of Hooks
    // changes which one PlayWashing is bound to.
    static Hooks bound{{}, {}, {}, {}, &PlayWashing, {}, {}};
    return bound;
}

IconizeWD* IconizeWD::Shared()
{
    // s_open is a QPointer and turns null by itself when the window is deleted, so the next call
    // makes a new one. The constructor runs Open, so the mode is set up before the window is
    // shown.
    if (!s_open) {
        s_open = new IconizeWD();
        WindowShowing::ShowRaised(s_open);
    }
    return s_open;
}

void IconizeWD::Iconize()
{
    // With a window already open this just returns it, and the hide hooks below run again.
    Shared();
    if (hooks().hideDocumentWindows)
        hooks().hideDocumentWindows();
    if (Globals::isStatVisible && hooks().hideStatisticsWindow)
        hooks().hideStatisticsWindow();
}

void IconizeWD::ToggleIconize()
{
    if (Globals::isIconized && s_open)
        s_open->deIconize();
    else
        Iconize();
}

bool IconizeWD::IsOpen()
{
    return !s_open.isNull();
}

void IconizeWD::deIconizeIfOpen()
{
    if (s_open)
        s_open->deIconize();
}

bool IconizeWD::IsOver(int x, int y, int width, int height)
{
    return x >= 0 && x <= width && y >= 0 && y <= height;
}

void IconizeWD::DrawIcon(QPainter& p, const QPixmap* frame, const QPixmap* shape, bool pressed)
{
    if (frame)
        p.drawPixmap(0, 0, *frame);
    if (!pressed || !shape)
        return;
    // Black at half opacity wherever the first frame is opaque (and in
    // proportion where it is partly so), whatever frame is shown.
    const QImage alpha = shape->toImage().convertToFormat(QImage::Format_ARGB32);
    // The new image's pixels are undefined, so the loop must write each one. Format_ARGB32 stores
    // a pixel as one QRgb, which both casts rely on. An alpha of 255 becomes 255 * 128 / 255 =
    // 128, 100 becomes 50, and 0 stays transparent.
    QImage shade(alpha.size(), QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(shade.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            to[x] = qRgba(0, 0, 0, qAlpha(from[x]) * 0x80 / 0xFF);
    }
    p.drawImage(0, 0, shade);
}

IconizeWD::IconizeWD()
    : QMainWindow(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    // Closing deletes the window, so a plain pointer to it must not be kept past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Open();
}

IconizeWD::~IconizeWD() = default;

void IconizeWD::Layout()
{
    setObjectName(QStringLiteral("IconizeWD"));
    setWindowTitle(QStringLiteral("Sivlo"));
    // A small window: no menu bar of its own, the program's shortcuts still.
    Menu::Shared()->AddShortcutsTo(this);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("IconizeWDContent"));
    // Equal minimum and maximum heights fix the content at 40 pixels high; only its width can
    // vary, from 64 to 200.
    content_->setMinimumSize(64, kContentHeight);
    content_->setMaximumSize(200, kContentHeight);
    content_->resize(kContentWidth, kContentHeight);
    setCentralWidget(content_);
    resize(kContentWidth, kContentHeight);
}

void IconizeWD::CreateControls()
{
    canvas_ = new IconCanvas(this, content_);
    canvas_->setObjectName(QStringLiteral("Canvas1"));
    canvas_->setGeometry(4, 3, 32, 32);

    // The desktop's small font, made smaller still where the links would not
    // fit the window's usual width in it.
    QFont small = Globals::SystemFont(QStringLiteral("SmallSystem"));
    const QString texts[] = {Utf8ToQString(Locales::kIconizeWDFixClipTEXT()),
                             Utf8ToQString(Locales::kIconizeWDStripStyleTEXT())};
    // Shrinks by half a point until the wider text fits 119 pixels, by at most 8 * 0.5 = 4 points:
    // 9 pt can go down to 6, 11 pt only to 7. A font sized in pixels reports a point size of -1
    // and leaves the loop at once.
    for (int tries = 0; tries < 8; ++tries) {
        const QFontMetrics metrics(small);
        if (std::max(metrics.horizontalAdvance(texts[0]), metrics.horizontalAdvance(texts[1])) <= 119
            || small.pointSizeF() <= 6)
            break;
        small.setPointSizeF(small.pointSizeF() - 0.5);
    }
    // The numbers 1 and 2 come back as `which` in the StaticText handlers; Link() takes anything
    // but 1 for the second link.
    link1_ = new LinkLabel(this, 1, texts[0], content_);
    link1_->setObjectName(QStringLiteral("StaticText1"));
    link1_->setGeometry(40, 3, 119, 16);
    link2_ = new LinkLabel(this, 2, texts[1], content_);
    link2_->setObjectName(QStringLiteral("StaticText2"));
    link2_->setGeometry(40, 20, 119, 16);
    for (QLabel* link : {link1_, link2_}) {
        link->setFont(small);
        link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        SetLinkColour(link, kRestingColour);
    }

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // Only the interval is set here; a click on a link starts the timer.
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &IconizeWD::Timer1_Action);
}

void IconizeWD::Open()
{
    GuardedHandler("IconizeWD.Open", [&] {
        // The place is that of its content, as the first start's place
        // (200 and 60 pixels in from the available area's lower right
        // corner) counts it: its frame put there would reach below the
        // screen.
        PlaceOnScreen(this, QRect(QPoint(Globals::IconizeWDLeft, Globals::IconizeWDTop), size()));
        setAcceptDrops(true);
        Globals::isIconized = true;
    });
}

void IconizeWD::SetLinkColour(QLabel* label, const QColor& colour)
{
    // Starts from the label's own palette so that the other colour roles stay as they are.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void IconizeWD::RedrawIcon()
{
    // Counts requests, not paints: update() only schedules, and Qt may merge several into one
    // paint event.
    ++iconRedraws_;
    canvas_->update();
}

void IconizeWD::Canvas1_MouseDown()
{
    GuardedHandler("IconizeWD.Canvas1.MouseDown", [&] {
        isMouseDown_ = true;
        // Set together with isMouseDown_, so the first move inside the icon counts as no change
        // and asks for no second redraw.
        oldIsMouseDown_ = true;
        RedrawIcon();
    });
}

void IconizeWD::Canvas1_MouseDrag(int x, int y)
{
    GuardedHandler("IconizeWD.Canvas1.MouseDrag", [&] {
        // The icon is 32 pixels wide: dragging from x = 5 to x = 40 gives one redraw without the
        // shade, further moves outside give none, and coming back gives one with it.
        isMouseDown_ = IsOver(x, y, canvas_->width(), canvas_->height());
        // One redraw per change of the pressed look, none per move.
        if (isMouseDown_ != oldIsMouseDown_) {
            oldIsMouseDown_ = isMouseDown_;
            RedrawIcon();
        }
    });
}

void IconizeWD::Canvas1_MouseUp()
{
    GuardedHandler("IconizeWD.Canvas1.MouseUp", [&] {
        // The canvas reports the release position through Canvas1_MouseDrag just before this, so
        // the flag says whether the button came up over the icon. Letting go outside cancels the
        // click.
        if (isMouseDown_) {
            isMouseDown_ = false;
            EndAfterTheClick();
        } else {
            oldIsMouseDown_ = false;
        }
        canvas_->unsetCursor();
    });
}

void IconizeWD::Canvas1_Paint(QPainter& p)
{
    GuardedHandler("IconizeWD.Canvas1.Paint", [&] {
        const QPixmap* frame = Frame(animationPhase_);
        if (!frame)
            Resources::LogMissingOnce(QStringLiteral("appicon32%1.png").arg(animationPhase_));
        // The shade takes its shape from the first frame in every phase. A missing picture is
        // logged, and DrawIcon leaves out whatever is null.
        const QPixmap* shape = Resources::appicon320();
        if (isMouseDown_ && !shape)
            Resources::LogMissingOnce(QStringLiteral("appicon320.png"));
        DrawIcon(p, frame, shape, isMouseDown_);
    });
}

void IconizeWD::StaticText_MouseEnter(int which)
{
    GuardedHandler(which == 1 ? "IconizeWD.StaticText1.MouseEnter" : "IconizeWD.StaticText2.MouseEnter", [&] {
        // Changing a copy of the label's current font keeps the size chosen in CreateControls.
        QFont font = Link(which)->font();
        font.setUnderline(true);
        Link(which)->setFont(font);
        Link(which)->setCursor(Qt::PointingHandCursor);
    });
}

void IconizeWD::StaticText_MouseExit(int which)
{
    GuardedHandler(which == 1 ? "IconizeWD.StaticText1.MouseExit" : "IconizeWD.StaticText2.MouseExit", [&] {
        QFont font = Link(which)->font();
        font.setUnderline(false);
        Link(which)->setFont(font);
        Link(which)->unsetCursor();
    });
}

void IconizeWD::StaticText_MouseDown(int which)
{
    // The label takes the press, so that the release comes to it.
    GuardedHandler(which == 1 ? "IconizeWD.StaticText1.MouseDown" : "IconizeWD.StaticText2.MouseDown", [] {});
}

void IconizeWD::StaticText_MouseUp(int which, int x, int y)
{
    GuardedHandler(which == 1 ? "IconizeWD.StaticText1.MouseUp" : "IconizeWD.StaticText2.MouseUp", [&] {
        QLabel* link = Link(which);
        // The label that took the press also gets the release when the pointer has left it, so
        // this check lets the user cancel by dragging away.
        if (!IsOver(x, y, link->width(), link->height()))
            return;
        if (which == 1)
            FixClipboardText(this);
        else
            StripClipboardStyle(this);
        // A click during a running animation does not restart it; the clicked colour then lasts
        // only until that animation ends.
        if (!timer_->isActive())
            timer_->start();
        SetLinkColour(link, kClickedColour);
        if (Globals::SoundEffects && hooks().playSound)
            hooks().playSound();
    });
}

void IconizeWD::Timer1_Action()
{
    GuardedHandler("IconizeWD.Timer1.Action", [&] {
        // The phases go 1, 2, 3, 0 twice. The fourth tick sets the repetition to 1; the eighth,
        // after 8 * 250 ms = 2 s, resets it, restores both links' colour and stops the timer,
        // leaving everything ready for the next click.
        if (animationPhase_ < 3) {
            ++animationPhase_;
        } else {
            animationPhase_ = 0;
            if (animationRepetition_ == 1) {
                animationRepetition_ = 0;
                SetLinkColour(link1_, kRestingColour);
                SetLinkColour(link2_, kRestingColour);
                timer_->stop();
            } else {
                ++animationRepetition_;
            }
        }
        RedrawIcon();
    });
}

void IconizeWD::deIconize()
{
    GuardedHandler("IconizeWD.deIconize", [&] {
        // Cleared before the hooks run, so they already see the mode as ended. When called
        // directly, the close() below leads to closeEvent, which calls back here with closing_
        // set: the show hooks run a second time and must bear that.
        Globals::isIconized = false;
        if (hooks().showDocumentWindows)
            hooks().showDocumentWindows();
        if (Globals::isStatVisible && hooks().showStatisticsWindow)
            hooks().showStatisticsWindow();
        // Inside the close that runs this a second close does nothing.
        if (!closing_)
            close();
    });
}

void IconizeWD::EndAfterTheClick()
{
    if (closing_)
        return;
    // Must be set before deIconize, which would otherwise close the window at once instead of
    // after the delay.
    closing_ = true;
    // Forgotten now although it stays on screen a little longer: IsOpen answers no, and Shared can
    // open a fresh window meanwhile.
    s_open = nullptr;
    timer_->stop();
    // The second click of a double-click lands here rather than on the
    // desktop, where the window manager would take the keys from the
    // document window that comes back; it takes no keys itself.
    if (QWindow* handle = windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    deIconize();
    // With `this` as context the call is dropped if the window is destroyed before the time is up.
    QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this, [this] { close(); });
}

void IconizeWD::closeEvent(QCloseEvent* event)
{
    // The window never refuses to close (CancelClose answers no), and every
    // way of closing it ends the mode.
    GuardedHandler("IconizeWD.CancelClose", [] {});
    // Reached after an icon click, when the mode has already ended. Returning here keeps the late
    // close from ending a mode that was started again in the meantime.
    if (closing_) {
        event->accept();
        return;
    }
    // Set first so that deIconize leaves out its own close().
    closing_ = true;
    GuardedHandler("IconizeWD.Close", [&] { deIconize(); });
    timer_->stop();
    event->accept();
}

void IconizeWD::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    GuardedHandler("IconizeWD.Moved", [&] {
        // geometry() leaves out the window frame, matching the content place that Open restores.
        // Saving the frame's corner instead would shift the window at each start.
        Globals::IconizeWDLeft = geometry().left();
        Globals::IconizeWDTop = geometry().top();
    });
}

void IconizeWD::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A resize that comes before CreateControls finds no links to adjust.
    if (!link1_ || !link2_)
        return;
    // The links are locked left and right: they follow the width.
    const int linkWidth = std::max(0, content_->width() - 40 - kLinkRightMargin);
    // Content 165 wide gives 165 - 40 - 6 = 119, and the minimum of 64 gives 18; the height stays
    // as created.
    link1_->resize(linkWidth, link1_->height());
    link2_->resize(linkWidth, link2_->height());
}

void IconizeWD::EnableMenuItems(MenuEnabling& menu)
{
    menu.SetEnabled(QStringLiteral("MenuFileClose"), true);
}

bool IconizeWD::MenuHandler(const QString& itemName)
{
    if (itemName != QLatin1String("MenuFileClose"))
        return false;
    return GuardedHandler("IconizeWD.MenuFileClose", [&] {
        // Goes through closeEvent, so the menu command ends the mode as well.
        close();
        return true;
    });
}
