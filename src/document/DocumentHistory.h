#pragma once

#include "document/core/RecentsManager.h"

#include <memory>
#include <string>

class FilterSelector;
class MainToolbar;
class UndoableTextArea;

// A document window's text history tied to the window: the history reads and
// puts back the text of the text area, keeps a text whenever the text area
// says so (AddToRecents), and enables the toolbar's Back and Forward.
class DocumentHistory : public RecentsManagerEvents
{
public:
    // `commands` loses its used marks when the history puts a text back.
    DocumentHistory(UndoableTextArea& field, FilterSelector& commands, MainToolbar& toolbar);
    ~DocumentHistory() override;

    // `otherWindowsOpen`: the window is not the program's only one.
    void Open(bool otherWindowsOpen);
    RecentsManager& Recents() { return recents_; }

    // The text area asks for its text to be kept.
    void MainFLD_AddToRecents();

    // RecentsManagerEvents.
    std::string getText() override;
    void setText(const std::string& text) override;
    void navigationChanged(bool back, bool forward) override;

private:
    UndoableTextArea& field_;
    FilterSelector& commands_;
    MainToolbar& toolbar_;
    RecentsManager recents_;
};
