#include "about/AboutBox.h"

#include "about/CreditsCanvas.h"
#include "about/CreditsTimer.h"
#include "platform/Resources.h"
#include "controls/GlobalsGraphics.h"
#include "errors/GuardedHandler.h"
#include "menus/Menu.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A canvas whose mouse and paint events go to its window's handlers.
class AboutCanvas : public QWidget
{
public:
    using Paint = void (AboutBox::*)(QPainter&);
    AboutCanvas(AboutBox* box, QWidget* parent, Paint paint, bool link)
        : QWidget(parent), m_box(box), m_paint(paint), m_link(link)
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover, link);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_paint)
            (m_box->*m_paint)(p);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_link)
            return QWidget::mousePressEvent(event);
        event->accept();
        m_box->UrlCanvas_MouseDown();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_link)
            return QWidget::mouseReleaseEvent(event);
        event->accept();
        m_box->UrlCanvas_MouseUp();
    }
    void enterEvent(QEnterEvent* event) override
    {
        if (m_link)
            m_box->UrlCanvas_MouseEnter();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        if (m_link)
            m_box->UrlCanvas_MouseExit();
        QWidget::leaveEvent(event);
    }

private:
    AboutBox* m_box;
    Paint m_paint;
    bool m_link;
};

} // namespace

std::function<void(const QUrl&)>& AboutBox::UrlOpener()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

QString AboutBox::FillVersion(const QString& credits, const QString& version)
{
    QString filled = credits;
    filled.replace(QStringLiteral("%1"), version + QStringLiteral(" (build 081)"));
    return filled;
}

AboutBox* AboutBox::Shared()
{
    if (!s_open)
        s_open = new AboutBox();
    return s_open;
}

void AboutBox::showAboutBox()
{
    AboutBox* box = Shared();
    box->show();
    box->raise();
    box->activateWindow();
}

AboutBox::AboutBox()
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    // Opening: the credits render and get their version, the icon is made,
    // then the timer gets its canvas and the scrolling starts.
    m_credits->Open();
    Canvas2_Open();
    Event_Open();
}

void AboutBox::Layout()
{
    setWindowTitle(FromUtf8(Locales::kAboutBoxWDTITLE()));
    setObjectName(QStringLiteral("AboutBox"));
    // A small window: no menu bar of its own, the program's shortcuts still.
    Menu::Shared()->AddShortcutsTo(this);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("AboutBoxContent"));
    m_content->setFixedSize(600, 275);
    QPalette white = m_content->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(white);
    m_content->setAutoFillBackground(true);
    setCentralWidget(m_content);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Centred on the screen of the front window.
    QWidget* front = QApplication::activeWindow();
    QScreen* screen = front ? front->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(300, 137));
    }
}

void AboutBox::CreateControls()
{
    m_urlCanvas = new AboutCanvas(this, m_content, &AboutBox::UrlCanvas_Paint, true);
    m_urlCanvas->setObjectName(QStringLiteral("UrlCanvas"));
    m_urlCanvas->setGeometry(300, 18, 154, 39);

    m_label = new QLabel(QStringLiteral("Sivlo"), m_content);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(299, 59, 240, 34);
    QFont title = Globals::SystemFont(QStringLiteral("System"), 28);
    title.setBold(true);
    m_label->setFont(title);
    QPalette black = m_label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_label->setPalette(black);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_credits = new CreditsCanvas(m_content);
    m_credits->setObjectName(QStringLiteral("CreditsCanvas1"));
    m_credits->setGeometry(301, 104, 248, 148);
    m_credits->TextFont = QStringLiteral("SmallSystem");
    m_credits->TextSize = 0;
    m_credits->TextColor = QColor(0x6B, 0x6B, 0x6B);
    m_credits->BackColor = Qt::white;
    m_credits->setCredits(FromUtf8(Locales::kAboutBoxWDcreditsTEXT()));
    connect(m_credits, &CreditsCanvas::Opened, this, &AboutBox::CreditsCanvas1_Open);

    m_iconCanvas = new AboutCanvas(this, m_content, &AboutBox::Canvas2_Paint, false);
    m_iconCanvas->setObjectName(QStringLiteral("Canvas2"));
    m_iconCanvas->setGeometry(47, 37, 200, 200);

    m_timer = new CreditsTimer(this);
    m_timer->setObjectName(QStringLiteral("CreditsTimer1"));
    m_timer->setInterval(60);
    m_timer->start();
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
    GuardedHandler("AboutBox.UrlCanvas.MouseUp", [] {
        // Wherever the button is released: the press was on the logo.
        UrlOpener()(QUrl(FromUtf8(Locales::kKorviaSiteURL())));
    });
}

void AboutBox::UrlCanvas_MouseEnter()
{
    GuardedHandler("AboutBox.UrlCanvas.MouseEnter", [&] { m_urlCanvas->setCursor(Qt::PointingHandCursor); });
}

void AboutBox::UrlCanvas_MouseExit()
{
    GuardedHandler("AboutBox.UrlCanvas.MouseExit", [&] { m_urlCanvas->unsetCursor(); });
}

void AboutBox::CreditsCanvas1_Open()
{
    GuardedHandler("AboutBox.CreditsCanvas1.Open", [&] {
        m_credits->setCredits(FillVersion(m_credits->credits(), QCoreApplication::applicationVersion()));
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
        const int side = m_iconCanvas->width();
        m_iconAbout = icon->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
}

void AboutBox::Canvas2_Paint(QPainter& p)
{
    GuardedHandler("AboutBox.Canvas2.Paint", [&] {
        if (!m_iconAbout.isNull())
            p.drawPixmap(0, 0, m_iconAbout);
    });
}

void AboutBox::Event_Open()
{
    GuardedHandler("AboutBox.Open", [&] { m_timer->theCanvas = m_credits; });
}

void AboutBox::EnableMenuItems(MenuEnabling& menu)
{
    menu.SetEnabled(QStringLiteral("MenuFileClose"), true);
}

bool AboutBox::MenuHandler(const QString& itemName)
{
    if (itemName != QLatin1String("MenuFileClose"))
        return false;
    return GuardedHandler("AboutBox.MenuFileClose", [&] {
        close();
        return true;
    });
}
