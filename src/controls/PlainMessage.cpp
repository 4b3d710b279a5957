#include "controls/PlainMessage.h"

#include "errors/QtTextConversion.h"
#include "texts/Locales.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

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

void OpenWebAddress(QWidget* near, const QString& address, const std::function<bool(const QUrl& address)>& open)
{
    const QUrl url(address);
    if (open ? open(url) : QDesktopServices::openUrl(url))
        return;
    QMessageBox box(QMessageBox::Warning, QString(),
                    Utf8ToQString(Locales::kNoWebBrowserMESSAGE()) + QStringLiteral("\n\n") + address,
                    QMessageBox::Ok, ModalParent(near));
    box.setInformativeText(Utf8ToQString(Locales::kNoWebBrowserEXPLANATION()));
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}
