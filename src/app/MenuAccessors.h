#pragma once

class MenuItem;
class WindowMenu;
namespace SparkleModule {
class SparkleCheckForUpdatesMenuItem;
}

// The menu items that code outside the windows reaches, each looked up by its
// name in the shared menu bar at every call; null when the bar has no such
// item (the caller decides what that means).
namespace MenuAccessors {

MenuItem* MenuWindowFindWindow();
MenuItem* MenuWindowZoom();
MenuItem* MenuWindowIconize();
MenuItem* MenuEditSelectAll();
MenuItem* MenuEditClear();
MenuItem* MenuEditPasteOver();
MenuItem* MenuEditPaste();
MenuItem* MenuEditCopyAll();
MenuItem* MenuEditCopy();
MenuItem* MenuEditCut();
MenuItem* MenuEditRedo();
MenuItem* MenuEditUndo();
MenuItem* MenuFileClose();
MenuItem* MenuFileOpen();
SparkleModule::SparkleCheckForUpdatesMenuItem* MenuFileCheckUpdates();

// The Window menu's document entry with that index (hidden or not), or null.
WindowMenu* MenuWindowSV(int index);

} // namespace MenuAccessors
