#include "platform/PrimarySelection.h"

#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/Resources.h"
#include "texts/Locales.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <cstdlib>

std::optional<bool> PrimarySelection::HeldElsewhere()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->supportsSelection()) return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) return std::nullopt;
    // The X server answers alone: a holder that has stopped answering cannot
    // hold the menu up.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, XCB_ATOM_PRIMARY), nullptr);
    if (reply == nullptr) return std::nullopt;
    const bool held = reply->owner != XCB_NONE;
    std::free(reply);
    return held && !clipboard->ownsSelection();
}

CollectTrayIcon::CollectTrayIcon(std::function<void()> collect, QObject* parent)
    : QObject(parent), collect_(std::move(collect))
{
    menu_ = new QMenu();
    action_ = menu_->addAction(Utf8ToQString(Locales::kAppEventsDockCollectSelectedText()));
    connect(action_, &QAction::triggered, this, [this] { Collect(); });
    connect(menu_, &QMenu::aboutToShow, this, [this] { UpdateEnabled(); });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::selectionChanged, this, [this] { UpdateEnabled(); });
    UpdateEnabled();
}

CollectTrayIcon::~CollectTrayIcon()
{
    delete tray_;
    delete menu_;
}

void CollectTrayIcon::Show()
{
    // Under X11 the icon is shown whether or not a tray is there now: Qt puts
    // a shown icon into every tray that starts later (a panel that comes
    // after the program at a login, or starts again). Elsewhere Qt follows no
    // tray that comes later.
    if (!QSystemTrayIcon::isSystemTrayAvailable() && QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (tray_ == nullptr) {
        // The installed icon theme's, else the program's own: never blank.
        tray_ = new QSystemTrayIcon(QIcon::fromTheme(QStringLiteral("com.korvia.Sivlo"), Resources::ApplicationIcon()));
        tray_->setContextMenu(menu_);
        tray_->setToolTip(QStringLiteral("Sivlo"));
    }
    tray_->show();
}

void CollectTrayIcon::UpdateEnabled()
{
    action_->setEnabled(PrimarySelection::HeldElsewhere().value_or(true));
}

void CollectTrayIcon::Collect()
{
    GuardedHandler("AppEvents.ProcessCommand", [&] {
        if (collect_) collect_();
    });
}
