// The Help menu's web pages: the online manual and support under the maker's
// site address (the same in every language), the site and its store (which a
// language may change).

#include "app/MainApp.h"

#include "controls/PlainMessage.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "texts/Locales.h"


namespace {

QString MakerSite()
{
    return QString::fromLatin1(Locales::kMakerSiteAddress.data(), qsizetype(Locales::kMakerSiteAddress.size()));
}

} // namespace

void MainApp::OpenWebAddress(const QString& address)
{
    ::OpenWebAddress(activeWindow(), address, OpenUrl);
}

bool MainApp::_MenuHelpOnlineManual_Action()
{
    return GuardedHandler("MainApp.MenuHelpOnlineManual", [this] {
        OpenWebAddress(MakerSite() + QStringLiteral("help/sivlo/"));
        return true;
    }, false);
}

bool MainApp::_MenuHelpOnlineSupport_Action()
{
    return GuardedHandler("MainApp.MenuHelpOnlineSupport", [this] {
        OpenWebAddress(MakerSite() + QStringLiteral("support/"));
        return true;
    }, false);
}

bool MainApp::_MenuHelpVisitKorvia_Action()
{
    return GuardedHandler("MainApp.MenuHelpVisitKorvia", [this] {
        OpenWebAddress(Utf8ToQString(Locales::kKorviaSiteURL()));
        return true;
    }, false);
}

bool MainApp::_MenuHelpVisitKorviaStore_Action()
{
    return GuardedHandler("MainApp.MenuHelpVisitKorviaStore", [this] {
        OpenWebAddress(Utf8ToQString(Locales::kKorviaStoreURL()));
        return true;
    }, false);
}
