#include "controls/PresetsAlertsOver.h"

#include "controls/PlainMessage.h"
#include "errors/GuardedHandler.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// A plain message box over `window` (the whole program's when it is none),
// not waiting for an answer.
void ShowOver(QWidget* window, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, ModalParent(window));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
}

bool g_holding = false;
std::vector<QString> g_held;

// Shows a message over a window once the window is on the screen, then goes.
class OnceShown : public QObject
{
public:
    OnceShown(QWidget* window, QString text) : QObject(window), window_(window), text_(std::move(text))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show) {
            // After the window's own showing is done; not waiting for an
            // answer, so that whatever comes next at start goes on.
            QTimer::singleShot(0, window_, [window = window_, text = text_] {
                GuardedHandler("PresetsAlertsOver.Show", [&] { ShowOver(window, text); });
            });
            window_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QString text_;
};

QWidget* FrontWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

PresetsAlertsOver::PresetsAlertsOver(QWidget* near)
    : handler_([near = QPointer<QWidget>(near)](const PresetsAlert& alert) { Show(near, alert); })
{
}

void PresetsAlertsOver::Show(QWidget* near, const PresetsAlert& alert)
{
    const QString text = TableText(alert.text());
    if (g_holding) {
        g_held.push_back(text);
        return;
    }
    QWidget* window = near ? near->window() : FrontWindow();
    if (window && !window->isVisible()) {
        new OnceShown(window, text);
        return;
    }
    ShowPlainMessage(window, text);
}

void PresetsAlertsOver::Install()
{
    PresetsAlerts::SetHandler([](const PresetsAlert& alert) { Show(nullptr, alert); });
}

void PresetsAlertsOver::Hold()
{
    g_holding = true;
}

void PresetsAlertsOver::ShowHeld(QWidget* front)
{
    g_holding = false;
    for (const QString& text : std::exchange(g_held, {}))
        ShowOver(front, text);
}
