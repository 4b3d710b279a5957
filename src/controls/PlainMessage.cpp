#include "controls/PlainMessage.h"

#include "errors/QtTextConversion.h"
#include "platform/Lifecycle.h"
#include "texts/Locales.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <memory>

QWidget* ModalParent(QWidget* near)
{
    QWidget* window = near ? near->window() : nullptr;
    // A hidden window would take its box out of sight with it; a disabled
    // one (a window whose own parent the program disabled) would disable it.
    if (!window || !window->isVisible() || !window->isEnabled())
        return nullptr;
    return window;
}

QString TableText(std::string_view text)
{
    QString shown = Utf8ToQString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void ShowPlainMessage(QWidget* near, const QString& text)
{
    QMessageBox box(ModalParent(near));
    box.setIcon(QMessageBox::NoIcon);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void ShowModalAlert(QWidget* near, QMessageBox::Icon icon, const QString& message, const QString& explanation,
                    const QString& caption)
{
    QMessageBox box(icon, QString(), message, QMessageBox::Ok, ModalParent(near));
    box.setInformativeText(explanation);
    if (!caption.isEmpty())
        box.button(QMessageBox::Ok)->setText(caption);
    box.exec();
}

namespace {

void ShowCannotOpenWebAddress(QWidget* near, const QString& address)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    Utf8ToQString(Locales::kNoWebBrowserMESSAGE()) + QStringLiteral("\n\n") + address,
                    QMessageBox::Ok, ModalParent(near));
    box.setInformativeText(Utf8ToQString(Locales::kNoWebBrowserEXPLANATION()));
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

int& Running()
{
    static int running = 0;
    return running;
}

// The xdg-open that Qt would hand a web address to, or nothing where Qt
// would do otherwise: in a Flatpak or Snap sandbox it asks the desktop
// portal, and under Wayland it also hands xdg-open the token that lets the
// browser come to the front, which the program cannot get.
QString QtsWebAddressOpener()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"))
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

} // namespace

void OpenWebAddress(QWidget* near, const QString& address, const std::function<bool(const QUrl& address)>& open)
{
    const QUrl url(address);
    if (!open) {
        if (const QString opener = QtsWebAddressOpener(); !opener.isEmpty()) {
            OpenWebAddressWith(near, address, opener);
            return;
        }
    }
    if (open ? open(url) : QDesktopServices::openUrl(url))
        return;
    ShowCannotOpenWebAddress(near, address);
}

void OpenWebAddressWith(QWidget* near, const QString& address, const QString& opener,
                        std::chrono::milliseconds patience)
{
    // The opener runs as a job of a shell that waits for it and ends with its
    // status: when the program quits while it runs, only the shell is ended,
    // and the opener, with a browser that it may have started in the
    // foreground, goes on.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\" & wait $!"), opener,
                           QString::fromLatin1(QUrl(address).toEncoded())});
    // Where Qt's own start of the opener would leave its output, and no
    // input to wait for.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    struct Watch
    {
        QPointer<QWidget> near;
        QString address;
        bool over = false;
    };
    auto watch = std::make_shared<Watch>(Watch{near, address});
    // Ends the watch once: with the alert when the address was not opened,
    // shown from the event loop rather than from inside the process's signal.
    const auto settle = [watch](bool opened) {
        if (watch->over)
            return;
        watch->over = true;
        if (!opened)
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [watch] { ShowCannotOpenWebAddress(watch->near, watch->address); });
    };
    ++Running();
    const auto ended = [process] {
        --Running();
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [settle, ended](int code, QProcess::ExitStatus status) {
                         settle(status == QProcess::NormalExit && code == 0);
                         ended();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [settle, ended](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        settle(false);
        ended();
    });
    QTimer::singleShot(patience, process, [settle] { settle(true); });
    // The quit that goes ahead ends the wait (and the shell), never the
    // opener, nor the browser it may have started.
    QObject::connect(&Lifecycle::Program(), &Lifecycle::Changed, process, [process, watch](Lifecycle::State now) {
        if (now < Lifecycle::State::Quitting)
            return;
        watch->over = true;
        process->kill();
        process->waitForFinished(1000);
    });
    process->start();
}

int RunningWebAddressOpeners()
{
    return Running();
}
