/*
 * Links the text history to the text area, the command list and the toolbar. The history reads and
 * replaces the text and reports navigation through the overrides here, while a request to keep a
 * text goes the other way, into recents_.
 */
#include "document/DocumentHistory.h"

#include "controls/FilterSelector.h"
#include "controls/UndoableTextArea.h"
#include "errors/GuardedHandler.h"
#include "menus/MainToolbar.h"
#include "menus/ToolItem.h"

DocumentHistory::DocumentHistory(UndoableTextArea& field, FilterSelector& commands, MainToolbar& toolbar)
    : field_(field), commands_(commands), toolbar_(toolbar), recents_(*this)
{
}

DocumentHistory::~DocumentHistory() = default;

void DocumentHistory::Open(bool otherWindowsOpen)
{
    recents_.Open(otherWindowsOpen);
}

void DocumentHistory::MainFLD_AddToRecents()
{
    GuardedHandler("MainWindow.MainFLD.AddToRecents", [this] { recents_.addText(field_.SharedText()); });
}

std::string DocumentHistory::getText()
{
    return field_.Text();
}

void DocumentHistory::setText(const std::string& text)
{
    GuardedHandler("MainWindow.Recents.setText", [&] {
        field_.SetText(text);
        // The steps recorded so far hold positions in the text just replaced, so they are dropped.
        field_.resetUndoActions();
        commands_.deselectAllElements();
    });
}

void DocumentHistory::navigationChanged(bool back, bool forward)
{
    // Item 0 is Back and item 1 Forward; an absent item is skipped.
    if (ToolItem* item = toolbar_.Item(0))
        item->SetEnabled(back);
    if (ToolItem* item = toolbar_.Item(1))
        item->SetEnabled(forward);
}
