#include "errors/ErrorWD.h"

#include "errors/core/ExceptionHandler.h"
#include "errors/QtTextConversion.h"
#include "texts/KorviaDebugLocalizable.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>

#include <cstdio>
#include <syslog.h>

namespace
{
// The small system font of captions and the report. Where the desktop names
// no smaller font than its general one, the small one is about 85% of it.
QFont SmallSystemFont()
{
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    if (small.pointSizeF() <= 0 || small.pointSizeF() >= general.pointSizeF()) {
        small = general;
        if (general.pointSizeF() > 0)
            small.setPointSizeF(qMax(7.0, general.pointSizeF() * 0.85));
    }
    return small;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    // The message is the program's text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry, const std::string& caption)
{
    auto* button = new QPushButton(Utf8ToQString(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

// Buttons keep their distance to the bottom edge: top 123 at height 160.
constexpr int kButtonBottomGap = ErrorWD::kHiddenHeight - 123;
} // namespace

// The system's stop icon, 64 by 64, drawn over a freshly erased background.
class ErrorWD::StopIcon : public QWidget
{
public:
    explicit StopIcon(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
        const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
        if (!icon.isNull())
            icn = icon.pixmap(QSize(64, 64), devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (icn.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), icn);
    }

private:
    QPixmap icn;
};

ErrorWD::Hooks ErrorWD::DefaultHooks()
{
    Hooks defaults;
    defaults.showModal = [](ErrorWD& window) { window.exec(); };
    defaults.chooseSaveFile = [](QWidget* parent, const QString& suggestedPath) {
        return QFileDialog::getSaveFileName(parent, QString(), suggestedPath);
    };
    defaults.alert = [](QWidget* parent, const QString& message, const QString& explanation) {
        QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, parent);
        box.setInformativeText(explanation);
        box.exec();
    };
    defaults.writeFallback = &ErrorWD::WriteReportToLogs;
    return defaults;
}

ErrorWD::Hooks& ErrorWD::hooks()
{
    static Hooks current = DefaultHooks();
    return current;
}

ErrorWD::ErrorWD(const std::string& message, const std::string& detail, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      message(message),
      detail(detail)
{
    setObjectName(QStringLiteral("ErrorWD"));
    setWindowTitle(QString());
    setModal(true);
    setFixedSize(kWidth, kHiddenHeight);

    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont smallFont = SmallSystemFont();
    QFont boldFont = systemFont;
    boldFont.setBold(true);

    // Created in the order of the keyboard focus chain.
    StaticText1 = MakeLabel(this, "StaticText1", QRect(96, 36, 339, 56));
    StaticText1->setFont(systemFont);
    StaticText1->setWordWrap(true);
    StaticText1->setText(Utf8ToQString(this->message));

    Canvas1 = new StopIcon(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(20, 15, 64, 64);

    StaticText2 = MakeLabel(this, "StaticText2", QRect(96, 15, 339, 20));
    StaticText2->setFont(boldFont);
    StaticText2->setText(Utf8ToQString(KorviaDebugLocalizable::kErrorWD_Message()));

    detailBTN = MakeButton(this, "detailBTN", QRect(20, 123, 159, 20),
                           KorviaDebugLocalizable::kErrorWD_ShowDetailBTN());
    detailBTN->setFont(systemFont);

    StaticText3 = MakeLabel(this, "StaticText3", QRect(96, 91, 339, 20));
    StaticText3->setFont(smallFont);
    StaticText3->setText(Utf8ToQString(KorviaDebugLocalizable::kErrorWD_Submessage()));

    closeBTN = MakeButton(this, "closeBTN", QRect(355, 123, 80, 20),
                          ExceptionHandler::quitRequested ? KorviaDebugLocalizable::kErrorWD_quitBTN()
                                                          : KorviaDebugLocalizable::kErrorWD_closeBTN());
    closeBTN->setFont(systemFont);
    closeBTN->setDefault(true);

    saveBTN = MakeButton(this, "saveBTN", QRect(241, 123, 102, 20), KorviaDebugLocalizable::kErrorWD_SaveBTN());
    saveBTN->setFont(systemFont);

    EditField1 = new QPlainTextEdit(this);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    EditField1->setGeometry(20, 123, 415, 148);
    EditField1->setFont(smallFont);
    EditField1->setReadOnly(true);
    EditField1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    EditField1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditField1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditField1->setFrameShape(QFrame::StyledPanel);
    EditField1->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette reportColours = EditField1->palette();
    reportColours.setColor(QPalette::Base, Qt::white);
    reportColours.setColor(QPalette::Text, Qt::black);
    EditField1->setPalette(reportColours);
    // The report's line ends are carriage returns; the view breaks lines at
    // line feeds. The saved log keeps the report as it is.
    QString shown = Utf8ToQString(this->detail);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EditField1->setPlainText(shown);
    EditField1->hide();

    connect(detailBTN, &QPushButton::clicked, this, [this] { detailBTN_Action(); });
    connect(closeBTN, &QPushButton::clicked, this, [this] { closeBTN_Action(); });
    connect(saveBTN, &QPushButton::clicked, this, [this] { saveBTN_Action(); });

    centreOnFrontScreen();
}

void ErrorWD::reject()
{
    // Only closeBTN closes the report.
}

void ErrorWD::placeButtons(int windowHeight)
{
    const int top = windowHeight - kButtonBottomGap;
    for (QPushButton* button : {detailBTN, closeBTN, saveBTN})
        button->move(button->x(), top);
}

void ErrorWD::centreOnFrontScreen()
{
    QScreen* screen = nullptr;
    if (QWidget* front = QApplication::activeWindow())
        screen = front->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHiddenHeight) / 2);
}

void ErrorWD::detailBTN_Action()
{
    const QString show = Utf8ToQString(KorviaDebugLocalizable::kErrorWD_ShowDetailBTN());
    if (detailBTN->text().compare(show, Qt::CaseInsensitive) == 0) {
        setFixedSize(kWidth, kShownHeight);
        placeButtons(kShownHeight);
        EditField1->show();
        detailBTN->setText(Utf8ToQString(KorviaDebugLocalizable::kErrorWD_HideDetailBTN()));
    } else {
        setFixedSize(kWidth, kHiddenHeight);
        placeButtons(kHiddenHeight);
        EditField1->hide();
        detailBTN->setText(show);
    }
}

void ErrorWD::closeBTN_Action()
{
    accept();
}

void ErrorWD::saveBTN_Action()
{
    try {
        const QString path = hooks().chooseSaveFile(this, SuggestedLogPath());
        if (path.isEmpty())
            return;
        const QString failure = SaveReport(path);
        if (!failure.isEmpty())
            hooks().alert(this, QStringLiteral("The error log could not be saved."), failure);
    } catch (...) {
        // The report window must stay usable: a failure here (memory
        // exhausted while asking) leaves it open and unchanged.
    }
}

QString ErrorWD::SuggestedLogPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(QGuiApplication::applicationDisplayName() + QStringLiteral(" error.log"));
}

QString ErrorWD::SaveReport(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("“%1” could not be created: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    const QByteArray bytes = QByteArray::fromStdString(detail);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("“%1” could not be written: %2").arg(QDir::toNativeSeparators(path), reason);
    }
    return {};
}

void ErrorWD::WriteReportToLogs(const std::string& report)
{
    std::string text = report;
    for (char& c : text) {
        if (c == '\r')
            c = '\n';
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            syslog(LOG_USER | LOG_ERR, "%s", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}
