/*
 * Fills the shared menu bar with its six menus, turning static tables into MenuItem objects. A
 * menu function appends its title through AddMenuWith, finds that title again by name with
 * ChildOrFail, and passes it with a table to AppendRows, which creates and appends one item per
 * row. Titles and rows are appended in order, so the order of the calls and of the table lines is
 * the order in the item tree. The tables carry only starting values; what an item does when chosen
 * is decided elsewhere, by its class or by the answering targets.
 */
#include "menus/Menu.h"

#include "errors/core/RuntimeException.h"
#include "errors/QtTextConversion.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"
#include "menus/WindowMenu.h"
#include "texts/Locales.h"

#include <memory>
#include <string>
#include <string_view>

// The menus of the menu bar and their items, each menu built from a table
// of rows.

namespace {

using CaptionGetter = std::string (*)(std::string_view);

// Selects the C++ class that NewItem creates for a row. A value added here needs a case there too,
// or its rows silently become plain MenuItems.
enum class ItemClass { Plain, Apple, Prefs, Quit, CheckForUpdates, Window };

// One row of a menu's table. A null caption getter takes the literal text;
// a null shortcut leaves the shortcut unset (separators, the Find submenu).
struct ItemRow
{
    // Converted as Latin-1, while literal is converted as UTF-8. Enabling by name reaches items
    // through this text, so renaming a row also means changing the code that enables it.
    const char* name;
    ItemClass itemClass;
    CaptionGetter caption;
    // Read only when caption is null, so a row must have one of the two.
    const char* literal;
    const char* shortcut;
    // The state the enabling pass gives the item before the targets have their say: with false it
    // stays disabled until one of them enables it.
    bool autoEnable;
    // Either kNo or the item's place in a family of clones. Index 0 marks the first member, the
    // one InstallClone looks for when it adds another.
    int index;
};

constexpr int kNo = MenuItem::kNoIndex;
constexpr const char* kNotSet = nullptr;

// The caller owns the returned object. Plain leaves the switch and reaches the return at the end.
MenuItem* NewItem(ItemClass itemClass)
{
    switch (itemClass) {
    case ItemClass::Apple: return new AppleMenuItem;
    case ItemClass::Prefs: return new PrefsMenuItem;
    case ItemClass::Quit: return new QuitMenuItem;
    case ItemClass::CheckForUpdates: return new SparkleModule::SparkleCheckForUpdatesMenuItem;
    case ItemClass::Window: return new WindowMenu;
    case ItemClass::Plain: break;
    }
    return new MenuItem;
}

// Asks for the text at the moment the menu is built. The tables store the getter and not its
// result, so building the bar again after a failure fetches the captions afresh.
QString Caption(CaptionGetter getter)
{
    return Utf8ToQString(getter({}));
}

// A menu that building needs and cannot find ends the building.
MenuItem* ChildOrFail(MenuItem* parent, const QString& name)
{
    // A null parent counts as a missing child and ends in the same exception.
    MenuItem* child = parent ? parent->Child(name) : nullptr;
    if (!child)
        throw NilObjectException("no menu named " + QStringToUtf8(name));
    return child;
}

// Sets up one item completely before the menu receives it. For MenuEditSep the null getter gives
// the text "-", the null shortcut skips SetKeyboardShortcut, and index 0 is stored; for
// MenuEditCopy the text comes from the getter, "Cmd+C" is set, and SetIndex is skipped.
void AppendRow(MenuItem* menu, const ItemRow& row)
{
    // Holds the item until Append, so an exception from a caption getter or a setter frees it.
    std::unique_ptr<MenuItem> item(NewItem(row.itemClass));
    item->SetName(QString::fromLatin1(row.name));
    item->SetAutoEnable(row.autoEnable);
    if (row.index != kNo)
        item->SetIndex(row.index);
    item->SetText(row.caption ? Caption(row.caption) : Utf8ToQString(row.literal));
    // An empty string is not null: a row with "" still calls SetKeyboardShortcut, with empty text,
    // and so differs from a row with kNotSet.
    if (row.shortcut)
        item->SetKeyboardShortcut(QString::fromLatin1(row.shortcut));
    menu->Append(item.release());
}

// Takes the array by reference so that N comes from the table itself; a row can be added without
// keeping a count in step.
template <size_t N>
void AppendRows(MenuItem* menu, const ItemRow (&rows)[N])
{
    for (const ItemRow& row : rows)
        AppendRow(menu, row);
}

} // namespace

// Appends the title at the end of the bar, still without items. The menu functions must call this
// before ChildOrFail, which would otherwise throw.
void Menu::AddMenuWith(const QString& titleName, bool autoEnable, const QString& caption)
{
    std::unique_ptr<MenuItem> title(new MenuItem);
    title->SetName(titleName);
    title->SetAutoEnable(autoEnable);
    title->SetText(caption);
    title->SetKeyboardShortcut(QString());
    // A menu title opens whatever its flag says; the items inside carry the
    // enabling.
    title->SetEnabled(true);
    Append(title.release());
}

void Menu::Untitled0()
{
    AddMenuWith(kFileMenuName, false, Caption(&Locales::kMENUFile));
    // About, Check for Updates, Preferences and Quit are children of File in the tree, though on
    // Linux the first three show in Help or Edit. A row's place here is therefore not always its
    // visible row; ShownInMenu and ShownAtRow give that.
    static const ItemRow rows[] = {
        {"AppleAboutSivlo", ItemClass::Apple, &Locales::kMENUApple, nullptr, "", true, kNo},
        {"UntitledSeparator1", ItemClass::Apple, nullptr, "-", kNotSet, true, kNo},
        {"MenuFileCheckUpdates", ItemClass::CheckForUpdates, &Locales::kMENUFileCheckForUpdates, nullptr, "", true, kNo},
        {"MenuPreferences", ItemClass::Prefs, &Locales::kMENUPreferences, nullptr, "Cmd+,", true, kNo},
        {"UntitledSeparator2", ItemClass::Apple, nullptr, "-", kNotSet, true, kNo},
        {"MenuFileNewText", ItemClass::Plain, &Locales::kMENUFileNewText, nullptr, "Cmd+N", true, kNo},
        {"MenuFileOpen", ItemClass::Plain, &Locales::kMENUFileOpen, nullptr, "Cmd+O", true, kNo},
        {"UntitledSeparator0", ItemClass::Plain, nullptr, "-", kNotSet, true, kNo},
        {"MenuFileClose", ItemClass::Plain, &Locales::kMENUFileClose, nullptr, "Cmd+W", true, kNo},
        {"MenuFileSaveAs", ItemClass::Plain, &Locales::kMENUFileSaveAs, nullptr, "Cmd+S", true, kNo},
        {"UntitledMenu10", ItemClass::Plain, nullptr, "-", kNotSet, false, kNo},
        {"MenuFilePageSetup", ItemClass::Plain, &Locales::kMENUFilePageSetup, nullptr, "Cmd+Shift+P", true, kNo},
        {"MenuFilePrint", ItemClass::Plain, &Locales::kMENUFilePrint, nullptr, "Cmd+P", true, kNo},
        {"UntitledMenu9", ItemClass::Plain, nullptr, "-", kNotSet, false, kNo},
        {"MenuFileQuit", ItemClass::Quit, &Locales::kMENUFileQuit, nullptr, "Cmd+Q", true, kNo},
    };
    AppendRows(ChildOrFail(this, kFileMenuName), rows);
}

void Menu::Untitled1()
{
    AddMenuWith(kEditMenuName, false, Caption(&Locales::kMENUEdit));
    // These rows all start disabled, Find included, so the menu offers only what the focused
    // control, its window or the application enables. MenuEditSep has index 0, so clones of it go
    // between it and Find.
    static const ItemRow rows[] = {
        {"MenuEditUndo", ItemClass::Plain, &Locales::kMENUEditUndo, nullptr, "Cmd+Z", false, kNo},
        {"MenuEditRedo", ItemClass::Plain, &Locales::kMENUEditRedo, nullptr, "Cmd+Shift+Z", false, kNo},
        {"UntitledMenu7", ItemClass::Plain, nullptr, "-", kNotSet, false, kNo},
        {"MenuEditCut", ItemClass::Plain, &Locales::kMENUEditCut, nullptr, "Cmd+X", false, kNo},
        {"MenuEditCopy", ItemClass::Plain, &Locales::kMENUEditCopy, nullptr, "Cmd+C", false, kNo},
        {"MenuEditCopyAll", ItemClass::Plain, &Locales::kMENUEditCopyAll, nullptr, "Cmd+Shift+C", false, kNo},
        {"MenuEditPaste", ItemClass::Plain, &Locales::kMENUEditPaste, nullptr, "Cmd+V", false, kNo},
        {"MenuEditPasteOver", ItemClass::Plain, &Locales::kMENUEditPasteOver, nullptr, "Cmd+Shift+V", false, kNo},
        {"MenuEditClear", ItemClass::Plain, &Locales::kMENUEditClear, nullptr, "", false, kNo},
        {"UntitledMenu6", ItemClass::Plain, nullptr, "-", kNotSet, false, kNo},
        {"MenuEditSelectAll", ItemClass::Plain, &Locales::kMENUEditSelectAll, nullptr, "Cmd+A", false, kNo},
        {"MenuEditSep", ItemClass::Plain, nullptr, "-", kNotSet, false, 0},
        {"MenuEditFind", ItemClass::Plain, &Locales::kMENUEditFind, nullptr, kNotSet, false, kNo},
    };
    // The first two searches start enabled; the other four wait for a target to enable them.
    static const ItemRow findRows[] = {
        {"MENUEditFindQuick", ItemClass::Plain, &Locales::kMENUEditFindQuick, nullptr, "Cmd+F", true, kNo},
        {"MenuEditFindPanel", ItemClass::Plain, &Locales::kMENUEditFindPanel, nullptr, "Cmd+Shift+F", true, kNo},
        {"MenuEditFindNext", ItemClass::Plain, &Locales::kMENUEditFindNext, nullptr, "Cmd+G", false, kNo},
        {"MenuEditFindPrevious", ItemClass::Plain, &Locales::kMENUEditFindPrevious, nullptr, "Cmd+Shift+G", false, kNo},
        {"MenuEditFindUseSelection", ItemClass::Plain, &Locales::kMENUEditFindUseSelection, nullptr, "Cmd+E", false, kNo},
        {"MenuEditFindScrollToSelection", ItemClass::Plain, &Locales::kMENUEditFindScrollToSelection, nullptr, "Cmd+J", false, kNo},
    };
    static const ItemRow lastRows[] = {
        {"UntitledMenu4", ItemClass::Plain, nullptr, "-", kNotSet, false, kNo},
    };
    MenuItem* edit = ChildOrFail(this, kEditMenuName);
    AppendRows(edit, rows);
    // Find is itself a row of the first table, so that table must be appended before the submenu
    // can be found and filled.
    AppendRows(ChildOrFail(edit, QStringLiteral("MenuEditFind")), findRows);
    // Puts a separator below Find. On Linux, Preferences closes the Edit menu after it.
    AppendRows(edit, lastRows);
}

void Menu::Untitled3()
{
    AddMenuWith(kViewMenuName, true, Caption(&Locales::kMENUView));
    static const ItemRow rows[] = {
        {"MenuViewBigger", ItemClass::Plain, &Locales::kMENUViewBigger, nullptr, "Cmd++", true, kNo},
        {"MenuViewSmaller", ItemClass::Plain, &Locales::kMENUViewSmaller, nullptr, "Cmd+-", true, kNo},
        {"MenuViewDefault", ItemClass::Plain, &Locales::kMENUViewDefault, nullptr, "", true, kNo},
    };
    AppendRows(ChildOrFail(this, kViewMenuName), rows);
}

void Menu::Untitled4()
{
    AddMenuWith(kHistoryMenuName, true, Caption(&Locales::kMENUHistory));
    // Both start disabled and become available only when an answering target enables them.
    static const ItemRow rows[] = {
        {"MenuHistoryBack", ItemClass::Plain, &Locales::kMENUHistoryBack, nullptr, "Cmd+[", false, kNo},
        {"MenuHistoryForward", ItemClass::Plain, &Locales::kMENUHistoryForward, nullptr, "Cmd+]", false, kNo},
    };
    AppendRows(ChildOrFail(this, kHistoryMenuName), rows);
}

void Menu::Untitled5()
{
    AddMenuWith(kWindowMenuName, true, Caption(&Locales::kMENUWindow));
    // Two separators share the name UntitledItem, so enabling by that name affects both.
    // MenuWindowSV has index 0 and starts a family: its clones line up directly after it, ahead of
    // UntitledSeparator3.
    static const ItemRow rows[] = {
        {"MenuWindowMinimize", ItemClass::Plain, &Locales::kMENUWindowMinimize, nullptr, "Cmd+M", true, kNo},
        {"MenuWindowIconize", ItemClass::Plain, &Locales::kMENUWindowIconize, nullptr, "Cmd+Option+M", true, kNo},
        {"MenuWindowZoom", ItemClass::Plain, &Locales::kMENUWindowZoom, nullptr, "Cmd+Control+Z", false, kNo},
        {"UntitledItem", ItemClass::Plain, nullptr, "-", kNotSet, true, kNo},
        {"MenuWindowSV", ItemClass::Window, &Locales::kMainWDTITLE, nullptr, "", true, 0},
        {"UntitledSeparator3", ItemClass::Plain, nullptr, "-", kNotSet, true, kNo},
        {"MenuWindowStat", ItemClass::Plain, &Locales::kMENUWindowStat, nullptr, "", true, kNo},
        {"MenuWindowFindWindow", ItemClass::Plain, &Locales::kMenuWindowFind, nullptr, "", true, kNo},
        {"UntitledItem", ItemClass::Plain, nullptr, "-", kNotSet, true, kNo},
        {"MenuWindowBringAllToFront", ItemClass::Plain, &Locales::kMENUWindowBringAllToFront, nullptr, "", true, kNo},
    };
    AppendRows(ChildOrFail(this, kWindowMenuName), rows);
}

void Menu::Untitled6()
{
    AddMenuWith(kHelpMenuName, true, Caption(&Locales::kMENUHelp));
    // On Linux, Check for Updates and then About show below these rows, although File's table
    // creates them.
    static const ItemRow rows[] = {
        {"MenuHelpOnlineManual", ItemClass::Plain, &Locales::kMENUHelpOnlineManual, nullptr, "Cmd+?", true, kNo},
        {"MenuHelpOnlineSupport", ItemClass::Plain, &Locales::kMENUHelpOnlineSupport, nullptr, "", true, kNo},
        {"UntitledSeparator", ItemClass::Plain, nullptr, "-", kNotSet, true, kNo},
        {"MenuHelpLicense", ItemClass::Plain, &Locales::kMenuLicense, nullptr, "", true, kNo},
        {"MenuHelpAcknowledgements", ItemClass::Plain, &Locales::kMenuHelpAcknowledgements, nullptr, "", true, kNo},
        {"UntitledSeparator4", ItemClass::Plain, nullptr, "-", kNotSet, true, kNo},
        {"MenuHelpVisitKorvia", ItemClass::Plain, &Locales::kMENUHelpVisitKorvia, nullptr, "", true, kNo},
        // The store's name is the same in every language.
        {"MenuHelpVisitKorviaStore", ItemClass::Plain, nullptr, "Korvia Sto&re", "", true, kNo},
    };
    AppendRows(ChildOrFail(this, kHelpMenuName), rows);
}
