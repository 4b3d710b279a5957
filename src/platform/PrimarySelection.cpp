#include "platform/PrimarySelection.h"

#include "errors/GuardedHandler.h"
#include "texts/Locales.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

std::optional<std::string> PrimarySelection::Read()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->supportsSelection()) return std::nullopt;
    const QString text = clipboard->text(QClipboard::Selection);
    if (text.isEmpty()) return std::nullopt;
    // QString holds no invalid UTF-16 that toUtf8 would keep: a lone
    // surrogate comes out as U+FFFD.
    return text.toUtf8().toStdString();
}

CollectTrayIcon::CollectTrayIcon(std::function<void(const std::optional<std::string>&)> collect, QObject* parent)
    : QObject(parent), collect_(std::move(collect))
{
    menu_ = new QMenu();
    action_ = menu_->addAction(QString::fromStdString(Locales::kAppEventsDockCollectSelectedText()));
    connect(action_, &QAction::triggered, this, [this] { Collect(); });
    connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateEnabled(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
}

CollectTrayIcon::~CollectTrayIcon()
{
    delete tray_;
    delete menu_;
}

bool CollectTrayIcon::Show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (tray_ == nullptr) {
        tray_ = new QSystemTrayIcon(QIcon::fromTheme(QStringLiteral("com.korvia.Sivlo"), QApplication::windowIcon()));
        tray_->setContextMenu(menu_);
        tray_->setToolTip(QStringLiteral("Sivlo"));
    }
    tray_->show();
    return true;
}

void CollectTrayIcon::UpdateEnabled()
{
    action_->setEnabled(QGuiApplication::applicationState() != Qt::ApplicationActive);
}

void CollectTrayIcon::Collect()
{
    GuardedHandler("AppEvents.ProcessCommand", [&] {
        if (collect_) collect_(PrimarySelection::Read());
    });
}
