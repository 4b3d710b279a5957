#pragma once

#include "editors/EditPresetOpener.h"
#include "editors/EditPresetWindow.h"

#include <memory>
#include <string>
#include <vector>

class AccKeyActionStaticText;
class FilterSelector;
class FilterSelectorSection;
class PresetActionsList;
class PresetTextField;
class QKeyEvent;
class QPushButton;
class QScrollBar;
class SmartSplitter;
class TextFilter;

// The editor of one command preset: its name, and its steps as rows on the
// left, each applying one filter; on the right the catalogue of every
// registered filter in six sections, where pressing a filter appends it as a
// step. A splitter shares the width between them. Rows are reordered by
// dragging; keypad Enter or Backspace removes the selected step.
class EditCommandPresetWD : public EditPresetWindow
{
    Q_OBJECT

public:
    EditCommandPresetWD(PresetsFile* file, const std::string& name, std::int32_t idx, QWidget* parent = nullptr);


    // The catalogue's sections in order: the title's text getter, whether it
    // is the last section, the registry ids of its filters.
    struct CatalogueSection
    {
        std::string (*title)(std::string_view language);
        bool isLast;
        std::vector<const char*> ids;
    };
    static const std::vector<CatalogueSection>& Catalogue();

    // The controls.
    AccKeyActionStaticText* text = nullptr;
    QScrollBar* ActionsScroll = nullptr;
    FilterSelector* ActionsFilterSelector = nullptr;
    SmartSplitter* theSplitter = nullptr;

protected:
    void Open() override;

private:
    void CreateControls();
    bool ActionsLST_KeyDown(QKeyEvent& key);
    void ActionsLST_Open();
    void ActionsFilterSelector_Open();
    void theSplitter_Moved(int delta);
    void addToFilterSelector(const std::shared_ptr<TextFilter>& filter, FilterSelectorSection& section);
};

// Makes the command preset editor for the preset list window.
class EditCommandPresetOpener : public EditPresetOpener
{
public:
    std::unique_ptr<EditPresetWindow> editPreset(PresetsFile* file, const std::string& name, std::int32_t idx,
                                                 QWidget* parent) override;
};
