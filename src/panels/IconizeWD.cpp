#include "panels/IconizeWD.h"

#include "platform/Resources.h"
#include "controls/GlobalsGraphics.h"
#include "controls/QtTextConversion.h"
#include "controls/UndoableTextArea.h"
#include "engine/LineEndRun.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/GuardedHandler.h"
#include "menus/Menu.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kContentWidth = 165;
constexpr int kContentHeight = 40;
constexpr int kLinkRightMargin = kContentWidth - 40 - 119;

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
        : QWidget(parent), m_window(window)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_window->Canvas1_Paint(p);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        event->accept();
        m_window->Canvas1_MouseDown();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            m_window->Canvas1_MouseDrag(event->position().toPoint().x(), event->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The release decides on the pointer's last place.
        m_window->Canvas1_MouseDrag(event->position().toPoint().x(), event->position().toPoint().y());
        m_window->Canvas1_MouseUp();
    }

private:
    IconizeWD* m_window;
};

// One of the two links.
class LinkLabel : public QLabel
{
public:
    LinkLabel(IconizeWD* window, int which, const QString& text, QWidget* parent)
        : QLabel(text, parent), m_window(window), m_which(which)
    {
        setTextInteractionFlags(Qt::NoTextInteraction);
        setWordWrap(false);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_window->StaticText_MouseEnter(m_which);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_window->StaticText_MouseExit(m_which);
        QLabel::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_window->StaticText_MouseDown(m_which);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_window->StaticText_MouseUp(m_which, event->position().toPoint().x(), event->position().toPoint().y());
    }

private:
    IconizeWD* m_window;
    int m_which;
};

void PlayWashing()
{
    const QString& path = Resources::washing();
    if (path.isEmpty()) {
        // No sound rather than no cleaning.
        Resources::LogMissingOnce(QStringLiteral("washing.wav"));
        return;
    }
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
    static Hooks bound{{}, {}, {}, {}, &PlayWashing, {}, {}};
    return bound;
}

IconizeWD* IconizeWD::Shared()
{
    if (!s_open) {
        s_open = new IconizeWD();
        s_open->show();
    }
    return s_open;
}

void IconizeWD::Iconize()
{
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

std::string IconizeWD::FixText(TextFilter& fixAll, std::string_view text)
{
    return RunFilterOnText(fixAll, text);
}

bool IconizeWD::FixClipboardText(TextFilter& fixAll)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText())
        return false;
    const std::string fixed = FixText(fixAll, QStringToUtf8(clipboard->text(QClipboard::Clipboard)));
    clipboard->setText(Utf8ToQString(fixed), QClipboard::Clipboard);
    return true;
}

bool IconizeWD::FixClipboardText()
{
    SpecialTFFixAll fixAll;
    return FixClipboardText(fixAll);
}

QPoint IconizeWD::PlaceOnScreen(const QPoint& saved, const QSize& size)
{
    const QRect wanted(saved, size);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(wanted))
            return saved;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return saved;
    // Where a first start puts it: near the primary screen's lower right corner.
    const QRect area = primary->availableGeometry();
    return {area.left() + area.width() - 200, area.top() + area.height() - 60};
}

bool IconizeWD::IsPlainTextFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    static const QMimeDatabase types;
    return types.mimeTypeForFile(info).inherits(QStringLiteral("text/plain"));
}

IconizeWD::DropContent IconizeWD::ReadDrop(const QMimeData& data)
{
    DropContent content;
    bool files = false;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (!url.isLocalFile())
                continue;
            files = true;
            if (IsPlainTextFile(url.toLocalFile())) {
                // Only the first file of a drag opens.
                content.file = url.toLocalFile();
                return content;
            }
        }
    }
    // Files of other kinds are refused, also when the drag spells their
    // paths out as text (as file managers do; Qt reads URLs as text too).
    if (!files && data.hasFormat(QStringLiteral("text/plain"))) {
        content.text = QStringToUtf8(data.text());
        content.hasText = true;
    }
    return content;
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
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("IconizeWDContent"));
    m_content->setMinimumSize(64, kContentHeight);
    m_content->setMaximumSize(200, kContentHeight);
    m_content->resize(kContentWidth, kContentHeight);
    setCentralWidget(m_content);
    resize(kContentWidth, kContentHeight);
}

void IconizeWD::CreateControls()
{
    m_canvas = new IconCanvas(this, m_content);
    m_canvas->setObjectName(QStringLiteral("Canvas1"));
    m_canvas->setGeometry(4, 3, 32, 32);

    // The desktop's small font, made smaller still where the links would not
    // fit the window's usual width in it.
    QFont small = Globals::SystemFont(QStringLiteral("SmallSystem"));
    const QString texts[] = {Utf8ToQString(Locales::kIconizeWDFixClipTEXT()),
                             Utf8ToQString(Locales::kIconizeWDStripStyleTEXT())};
    for (int tries = 0; tries < 8; ++tries) {
        const QFontMetrics metrics(small);
        if (std::max(metrics.horizontalAdvance(texts[0]), metrics.horizontalAdvance(texts[1])) <= 119
            || small.pointSizeF() <= 6)
            break;
        small.setPointSizeF(small.pointSizeF() - 0.5);
    }
    m_link1 = new LinkLabel(this, 1, texts[0], m_content);
    m_link1->setObjectName(QStringLiteral("StaticText1"));
    m_link1->setGeometry(40, 3, 119, 16);
    m_link2 = new LinkLabel(this, 2, texts[1], m_content);
    m_link2->setObjectName(QStringLiteral("StaticText2"));
    m_link2->setGeometry(40, 20, 119, 16);
    for (QLabel* link : {m_link1, m_link2}) {
        link->setFont(small);
        link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        SetLinkColour(link, kRestingColour);
    }

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &IconizeWD::Timer1_Action);
}

void IconizeWD::Open()
{
    GuardedHandler("IconizeWD.Open", [&] {
        move(PlaceOnScreen(QPoint(Globals::IconizeWDLeft, Globals::IconizeWDTop), size()));
        setAcceptDrops(true);
        Globals::isIconized = true;
        m_fixAllFilter = std::make_unique<SpecialTFFixAll>();
    });
}

void IconizeWD::SetLinkColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void IconizeWD::RedrawIcon()
{
    ++m_iconRedraws;
    m_canvas->update();
}

void IconizeWD::Canvas1_MouseDown()
{
    GuardedHandler("IconizeWD.Canvas1.MouseDown", [&] {
        m_isMouseDown = true;
        m_oldIsMouseDown = true;
        RedrawIcon();
    });
}

void IconizeWD::Canvas1_MouseDrag(int x, int y)
{
    GuardedHandler("IconizeWD.Canvas1.MouseDrag", [&] {
        m_isMouseDown = IsOver(x, y, m_canvas->width(), m_canvas->height());
        // One redraw per change of the pressed look, none per move.
        if (m_isMouseDown != m_oldIsMouseDown) {
            m_oldIsMouseDown = m_isMouseDown;
            RedrawIcon();
        }
    });
}

void IconizeWD::Canvas1_MouseUp()
{
    GuardedHandler("IconizeWD.Canvas1.MouseUp", [&] {
        if (m_isMouseDown) {
            m_isMouseDown = false;
            close();
        } else {
            m_oldIsMouseDown = false;
        }
        m_canvas->unsetCursor();
    });
}

void IconizeWD::Canvas1_Paint(QPainter& p)
{
    GuardedHandler("IconizeWD.Canvas1.Paint", [&] {
        const QPixmap* frame = Frame(m_animationPhase);
        if (!frame)
            Resources::LogMissingOnce(QStringLiteral("appicon32%1.png").arg(m_animationPhase));
        const QPixmap* shape = Resources::appicon320();
        if (m_isMouseDown && !shape)
            Resources::LogMissingOnce(QStringLiteral("appicon320.png"));
        DrawIcon(p, frame, shape, m_isMouseDown);
    });
}

void IconizeWD::StaticText_MouseEnter(int which)
{
    GuardedHandler(which == 1 ? "IconizeWD.StaticText1.MouseEnter" : "IconizeWD.StaticText2.MouseEnter", [&] {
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
        if (!IsOver(x, y, link->width(), link->height()))
            return;
        if (which == 1) {
            FixClipboardText(*m_fixAllFilter);
        } else {
            QClipboard* clipboard = QGuiApplication::clipboard();
            const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
            // Put back as plain text alone: the styles that came with it go.
            if (data && data->hasText())
                clipboard->setText(clipboard->text(QClipboard::Clipboard), QClipboard::Clipboard);
        }
        if (!m_timer->isActive())
            m_timer->start();
        SetLinkColour(link, kClickedColour);
        if (Globals::SoundEffects && hooks().playSound)
            hooks().playSound();
    });
}

void IconizeWD::Timer1_Action()
{
    GuardedHandler("IconizeWD.Timer1.Action", [&] {
        if (m_animationPhase < 3) {
            ++m_animationPhase;
        } else {
            m_animationPhase = 0;
            if (m_animationRepetition == 1) {
                m_animationRepetition = 0;
                SetLinkColour(m_link1, kRestingColour);
                SetLinkColour(m_link2, kRestingColour);
                m_timer->stop();
            } else {
                ++m_animationRepetition;
            }
        }
        RedrawIcon();
    });
}

void IconizeWD::deIconize()
{
    GuardedHandler("IconizeWD.deIconize", [&] {
        Globals::isIconized = false;
        if (hooks().showDocumentWindows)
            hooks().showDocumentWindows();
        if (Globals::isStatVisible && hooks().showStatisticsWindow)
            hooks().showStatisticsWindow();
        // Inside the close that runs this a second close does nothing.
        if (!m_closing)
            close();
    });
}

void IconizeWD::closeEvent(QCloseEvent* event)
{
    // The window never refuses to close (CancelClose answers no), and every
    // way of closing it ends the mode.
    GuardedHandler("IconizeWD.CancelClose", [] {});
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    GuardedHandler("IconizeWD.Close", [&] { deIconize(); });
    m_timer->stop();
    event->accept();
}

void IconizeWD::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    GuardedHandler("IconizeWD.Moved", [&] {
        Globals::IconizeWDLeft = x();
        Globals::IconizeWDTop = y();
    });
}

void IconizeWD::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!m_link1 || !m_link2)
        return;
    // The links are locked left and right: they follow the width.
    const int linkWidth = std::max(0, m_content->width() - 40 - kLinkRightMargin);
    m_link1->resize(linkWidth, m_link1->height());
    m_link2->resize(linkWidth, m_link2->height());
}

void IconizeWD::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && !ReadDrop(*event->mimeData()).empty())
        UndoableTextArea::TakeFileDrag(event);
}

void IconizeWD::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !UndoableTextArea::TakeFileDrag(event))
        return;
    DropObject(*event->mimeData());
}

void IconizeWD::DropObject(const QMimeData& data)
{
    GuardedHandler("IconizeWD.DropObject", [&] {
        const DropContent content = ReadDrop(data);
        if (content.empty())
            return;
        // A file wins over the text that comes with it.
        if (!content.file.isEmpty()) {
            if (hooks().openFileInNewDocument)
                hooks().openFileInNewDocument(content.file);
        } else if (hooks().openTextInNewDocument) {
            hooks().openTextInNewDocument(content.text);
        }
        close();
    });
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
        close();
        return true;
    });
}
