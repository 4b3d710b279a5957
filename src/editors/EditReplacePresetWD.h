#pragma once

#include "editors/EditPresetOpener.h"
#include "editors/EditPresetWindow.h"

#include <memory>
#include <string>

class AccKeyActionStaticText;
class PresetActionsList;
class PresetTextField;
class QCheckBox;
class QKeyEvent;
class QPainter;
class QPushButton;
class ReplaceAction;
class SmartSplitter;
class WindowControls;

// The editor of one replace preset: its name and its find and replace
// entries, one per tall row drawn with its texts and options. The selected
// entry is edited in place through the two fields and two check boxes beside
// the list, at every keystroke; "Add New" appends an empty entry, keypad Enter
// or Backspace removes the selected one, and dragging a row reorders them.
class EditReplacePresetWD : public EditPresetWindow
{
    Q_OBJECT

public:
    EditReplacePresetWD(PresetsFile* file, const std::string& name, std::int32_t idx, QWidget* parent = nullptr);


    // Draws one entry into its row, in the row's own coordinates: the bold
    // labels and the two texts on lines 2 and 3, the options that apply from
    // line 5, each on one line and cut at the row's edge.
    static void DrawReplaceAction(QPainter& g, const ReplaceAction& action);

    // The controls; text0 to text2 are the three labels.
    AccKeyActionStaticText* text0 = nullptr;
    SmartSplitter* SmartSplitter1 = nullptr;
    AccKeyActionStaticText* text1 = nullptr;
    AccKeyActionStaticText* text2 = nullptr;
    QPushButton* NewReplaceBTN = nullptr;
    PresetTextField* ReplaceFLD = nullptr;
    PresetTextField* WithFLD = nullptr;
    QCheckBox* RegularExpressionCHK = nullptr;
    QCheckBox* MatchCaseCHK = nullptr;

protected:
    void Open() override;

private:
    void CreateControls();
    // The labels, fields, check boxes and button of the selected entry.
    void createEntryControls(WindowControls* controls);
    void createActionsList(WindowControls* controls);
    void SmartSplitter1_Open();
    void NewReplaceBTN_Action();
    void ReplaceFLD_TextChange();
    void WithFLD_TextChange();
    void RegularExpressionCHK_Action();
    void MatchCaseCHK_Action();
    void ActionsLST_CellTextPaint(QPainter& g, int row);
    void ActionsLST_Change();
    bool ActionsLST_KeyDown(QKeyEvent& key);
    void ActionsLST_Open();

    // The entry of the selected row, or null when no row is selected.
    ReplaceAction* selectedEntry() const;
    // The selected row shows its entry's change at once.
    void refreshSelectedRow();
    void enableEntryControls(bool enabled);
};

// Makes the replace preset editor for the preset list window.
class EditReplacePresetOpener : public EditPresetOpener
{
public:
    std::unique_ptr<EditPresetWindow> editPreset(PresetsFile* file, const std::string& name, std::int32_t idx,
                                                 QWidget* parent) override;
};
