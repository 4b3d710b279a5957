/*
 * Finds items of the shared menu bar by name and builds further document entries for the Window
 * menu. The accessors for single items go through Named, which asks the bar anew each time, so no
 * pointer is kept here that could outlive its item. The document entries share one name and are
 * told apart by index; constructing a MenuWindowSV adds another to that family.
 */
#include "app/MenuAccessors.h"

#include "app/MenuWindowSV.h"
#include "errors/core/RuntimeException.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"
#include "texts/Locales.h"

namespace MenuAccessors {

namespace {

MenuItem* Named(const char* name)
{
    return Menu::Shared()->Lookup(QString::fromLatin1(name));
}

} // namespace

MenuItem* MenuWindowFindWindow() { return Named("MenuWindowFindWindow"); }
MenuItem* MenuWindowZoom() { return Named("MenuWindowZoom"); }
MenuItem* MenuWindowIconize() { return Named("MenuWindowIconize"); }
MenuItem* MenuEditSelectAll() { return Named("MenuEditSelectAll"); }
MenuItem* MenuEditClear() { return Named("MenuEditClear"); }
MenuItem* MenuEditPasteOver() { return Named("MenuEditPasteOver"); }
MenuItem* MenuEditPaste() { return Named("MenuEditPaste"); }
MenuItem* MenuEditCopyAll() { return Named("MenuEditCopyAll"); }
MenuItem* MenuEditCopy() { return Named("MenuEditCopy"); }
MenuItem* MenuEditCut() { return Named("MenuEditCut"); }
MenuItem* MenuEditRedo() { return Named("MenuEditRedo"); }
MenuItem* MenuEditUndo() { return Named("MenuEditUndo"); }
MenuItem* MenuFileClose() { return Named("MenuFileClose"); }
MenuItem* MenuFileOpen() { return Named("MenuFileOpen"); }

SparkleModule::SparkleCheckForUpdatesMenuItem* MenuFileCheckUpdates()
{
    // An item of another class under this name comes back null too, just like a missing one.
    return qobject_cast<SparkleModule::SparkleCheckForUpdatesMenuItem*>(Named("MenuFileCheckUpdates"));
}

WindowMenu* MenuWindowSV(int index)
{
    return qobject_cast<WindowMenu*>(Menu::Shared()->Lookup(QStringLiteral("MenuWindowSV"), index));
}

} // namespace MenuAccessors

MenuWindowSV::MenuWindowSV()
{
    SetName(QStringLiteral("MenuWindowSV"));
    SetAutoEnable(true);
    SetIndex(0);
    SetText(Utf8ToQString(Locales::kMainWDTITLE()));
    SetKeyboardShortcut(QString());
    // Comes last, once the name that ties the entry to its family is set. A refusal throws out of
    // the constructor, so the caller never holds an entry outside the menu.
    if (!Menu::Shared()->InstallClone(this))
        throw NilObjectException("the Window menu has no document entries to join");
}
