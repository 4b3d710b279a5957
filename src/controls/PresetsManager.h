#pragma once

#include "controls/FilterSelector.h"
#include "presets/PresetsFile.h"

#include <QObject>
#include <QPointer>

class TextActionTarget;

// The document window's owner of the presets list: a section of the command
// presets and one of the replace presets, each followed by an empty line and
// "Edit…". The lists are the program's shared ones, so a change made through
// any window shows at once in every window's presets list.
class PresetsManager : public QObject
{
    Q_OBJECT

public:
    explicit PresetsManager(QObject* parent = nullptr);
    ~PresetsManager() override;

    // Set by the window before Open: what the presets run over (the
    // window's lists, which take the text and put the result back), and the
    // list to fill.
    TextActionTarget* cleaner = nullptr;
    QPointer<FilterSelector> filterSel;

    // The two preset lists, set by Open.
    PresetsFile* commands = nullptr;
    PresetsFile* replaceP = nullptr;

    // Takes the program's two preset lists (the replace presets first) and
    // fills the list.
    void Open();
    // The same on the given lists.
    void Open(PresetsFile& replacePresets, PresetsFile& commandPresets);

    // Rebuilds the whole presets list from the two lists.
    void populateSelector();

private:
    void listenTo(PresetsFile* file);
    void stopListening();

    std::vector<std::pair<PresetsFile*, PresetsFile::ListenerId>> listening;
};
