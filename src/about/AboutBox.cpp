/*
 * Builds the single About window in its constructor and then runs the opening steps by hand, since
 * they depend on one another. Layout makes the content widget, CreateControls fills it, and only
 * then do the opening handlers put the version into the credits, scale the icon and hand the
 * credits canvas to the timer. The logo and icon share one small canvas class that passes its
 * events back to the window's own handlers. Closing destroys the window, which clears s_open, so
 * the next request builds a new one.
 */
#include "about/AboutBox.h"

#include "platform/OnScreen.h"
#include "platform/WindowShowing.h"

#include "about/CreditsCanvas.h"
#include "about/CreditsTimer.h"
#include "errors/QtTextConversion.h"
#include "platform/Resources.h"
#include "controls/GlobalsGraphics.h"
#include "controls/PlainMessage.h"
#include "errors/GuardedHandler.h"
#include "menus/Menu.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// A canvas whose mouse and paint events go to its window's handlers.
class AboutCanvas : public QWidget
{
public:
    using Paint = void (AboutBox::*)(QPainter&);
    // `paint` is a member function of the window, called on `box`. Only a canvas made with `link`
    // true reports mouse events to the window; the other leaves them to QWidget.
    AboutCanvas(AboutBox* box, QWidget* parent, Paint paint, bool link)
        : QWidget(parent), box_(box), paint_(paint), link_(link)
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover, link);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (paint_)
            (box_->*paint_)(p);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // QWidget's own handler ignores the press, so on a canvas without a link it travels on to
        // the parent widget.
        if (!link_)
            return QWidget::mousePressEvent(event);
        event->accept();
        box_->UrlCanvas_MouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!link_)
            return QWidget::mouseReleaseEvent(event);
        event->accept();
        box_->UrlCanvas_MouseUp();
    }
    void enterEvent(QEnterEvent* event) override
    {
        if (link_)
            box_->UrlCanvas_MouseEnter();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        if (link_)
            box_->UrlCanvas_MouseExit();
        QWidget::leaveEvent(event);
    }

private:
    AboutBox* box_;
    Paint paint_;
    bool link_;
};

} // namespace

// Returns a reference to the one stored function, so assigning to the result replaces the opener
// for later clicks too. The default reads s_open when a link is opened, not when the function is
// made, so it passes the box of that moment.
std::function<void(const QUrl&)>& AboutBox::UrlOpener()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        OpenWebAddress(s_open, url.toString());
    };
    return opener;
}

QString AboutBox::FillVersion(const QString& credits, const QString& version)
{
    QString filled = credits;
    // A plain replace rather than arg(), which would fill the lowest numbered marker it finds,
    // whatever its number. "Version %1" with "2.5" becomes "Version 2.5 (build 081)"; text without
    // the marker comes back unchanged.
    filled.replace(QStringLiteral("%1"), version + QStringLiteral(" (build 081)"));
    return filled;
}

AboutBox* AboutBox::Shared()
{
    // s_open is a QPointer, so it turns null by itself when the box is destroyed. It is set only
    // after the constructor has returned, so code that runs during opening still finds it null.
    if (!s_open)
        s_open = new AboutBox();
    return s_open;
}

void AboutBox::showAboutBox()
{
    WindowShowing::BringToFront(Shared());
}

AboutBox::AboutBox()
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    // Opening: the credits render and get their version, the icon is made,
    // then the timer gets its canvas and the scrolling starts.
    credits_->Open();
    Canvas2_Open();
    Event_Open();
}

void AboutBox::Layout()
{
    setWindowTitle(Utf8ToQString(Locales::kAboutBoxWDTITLE()));
    setObjectName(QStringLiteral("AboutBox"));
    // A small window: no menu bar of its own, the program's shortcuts still.
    Menu::Shared()->AddShortcutsTo(this);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("AboutBoxContent"));
    // The content has a fixed size and the layout's SetFixedSize constraint makes the window
    // follow it, so the user can't resize the box. The same 600 by 275 is used again for the
    // placement below and must change with it.
    content_->setFixedSize(600, 275);
    QPalette white = content_->palette();
    white.setColor(QPalette::Window, Qt::white);
    content_->setPalette(white);
    // A child widget doesn't paint its palette's window colour unless it fills its background, so
    // the white set above needs this.
    content_->setAutoFillBackground(true);
    setCentralWidget(content_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Centred on the screen of the front window.
    QWidget* front = QApplication::activeWindow();
    QScreen* screen = front ? front->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Where no floating window covers its title bar, and it covers no
        // other window's.
        const QMargins margins = FrameMargins();
        // 300 and 137 are half the content's size. On an available area of 1920 by 1040 at the
        // origin the centre is (959, 519), so the content starts at (659, 382). The margins then
        // enlarge this to the outer frame, which is what move() positions.
        const QRect frame = QRect(area.center() - QPoint(300, 137), QSize(600, 275)).marginsAdded(margins);
        move(PlaceClear(frame, margins.top(), this, false).topLeft());
    }
}

// The widgets are children of content_ and go with the box, so the raw pointers kept here are
// never deleted by hand. The geometries are fixed positions within the 600 by 275 content.
void AboutBox::CreateControls()
{
    urlCanvas_ = new AboutCanvas(this, content_, &AboutBox::UrlCanvas_Paint, true);
    urlCanvas_->setObjectName(QStringLiteral("UrlCanvas"));
    urlCanvas_->setGeometry(300, 18, 154, 39);

    label_ = new QLabel(QStringLiteral("Sivlo"), content_);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setGeometry(299, 59, 240, 34);
    QFont title = Globals::SystemFont(QStringLiteral("System"), 28);
    title.setBold(true);
    label_->setFont(title);
    QPalette black = label_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label_->setPalette(black);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    credits_ = new CreditsCanvas(content_);
    credits_->setObjectName(QStringLiteral("CreditsCanvas1"));
    credits_->setGeometry(301, 104, 248, 148);
    // The fonts, colours and geometry have to be in place before setCredits, which renders the
    // picture at once from them. Changing one of these fields later has no effect until the
    // credits are rendered again.
    credits_->TextFont = QStringLiteral("SmallSystem");
    credits_->TextSize = 0;
    credits_->TextColor = QColor(0x6B, 0x6B, 0x6B);
    credits_->BackColor = Qt::white;
    credits_->setCredits(Utf8ToQString(Locales::kAboutBoxWDcreditsTEXT()));
    // Connected before the constructor calls Open(), whose signal brings the version into the
    // text.
    connect(credits_, &CreditsCanvas::Opened, this, &AboutBox::CreditsCanvas1_Open);

    iconCanvas_ = new AboutCanvas(this, content_, &AboutBox::Canvas2_Paint, false);
    iconCanvas_->setObjectName(QStringLiteral("Canvas2"));
    iconCanvas_->setGeometry(47, 37, 200, 200);

    timer_ = new CreditsTimer(this);
    timer_->setObjectName(QStringLiteral("CreditsTimer1"));
    timer_->setInterval(60);
    timer_->start();
}

void AboutBox::UrlCanvas_Paint(QPainter& p)
{
    // The logo is the canvas's backdrop; without it the canvas stays empty
    // but still opens the site.
    if (const QPixmap* logo = Resources::KorviaLogo())
        p.drawPixmap(0, 0, *logo);
    else
        Resources::LogMissingOnce(QStringLiteral("Korvia Logo.png"));
}

void AboutBox::UrlCanvas_MouseDown()
{
    // The press belongs to the logo, so its release comes here too.
    GuardedHandler("AboutBox.UrlCanvas.MouseDown", [] {});
}

void AboutBox::UrlCanvas_MouseUp()
{
    // The opener is looked up at each release, so a replacement set while the box is open takes
    // effect with the next click.
    GuardedHandler("AboutBox.UrlCanvas.MouseUp", [] {
        // Wherever the button is released: the press was on the logo.
        UrlOpener()(QUrl(Utf8ToQString(Locales::kKorviaSiteURL())));
    });
}

void AboutBox::UrlCanvas_MouseEnter()
{
    GuardedHandler("AboutBox.UrlCanvas.MouseEnter", [&] { urlCanvas_->setCursor(Qt::PointingHandCursor); });
}

void AboutBox::UrlCanvas_MouseExit()
{
    GuardedHandler("AboutBox.UrlCanvas.MouseExit", [&] { urlCanvas_->unsetCursor(); });
}

void AboutBox::CreditsCanvas1_Open()
{
    GuardedHandler("AboutBox.CreditsCanvas1.Open", [&] {
        // Setting the credits renders them a second time, now with the version. The marker is gone
        // afterwards, so the stored text is the filled one.
        credits_->setCredits(FillVersion(credits_->credits(), QCoreApplication::applicationVersion()));
    });
}

void AboutBox::Canvas2_Open()
{
    GuardedHandler("AboutBox.Canvas2.Open", [&] {
        const QPixmap* icon = Resources::AppIcon();
        if (!icon) {
            // The box shows no icon rather than failing.
            Resources::LogMissingOnce(QStringLiteral("sivlo.png"));
            return;
        }
        const int side = iconCanvas_->width();
        // The width comes from the geometry set in CreateControls, so this must run after it. The
        // proportions are kept: a 512 by 256 icon becomes 200 by 100, and Canvas2_Paint draws it
        // from the top left corner.
        iconAbout_ = icon->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
}

void AboutBox::Canvas2_Paint(QPainter& p)
{
    GuardedHandler("AboutBox.Canvas2.Paint", [&] {
        // Stays null when the icon resource was missing, and the canvas then shows only the white
        // behind it.
        if (!iconAbout_.isNull())
            p.drawPixmap(0, 0, iconAbout_);
    });
}

void AboutBox::Event_Open()
{
    GuardedHandler("AboutBox.Open", [&] { timer_->theCanvas = credits_; });
}

void AboutBox::keyPressEvent(QKeyEvent* event)
{
    // Only Escape without modifiers closes the box; a combination such as Shift+Escape goes on to
    // QMainWindow.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void AboutBox::EnableMenuItems(MenuEnabling& menu)
{
    menu.SetEnabled(QStringLiteral("MenuFileClose"), true);
}

bool AboutBox::MenuHandler(const QString& itemName)
{
    // False tells the caller that the item wasn't handled here; Close is the one item this window
    // answers, matching the one it enables.
    if (itemName != QLatin1String("MenuFileClose"))
        return false;
    return GuardedHandler("AboutBox.MenuFileClose", [&] {
        close();
        return true;
    });
}
