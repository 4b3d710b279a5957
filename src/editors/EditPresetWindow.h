#pragma once

#include "presets/PresetsAlerts.h"
#include "presets/TextAction.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PresetActionsList;
class PresetTextField;
class PresetsFile;
class QPushButton;

// What both preset editors share: the preset being edited (its name and its
// ordered actions), loaded from the preset file when the editor opens and
// written back, all at once, by commit. Nothing reaches the file before
// commit; a commit that is refused writes nothing.
class EditPresetWindow : public QDialog
{
    Q_OBJECT

public:
    ~EditPresetWindow() override;

    // Appends an action at the end of the preset and its row; the selection
    // stays.
    void addAction(TextActionRef action);
    // Adds one row per action, in order.
    void updateList();

    const std::vector<TextActionRef>& actions() const { return ActionList; }
    // The preset's place in its file; -1 while it is new.
    std::int32_t presetIndex() const { return idx; }

    // The controls both editors have, made by the subclass with its others.
    PresetTextField* PresetNameEDIT = nullptr;
    PresetActionsList* ActionsLST = nullptr;
    QPushButton* CancelBTN = nullptr;
    QPushButton* OkBTN = nullptr;

    // Shows a plain message box over `parent`; tests put in their own.
    using MessageBox = std::function<void(QWidget* parent, const QString& text)>;
    static MessageBox SetMessageBox(MessageBox box);
    // Shows the alert in the current message box over `parent`.
    static void ShowAlert(QWidget* parent, const PresetsAlert& alert);

protected:
    // Stores the three values; the subclass then builds its controls and
    // calls Event_Open.
    EditPresetWindow(PresetsFile* file, std::string name, std::int32_t idx, QWidget* parent);

    // The window opens: the actions of an existing preset are read from the
    // file (one that cannot be read is left out, after the file's message),
    // then the subclass's Open fills its controls.
    void Event_Open();
    // The subclass fills its controls from name, idx and ActionList.
    virtual void Open() = 0;

    // Stores the preset under `name` with `ActionList`: creates it when new,
    // renames it when the name changed (letter case included), then writes its
    // actions. False, with the user told why and the file as it was, when the
    // name is another preset's or reserved, or a name or text cannot be held
    // by the file; the editor then stays open as it is.
    bool commit();
    // Exchanges the actions at a and b.
    void SwapActions(int a, int b);
    // Removes the action at `index`.
    void removeAction(int index);

    // The shared controls' handlers. OK is enabled while the preset has a name and an action;
    // it commits under the name in the field and closes once that held.
    void CheckOkEnable();
    void PresetNameEDIT_TextChange();
    // The window's title: the name in the name field, or `untitled`.
    void ShowTitle();
    void CancelBTN_Action();
    void OkBTN_Action();
    void ActionsLST_DragReorderRows(int newPosition);

    std::vector<TextActionRef> ActionList;
    PresetsFile* file;
    std::int32_t idx;
    std::string name;
    // The title while the name field is empty: the kind of preset edited,
    // set by the subclass.
    QString untitled;

private:
    // "Class.routine" of the editor, for its failures.
    std::string Where(const char* routine) const;

    std::string oldName;
    // While the editor lives, the preset file's messages show over it.
    PresetsAlerts::Handler previousAlerts;
};
