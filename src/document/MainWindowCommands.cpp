// The document window's commands: its menu items (enabling and handlers, the
// text's size), the toolbar's buttons and its Action menu.

#include "document/MainWindow.h"

#include "controls/AppearanceModule.h"
#include "controls/EditMenuSupport.h"
#include "controls/GlobalsGraphics.h"
#include "controls/TextActionListener.h"
#include "controls/UndoableTextArea.h"
#include "document/Caption.h"
#include "engine/strings/StringMethods.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "menus/SearchFieldToolbarItem.h"
#include "menus/ToolItem.h"
#include "panels/IconizeWD.h"
#include "platform/Resources.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <algorithm>
#include <functional>

// ---- Menus ------------------------------------------------------------------

void MainWindow::AddMenuHandlers()
{
    // Each handler captures this, so the table's functions are valid only while the window exists.
    // The names are the keys that MenuHandler passes on, so a renamed menu item needs its row here
    // changed as well.
    const struct {
        const char* name;
        std::function<bool()> handler;
    } rows[] = {
        {"MenuEditCopyAll", [this] { return _MenuEditCopyAll_Action(); }},
        {"MenuEditFindNext", [this] { return GuardedHandler("MainWindow.MenuEditFindNext", [this] { search_->findNext(true); return true; }, true); }},
        {"MenuEditFindPanel", [this] { return GuardedHandler("MainWindow.MenuEditFindPanel", [this] { openFindWindow({}); return true; }, true); }},
        {"MenuEditFindPrevious", [this] { return GuardedHandler("MainWindow.MenuEditFindPrevious", [this] { search_->findNext(false); return true; }, true); }},
        {"MenuEditFindScrollToSelection", [this] { return GuardedHandler("MainWindow.MenuEditFindScrollToSelection", [this] { EnsureVisibilityOfSelection(); return true; }, true); }},
        {"MenuEditFindUseSelection", [this] { return GuardedHandler("MainWindow.MenuEditFindUseSelection", [this] { openFindWindow(mainField_->SelText()); return true; }, true); }},
        {"MenuEditPasteOver", [this] { return _MenuEditPasteOver_Action(); }},
        {"MenuFileClose", [this] { return _MenuFileClose_Action(); }},
        {"MenuFilePageSetup", [this] { return _MenuFilePageSetup_Action(); }},
        {"MenuFilePrint", [this] { return _MenuFilePrint_Action(); }},
        {"MenuFileSaveAs", [this] { return _MenuFileSaveAs_Action(); }},
        {"MenuHistoryBack", [this] { return GuardedHandler("MainWindow.MenuHistoryBack", [this] { history_->Recents().goBack(); return true; }, true); }},
        {"MenuHistoryForward", [this] { return GuardedHandler("MainWindow.MenuHistoryForward", [this] { history_->Recents().goFwd(); return true; }, true); }},
        {"MENUEditFindQuick", [this] { return GuardedHandler("MainWindow.MENUEditFindQuick", [this] { searchField_->SetFocus(); return true; }, true); }},
        {"MenuViewBigger", [this] { return _MenuViewBigger_Action(); }},
        {"MenuViewSmaller", [this] { return _MenuViewSmaller_Action(); }},
        {"MenuViewDefault", [this] { return _MenuViewDefault_Action(); }},
    };
    // The table lives only for this call and its rows are const, so whatever handlers_ keeps for
    // later has to be its own copy of the function.
    for (const auto& row : rows)
        handlers_.AddMenuHandler(QString::fromLatin1(row.name), row.handler);
}

// There is no switch on names here: the lookup goes through handlers_, filled by AddMenuHandlers.
// A new command therefore needs a row in that table, and a line in EnableMenuItems if its state
// depends on the window.
bool MainWindow::MenuHandler(const QString& itemName)
{
    return handlers_.Handle(itemName);
}

void MainWindow::EnableMenuItems(MenuEnabling& menu)
{
    GuardedHandler("MainWindow.EnableMenuItems", [&] {
        // Read once, so that the two selection commands below cannot disagree within one pass.
        const bool selection = mainField_->SelLength() != 0;
        menu.SetEnabled(QStringLiteral("MenuEditFind"), true);
        menu.SetEnabled(QStringLiteral("MenuEditFindNext"), Search().HasSearch());
        menu.SetEnabled(QStringLiteral("MenuEditFindPrevious"), Search().HasSearch());
        menu.SetEnabled(QStringLiteral("MenuEditFindUseSelection"), selection);
        menu.SetEnabled(QStringLiteral("MenuEditFindScrollToSelection"), selection);
        // Back and Forward are found by position, so they must stay the toolbar's first two items.
        // The history menu items copy the buttons' state instead of asking the history; a missing
        // button counts as disabled.
        ToolItem* back = toolbar_->Item(0);
        ToolItem* forward = toolbar_->Item(1);
        menu.SetEnabled(QStringLiteral("MenuHistoryBack"), back && back->Enabled());
        menu.SetEnabled(QStringLiteral("MenuHistoryForward"), forward && forward->Enabled());
    });
}

bool MainWindow::_MenuFileClose_Action()
{
    return GuardedHandler("MainWindow.MenuFileClose", [this] {
        // Set before close(), which delivers the close event before it returns, so that code run
        // by the closing already sees the flag.
        Globals::IsHidden = true;
        close();
        return true;
    }, false);
}

bool MainWindow::_MenuViewBigger_Action()
{
    return GuardedHandler("MainWindow.MenuViewBigger", [this] {
        textSize_ += 1;
        ApplyTextSize();
        return true;
    }, false);
}

bool MainWindow::_MenuViewSmaller_Action()
{
    return GuardedHandler("MainWindow.MenuViewSmaller", [this] {
        // The stored size has no lower bound. From 1, two Smaller commands store -1 while the text
        // is still drawn at 1 point; the first two Bigger commands then only bring the stored size
        // back to 1, and the third shows 2.
        textSize_ -= 1;
        ApplyTextSize();
        return true;
    }, false);
}

bool MainWindow::_MenuViewDefault_Action()
{
    return GuardedHandler("MainWindow.MenuViewDefault", [this] {
        // A preference of zero or less counts as unset and gives way to the theme's size.
        // updatedPrefs makes the same choice, so the two must change together, or Default would
        // lead to another size than the one applied from the settings.
        textSize_ = Globals::MainWDTextSize > 0 ? Globals::MainWDTextSize
                                                : AppearanceModule::TBGetThemeSize(AppearanceModule::kThemeSystemFont, 12);
        ApplyTextSize();
        return true;
    }, false);
}

// The size goes on as asked (Bigger after Smaller comes back to the same
// size); the font shown never goes below 1 point, which Qt cannot draw.
void MainWindow::ApplyTextSize()
{
    // Starts from the field's present font, so that only the size changes and the family chosen in
    // updatedPrefs stays.
    QFont font = mainField_->font();
    font.setPointSizeF(std::max(1.0, textSize_));
    mainField_->setFont(font);
}

// Takes family and size afresh from the settings, so any steps made with Bigger or Smaller are
// dropped when this runs.
void MainWindow::updatedPrefs()
{
    GuardedHandler("MainWindow.updatedPrefs", [this] {
        // Before the settings are read the font and size are unset: the
        // theme's system font and size are their first-run values.
        const std::string family = !Globals::MainWDTextFont.empty()
                                       ? Globals::MainWDTextFont
                                       : AppearanceModule::TBGetThemeFont(AppearanceModule::kThemeSystemFont, "System");
        QFont font = Globals::SystemFont(Utf8ToQString(family));
        // The family must go in before ApplyTextSize, which reads the field's font back and
        // changes its size. In the other order this font would overwrite the size just applied.
        mainField_->setFont(font);
        textSize_ = Globals::MainWDTextSize > 0 ? Globals::MainWDTextSize
                                                : AppearanceModule::TBGetThemeSize(AppearanceModule::kThemeSystemFont, 12);
        ApplyTextSize();
    });
}

// ---- The toolbar, its buttons and its Action menu ---------------------------

void MainWindow::Toolbar_Open()
{
    // Uses toolbar_ and searchField_ without a check, so CreateToolbar and CreateSearchAndTimers
    // must have run before.
    GuardedHandler("MainWindow.Toolbar.Open", [this] {
        searchField_->Append(toolbar_);
        // The window owns the menu, while the button gets a bare pointer to it below. Resetting
        // actionMenu_ while the button still refers to it would leave that pointer dangling.
        actionMenu_ = std::make_unique<MenuItem>();
        actionMenu_->SetName(QStringLiteral("Action"));
        actionMenu_->SetText(Caption(Locales::kPrefWDActionGRP()));
        // These texts also serve as the commands' identity: Toolbar_DropDownMenuAction compares
        // the chosen text with the same Locales strings. An entry added here does nothing until it
        // is handled there too.
        for (const std::string& text :
             {Locales::kMENUEditFixAll(), std::string("-"), Locales::kMENUSpecialInsertDate(),
              Locales::kMENUSpecialInsertTime(), Locales::kMENUSpecialInsertDateAndTime()}) {
            auto* entry = new MenuItem;
            entry->SetText(Utf8ToQString(text));
            entry->SetAutoEnable(true);
            entry->SetEnabled(true);
            actionMenu_->Append(entry);
        }
        actionButton_ = new ToolItem(toolbar_);
        actionButton_->SetStyle(ToolItem::MenuButton);
        actionButton_->SetCaption(Utf8ToQString(Locales::kPrefWDActionGRP()));
        // Without a picture the button simply keeps its caption.
        if (const QPixmap* icon = Resources::ActionsPict())
            actionButton_->SetIcon(*icon);
        actionButton_->SetName(QStringLiteral("Action"));
        actionButton_->SetDropDownMenu(actionMenu_.get());
        // The place is a fixed index, counted over the items already on the toolbar. Being behind
        // items 0 and 1, it does not shift the history buttons that EnableMenuItems reads.
        toolbar_->Insert(9, actionButton_);
    });
}

void MainWindow::Toolbar_Action(const QString& itemName)
{
    GuardedHandler("MainWindow.Toolbar.Action", [&] {
        // Names match whatever their case, so "pasteover" runs PasteOver. A name that matches no
        // branch does nothing.
        const auto is = [&](const char* name) {
            return itemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("Back")) {
            history_->Recents().goBack();
        } else if (is("Forward")) {
            history_->Recents().goFwd();
        } else if (is("Paste")) {
            mainField_->doPaste();
            mainField_->viewport()->update();
        } else if (is("PasteOver")) {
            // Selecting everything first makes the paste replace the whole text instead of just
            // the current selection.
            mainField_->selectAll();
            mainField_->doPaste(true);
            mainField_->viewport()->update();
        } else if (is("CopyAll")) {
            const std::string text = mainField_->Text();
            // With no text the clipboard keeps what it had and nothing is added to the recents.
            // The beep is a hook that may be unset, hence the check before the call.
            if (text.empty()) {
                if (hooks().beep)
                    hooks().beep();
                return;
            }
            EditMenuSupport::CopyToClipboard(Utf8ToQString(text));
            mainField_->doAddRecents();
        } else if (is("Find")) {
            openFindWindow({});
        } else if (is("NewWindow")) {
            // A new window is the application's business, so the command is sent on under its menu
            // name; without an application target nothing happens.
            if (MenuTarget* app = Menu::Shared()->ApplicationTarget())
                app->MenuHandler(QStringLiteral("MenuFileNewText"));
        } else if (is("Stats")) {
            ShowHideStatWD();
        } else if (is("Iconize")) {
            Iconize();
        } else if (is("CleanClipboard")) {
            // The window's own text is not touched; no text, no beep.
            IconizeWD::FixClipboardText(this);
        }
    });
}

void MainWindow::Iconize()
{
    GuardedHandler("MainWindow.Iconize", [] { IconizeWD::Iconize(); });
}

void MainWindow::Toolbar_DropDownMenuAction(const QString& entryText)
{
    GuardedHandler("MainWindow.Toolbar.DropDownMenuAction", [&] {
        const std::string entry = QStringToUtf8(entryText);
        // Fix All acts through its listener and inserts nothing, so it returns before the date and
        // time are worked out. If there is no listener, the choice has no effect.
        if (entry == Locales::kMENUEditFixAll()) {
            if (TextActionListener* fixAll = lists_->FixAllListener())
                fixAll->Action();
            return;
        }
        // The combined entry passes both this test and the one for the time, so it fills both
        // strings; the single entries fill one and leave the other empty.
        const std::string date = entry == Locales::kMENUSpecialInsertDate() || entry == Locales::kMENUSpecialInsertDateAndTime()
                                     ? StringMethods::getDateWithNthFormat(Globals::DateFormat)
                                     : std::string();
        const std::string time = entry == Locales::kMENUSpecialInsertTime() || entry == Locales::kMENUSpecialInsertDateAndTime()
                                     ? StringMethods::getTimeWithNthFormat(Globals::TimeFormat)
                                     : std::string();
        // An entry that is none of the three, such as "-", ends here, as does an empty formatting
        // result. Going on would replace the user's selection with nothing.
        if (date.empty() && time.empty())
            return;
        // The space is added only between two filled parts: "A" and "B" give "A B", while "A" and
        // an empty time give just "A".
        InsertText(!date.empty() && !time.empty() ? date + " " + time : date + time);
    });
}

// One undo step of its own: neither merged into the typing before it nor
// continued by the typing after it.
void MainWindow::InsertText(const std::string& text)
{
    // With nothing selected the length is 0 and the text goes in at the caret; otherwise it takes
    // the selection's place.
    mainField_->ReplaceAsOneStep(mainField_->SelStart(), mainField_->SelLength(), text);
}
